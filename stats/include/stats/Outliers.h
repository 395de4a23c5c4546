#pragma once

#include <vector>

namespace zandrel::stats {

/// A sample's modified Z-score above this (in magnitude) makes it an outlier
/// (Iglewicz and Hoaglin).
inline constexpr double kOutlierScore = 3.5;

/// The centre and robust spread the modified Z-score reads, (x - median) /
/// scale: scale is MAD / 0.6745, or with a MAD of 0 the mean absolute
/// deviation times 1.2533, and never below minRelative times the median's
/// magnitude. Zero for no samples.
struct RobustSpread {
    double median = 0;
    double scale = 0;

    /// The modified Z-score of x; 0 where the scale is 0 (every sample equal).
    double Score(double x) const { return scale > 0 ? (x - median) / scale : 0; }
};
RobustSpread RobustSpreadOf(const std::vector<double>& samples, double minRelative = 0);

/// Outliers by the modified Z-score above kOutlierScore in magnitude; none
/// among fewer than three samples. True marks an outlier; none is dropped.
std::vector<bool> OutlierFlags(const std::vector<double>& samples);

}  // namespace zandrel::stats
