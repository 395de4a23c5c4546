#pragma once

#include <cstddef>
#include <vector>

namespace zandrel::stats {

/// A median with its distribution-free 95 % confidence interval from order
/// statistics: [x(k), x(n + 1 - k)] of the sorted samples, with the largest k
/// for which the binomial(n, 1/2) probability of fewer than k samples below
/// the true median is at most 2.5 %. Needs at least 6 samples (with 5 the
/// widest interval covers only 93.75 %); `valid` is false below that.
struct MedianInterval {
    double median = 0;
    double low = 0;
    double high = 0;
    bool valid = false;
    /// Half the larger side of the interval, relative to the median (0.01: ±1 %).
    double RelativeHalfWidth() const;
};
MedianInterval MedianWithInterval(std::vector<double> samples);

/// The 1-based rank k of the lower end of the median's 95 % interval for n
/// samples (the upper end is n + 1 - k); 0 when n is too small. Computed once
/// per n and kept, so a check repeated every round costs no binomial sums.
std::size_t MedianIntervalRank(std::size_t n);

/// How many times faster `step` ran than `base`, estimated from pairs that
/// ran in the same round: the median of base[i] / step[i] with its 95 %
/// interval. A drift of the machine that slows both runs of a round alike
/// cancels out of each ratio. Pairs with a time of 0 are skipped.
MedianInterval PairedSpeedup(const std::vector<double>& base, const std::vector<double>& step);

}  // namespace zandrel::stats
