#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace zandrel::cli {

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

/// Spread above which a run is flagged as noisy.
inline constexpr double kNoisySpread = 0.20;

/// Growth of time with the bound: the least-squares slope of log(time)
/// against log(bound), so time ~ bound^exponent.
struct GrowthFit {
    double exponent = 0;
    double rSquared = 0;  ///< 1 for points on a straight line in log-log
    std::size_t points = 0;
    double logIntercept = 0;  ///< time ~ exp(logIntercept) * bound^exponent

    /// The time this power law gives at a bound.
    double Predict(double bound) const { return std::exp(logIntercept) * std::pow(bound, exponent); }
};

/// A model with a constant term: time = constant + perOperation * operations,
/// where operations is what the step counts at each bound (its dominant
/// operation), fitted by least squares.
struct CostFit {
    double constant = 0;      ///< the fixed cost of a run, in the unit of the times
    double perOperation = 0;  ///< the cost of one operation, in the unit of the times
    double rSquared = 0;
    std::size_t points = 0;

    double Predict(double operations) const { return constant + perOperation * operations; }
};

/// Fits time = a + b * operations over the points; nothing when fewer than
/// two distinct operation counts remain.
std::optional<CostFit> FitCost(const std::vector<double>& operations, const std::vector<double>& times);

/// Fits over the points with positive bound and time; nothing when fewer
/// than two such points with different bounds remain.
std::optional<GrowthFit> FitGrowth(const std::vector<double>& bounds, const std::vector<double>& times);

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

/// Outliers by the modified Z-score, 0.6745 (x - median) / MAD, above 3.5 in
/// magnitude (Iglewicz and Hoaglin); with a MAD of 0 the mean absolute
/// deviation stands in (times 1.2533). True marks an outlier; none is dropped.
std::vector<bool> OutlierFlags(const std::vector<double>& samples);

/// How many times faster `step` ran than `base`, estimated from pairs that
/// ran in the same round: the median of base[i] / step[i] with its 95 %
/// interval. A drift of the machine that slows both runs of a round alike
/// cancels out of each ratio. Pairs with a time of 0 are skipped.
MedianInterval PairedSpeedup(const std::vector<double>& base, const std::vector<double>& step);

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

/// k bounds spaced geometrically from `from` to `to` inclusive, rounded to
/// whole numbers, duplicates removed (k >= 2, 1 <= from <= to).
std::vector<long long> GeometricBounds(long long from, long long to, int k);

}  // namespace zandrel::cli
