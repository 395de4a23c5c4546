#pragma once

#include <vector>

namespace zandrel::stats {

/// Outliers by the modified Z-score, 0.6745 (x - median) / MAD, above 3.5 in
/// magnitude (Iglewicz and Hoaglin); with a MAD of 0 the mean absolute
/// deviation stands in (times 1.2533). True marks an outlier; none is dropped.
std::vector<bool> OutlierFlags(const std::vector<double>& samples);

}  // namespace zandrel::stats
