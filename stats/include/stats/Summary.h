#pragma once

#include <cstddef>
#include <vector>

namespace zandrel::stats {

/// Summary of repeated timings, in the unit of the samples (milliseconds).
struct Summary {
    std::size_t count = 0;
    double min = 0, median = 0, mean = 0, max = 0;
    /// (max - min) / median: 0.1 means the runs spread over 10 % of the median.
    double spread = 0;
};

/// Summarises samples (any order). An empty set gives a zero Summary; a
/// median of 0 gives a spread of 0.
Summary Summarise(std::vector<double> samples);

/// The median of samples sorted in ascending order (the mean of the middle
/// two for an even count). Precondition: not empty.
double MedianOfSorted(const std::vector<double>& sorted);

/// The median of samples in any order; 0 for none.
double Median(std::vector<double> samples);

}  // namespace zandrel::stats
