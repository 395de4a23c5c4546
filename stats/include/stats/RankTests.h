#pragma once

#include <vector>

#include "stats/MedianInterval.h"

namespace zandrel::stats {

/// A two-sided Mann-Whitney U test of two independent samples: U of the
/// first sample (the number of pairs in which it is larger, ties counting a
/// half) and the p-value: exact from the distribution of U for samples
/// without ties of at most 30 each, else the normal approximation with tie
/// and continuity correction.
struct MannWhitney {
    double u = 0;
    double p = 1;
    bool exact = false;
};
MannWhitney MannWhitneyU(const std::vector<double>& x, const std::vector<double>& y);

/// How many times larger the values of x are than those of y: the
/// Hodges-Lehmann estimate (the median of all ratios x[i] / y[j], a shift in
/// logarithms) with its distribution-free 95 % interval from the order
/// statistics of those ratios at the Mann-Whitney critical ranks (Moses).
/// Values must be positive.
MedianInterval RatioOfSamples(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace zandrel::stats
