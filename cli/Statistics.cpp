/*
 * Computes statistics over timing samples: summaries, least-squares fits of time against size or
 * operation count, distribution-free intervals for a median, robust outlier flags, the
 * Mann-Whitney test, and the ratio of two sample sets with its interval. Functions that sort
 * either take their input by value or copy it, so the caller's order is kept. The exact
 * Mann-Whitney p and the Moses interval both use UDistribution when each set has at most 30
 * values. Past that they switch to a normal approximation.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zandrel::cli {

namespace {

double MedianOfSorted(const std::vector<double>& sorted) {
    // Needs a sorted vector that is not empty. An odd size takes the middle value; an even size
    // averages the two middle ones, so [1, 2, 3, 4] gives (2 + 3) / 2 = 2.5.
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

}  // namespace

Summary Summarise(std::vector<double> samples) {
    Summary s;
    // For empty input only count is set, to 0.
    s.count = samples.size();
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    s.min = samples.front();
    s.max = samples.back();
    s.median = MedianOfSorted(samples);
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    // Spread is the range relative to the median: [2, 4, 6] gives (6 - 2) / 4 = 1.0. A median that
    // is not positive gives 0.
    s.spread = s.median > 0 ? (s.max - s.min) / s.median : 0.0;
    return s;
}

// Fits log(time) = logIntercept + exponent·log(bound) by least squares, so time grows roughly as
// bound^exponent. Pairs with a value that is not positive are dropped. Fewer than two points, or
// all bounds equal, give nothing. Bounds 10 and 100 with times 1 and 100 give exponent 2.
std::optional<GrowthFit> FitGrowth(const std::vector<double>& bounds, const std::vector<double>& times) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < std::min(bounds.size(), times.size()); ++i) {
        if (bounds[i] > 0 && times[i] > 0) {
            xs.push_back(std::log(bounds[i]));
            ys.push_back(std::log(times[i]));
        }
    }
    const auto n = static_cast<double>(xs.size());
    if (xs.size() < 2) {
        return std::nullopt;
    }
    const double mx = std::accumulate(xs.begin(), xs.end(), 0.0) / n;
    const double my = std::accumulate(ys.begin(), ys.end(), 0.0) / n;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxx += (xs[i] - mx) * (xs[i] - mx);
        sxy += (xs[i] - mx) * (ys[i] - my);
        syy += (ys[i] - my) * (ys[i] - my);
    }
    if (sxx == 0) {
        return std::nullopt;
    }
    GrowthFit fit;
    fit.exponent = sxy / sxx;
    fit.logIntercept = my - fit.exponent * mx;
    // r² is the squared correlation; when every time is equal, the fit counts as perfect.
    fit.rSquared = syy == 0 ? 1.0 : (sxy * sxy) / (sxx * syy);
    fit.points = xs.size();
    return fit;
}

namespace {

// P(X <= k) for X ~ binomial(n, 1/2), summed in log space so large n is exact enough.
double BinomialHalfCdf(std::size_t n, std::size_t k) {
    double sum = 0;
    // Each term is C(n, i) / 2^n, taken as exp of log-gamma differences so the binomial
    // coefficient never overflows.
    const double logHalfN = static_cast<double>(n) * std::log(0.5);
    for (std::size_t i = 0; i <= k; ++i) {
        const double logChoose = std::lgamma(static_cast<double>(n) + 1) -
                                 std::lgamma(static_cast<double>(i) + 1) -
                                 std::lgamma(static_cast<double>(n - i) + 1);
        sum += std::exp(logChoose + logHalfN);
    }
    return sum;
}

}  // namespace

double MedianInterval::RelativeHalfWidth() const {
    // Infinity marks an interval with no relative size, either because it is not valid or because
    // its median is zero. Median 10, low 9, high 12 gives max(1, 2) / 10 = 0.2.
    if (!valid || median == 0) return std::numeric_limits<double>::infinity();
    return std::max(median - low, high - median) / std::abs(median);
}

MedianInterval MedianWithInterval(std::vector<double> samples) {
    MedianInterval m;
    if (samples.empty()) return m;
    std::sort(samples.begin(), samples.end());
    m.median = MedianOfSorted(samples);
    m.low = samples.front();
    m.high = samples.back();
    const std::size_t n = samples.size();
    // The largest k with P(X <= k - 1) <= 0.025; the interval is [x(k), x(n+1-k)].
    std::size_t k = 0;
    while (k + 1 <= n / 2 && BinomialHalfCdf(n, k) <= 0.025) ++k;
    if (k == 0) return m;  // too few samples for 95 %
    // For n = 6, P(X <= 0) = 1/64 ≈ 0.016 gives k = 1, and P(X <= 1) = 7/64 ≈ 0.109 stops the
    // loop, so the interval runs from samples[0] to samples[5]. For n = 5, 1/32 ≈ 0.031 is already
    // above 0.025, so k stays 0 and low and high stay the full range.
    m.low = samples[k - 1];
    m.high = samples[n - k];
    m.valid = true;
    return m;
}

std::vector<bool> OutlierFlags(const std::vector<double>& samples) {
    std::vector<bool> flags(samples.size(), false);
    // Fewer than three samples are never flagged.
    if (samples.size() < 3) return flags;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double median = MedianOfSorted(sorted);
    std::vector<double> deviations;
    for (double x : samples) deviations.push_back(std::abs(x - median));
    const double meanDeviation =
        std::accumulate(deviations.begin(), deviations.end(), 0.0) / static_cast<double>(deviations.size());
    std::sort(deviations.begin(), deviations.end());
    const double mad = MedianOfSorted(deviations);
    // The scale comes from the median absolute deviation, or from the mean absolute deviation when
    // that median is zero. For [10, 10, 10, 10, 50] the median is 10 and the MAD is 0. The mean
    // deviation is 8, so the scale is ≈ 10.03, and 50, at 40 / 10.03 ≈ 3.99, is flagged.
    const double scale = mad > 0 ? mad / 0.6745 : meanDeviation * 1.253314;
    if (scale <= 0) return flags;  // every sample equal
    for (std::size_t i = 0; i < samples.size(); ++i) {
        flags[i] = std::abs(samples[i] - median) / scale > 3.5;
    }
    return flags;
}

// Each ratio is base / step at the same index, so a value above 1 means step took less time.
// Pairing stops at the shorter vector and skips any pair with a value that is not positive.
MedianInterval PairedSpeedup(const std::vector<double>& base, const std::vector<double>& step) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(base.size(), step.size()); ++i) {
        if (base[i] > 0 && step[i] > 0) ratios.push_back(base[i] / step[i]);
    }
    return MedianWithInterval(std::move(ratios));
}

namespace {

// Counts of the arrangements of n1 + n2 untied values by their U, 0 ... n1 n2.
std::vector<double> UDistribution(std::size_t n1, std::size_t n2) {
    // f[a][b][u] built up over a, b with f(a, b, u) = f(a - 1, b, u - b) + f(a, b - 1, u).
    std::vector<std::vector<std::vector<double>>> f(n1 + 1, std::vector<std::vector<double>>(n2 + 1));
    // Base case: with no values on one side, only U = 0 is possible, in one way. For n1 = n2 = 1
    // the counts are [1, 1], a total of 2.
    for (std::size_t a = 0; a <= n1; ++a) {
        for (std::size_t b = 0; b <= n2; ++b) {
            f[a][b].assign(a * b + 1, 0.0);
            if (a == 0 || b == 0) {
                f[a][b][0] = 1;
                continue;
            }
            for (std::size_t u = 0; u <= a * b; ++u) {
                double ways = u < f[a][b - 1].size() ? f[a][b - 1][u] : 0;
                if (u >= b && u - b < f[a - 1][b].size()) ways += f[a - 1][b][u - b];
                f[a][b][u] = ways;
            }
        }
    }
    return f[n1][n2];
}

// P(Z > z) for a standard normal, taken from the complementary error function.
double NormalUpperTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

}  // namespace

MannWhitney MannWhitneyU(const std::vector<double>& x, const std::vector<double>& y) {
    MannWhitney result;
    const std::size_t n1 = x.size();
    const std::size_t n2 = y.size();
    if (n1 == 0 || n2 == 0) return result;
    bool ties = false;
    for (double a : x) {
        for (double b : y) {
            // U counts the pairs where the x value is larger, and a tie counts one half.
            result.u += a > b ? 1.0 : a == b ? 0.5 : 0.0;
            ties = ties || a == b;
        }
    }
    std::vector<double> all = x;
    all.insert(all.end(), y.begin(), y.end());
    std::sort(all.begin(), all.end());
    double tieSum = 0;  // sum of t^3 - t over groups of t equal values
    // Walks groups of equal values in the pooled sorted list; a group of t adds t³ - t to the tie
    // correction. A tie inside one sample also rules out the exact path.
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        const auto t = static_cast<double>(j - i);
        tieSum += t * t * t - t;
        ties = ties || t > 1;
        i = j;
    }
    const double mean = static_cast<double>(n1 * n2) / 2.0;
    // In the exact case, n1 = n2 = 3 with every x larger gives U = 9 and smaller = 0. counts[0] =
    // 1 of 20 arrangements, so p = 2 · 1 / 20 = 0.1.
    if (!ties && n1 <= 30 && n2 <= 30) {
        const std::vector<double> counts = UDistribution(n1, n2);
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        const auto smaller =
            static_cast<std::size_t>(std::min(result.u, static_cast<double>(n1 * n2) - result.u));
        const double tail =
            std::accumulate(counts.begin(), counts.begin() + static_cast<long>(smaller) + 1, 0.0);
        result.p = std::min(1.0, 2.0 * tail / total);
        result.exact = true;
        return result;
    }
    const double n = static_cast<double>(n1 + n2);
    const double variance = static_cast<double>(n1 * n2) / 12.0 * ((n + 1) - tieSum / (n * (n - 1)));
    if (variance <= 0) return result;  // every value equal
    // A 0.5 continuity correction is applied, and the max keeps z at 0 when U lies within half a
    // unit of its mean.
    const double z = std::max(0.0, std::abs(result.u - mean) - 0.5) / std::sqrt(variance);
    result.p = std::min(1.0, 2.0 * NormalUpperTail(z));
    return result;
}

MedianInterval RatioOfSamples(const std::vector<double>& x, const std::vector<double>& y) {
    MedianInterval m;
    std::vector<double> logRatios;
    for (double a : x) {
        for (double b : y) {
            // The estimate is the median of every pairwise ratio. It is taken in log space so a
            // ratio and its inverse sit symmetrically around 1. Pairs with a value that is not
            // positive are skipped.
            if (a > 0 && b > 0) logRatios.push_back(std::log(a / b));
        }
    }
    if (logRatios.empty()) return m;
    std::sort(logRatios.begin(), logRatios.end());
    m.median = std::exp(MedianOfSorted(logRatios));
    m.low = std::exp(logRatios.front());
    m.high = std::exp(logRatios.back());
    // Moses: with w the largest U whose two-sided tail is at most 5 %, the
    // interval runs from the (w+1)-th smallest to the (w+1)-th largest ratio.
    const std::size_t n1 = x.size();
    const std::size_t n2 = y.size();
    const std::size_t pairs = logRatios.size();
    std::size_t c = 0;  // w, a 0-based index
    bool found = false;
    if (n1 <= 30 && n2 <= 30) {
        const std::vector<double> counts = UDistribution(n1, n2);
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        double tail = 0;
        for (std::size_t u = 0; u < counts.size(); ++u) {
            tail += counts[u];
            // With n1 = n2 = 3, u = 0 alone already gives 2 · 1 / 20 = 0.1 > 0.05. Nothing is
            // found, so the interval keeps the full range and is not marked valid.
            if (2 * tail / total > 0.05) break;
            c = u;
            found = true;
        }
    } else {
        const double mean = static_cast<double>(n1 * n2) / 2.0;
        const double sd = std::sqrt(static_cast<double>(n1 * n2 * (n1 + n2 + 1)) / 12.0);
        // Used when either set has more than 30 values; a negative k leaves the interval unmarked.
        const double k = std::round(mean - 1.959964 * sd) - 1;
        if (k >= 0) {
            c = static_cast<std::size_t>(k);
            found = true;
        }
    }
    // An index at or past the middle of the sorted ratios would make low and high cross, so the
    // interval is not marked valid.
    if (!found || c >= pairs / 2) return m;
    m.low = std::exp(logRatios[c]);
    m.high = std::exp(logRatios[pairs - 1 - c]);
    m.valid = true;
    return m;
}

// Fits time = constant + perOperation·operations by least squares over the first min(sizes)
// points. Operations 1, 2, 3 with times 5, 7, 9 give perOperation 2, constant 3 and r² 1. Fewer
// than two points, or equal operation counts, give nothing.
std::optional<CostFit> FitCost(const std::vector<double>& operations, const std::vector<double>& times) {
    const std::size_t n = std::min(operations.size(), times.size());
    if (n < 2) return std::nullopt;
    const auto count = static_cast<double>(n);
    const double mx =
        std::accumulate(operations.begin(), operations.begin() + static_cast<long>(n), 0.0) / count;
    const double my = std::accumulate(times.begin(), times.begin() + static_cast<long>(n), 0.0) / count;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (operations[i] - mx) * (operations[i] - mx);
        sxy += (operations[i] - mx) * (times[i] - my);
        syy += (times[i] - my) * (times[i] - my);
    }
    if (sxx == 0) return std::nullopt;
    CostFit fit;
    fit.perOperation = sxy / sxx;
    fit.constant = my - fit.perOperation * mx;
    fit.rSquared = syy == 0 ? 1.0 : (sxy * sxy) / (sxx * syy);
    fit.points = n;
    return fit;
}

std::vector<long long> GeometricBounds(long long from, long long to, int k) {
    std::vector<long long> bounds;
    // Steps from `from` to `to` by a constant ratio: 1 to 1000 with k = 4 has ratio 10 and gives
    // 1, 10, 100, 1000.
    const double ratio =
        k > 1 ? std::pow(static_cast<double>(to) / static_cast<double>(from), 1.0 / (k - 1)) : 1.0;
    for (int i = 0; i < k; ++i) {
        // The last bound is set to `to` exactly, so rounding cannot miss it.
        const long long b = i == k - 1 ? to : std::llround(static_cast<double>(from) * std::pow(ratio, i));
        // Only strictly increasing values are kept, so rounding can leave fewer than k. For 1 to 3
        // with k = 5 the values round to 1, 1, 2, 2, 3, which gives 1, 2, 3.
        if (bounds.empty() || b > bounds.back()) {
            bounds.push_back(b);
        }
    }
    return bounds;
}

}  // namespace zandrel::cli
