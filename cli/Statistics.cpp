#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zandrel::cli {

Summary Summarise(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    s.min = samples.front();
    s.max = samples.back();
    const std::size_t mid = samples.size() / 2;
    s.median = samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2.0;
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    s.spread = s.median > 0 ? (s.max - s.min) / s.median : 0.0;
    return s;
}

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
    fit.rSquared = syy == 0 ? 1.0 : (sxy * sxy) / (sxx * syy);
    fit.points = xs.size();
    return fit;
}

namespace {

double MedianOfSorted(const std::vector<double>& sorted) {
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

// P(X <= k) for X ~ binomial(n, 1/2), summed in log space so large n is exact enough.
double BinomialHalfCdf(std::size_t n, std::size_t k) {
    double sum = 0;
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
    m.low = samples[k - 1];
    m.high = samples[n - k];
    m.valid = true;
    return m;
}

std::vector<bool> OutlierFlags(const std::vector<double>& samples) {
    std::vector<bool> flags(samples.size(), false);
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
    const double scale = mad > 0 ? mad / 0.6745 : meanDeviation * 1.253314;
    if (scale <= 0) return flags;  // every sample equal
    for (std::size_t i = 0; i < samples.size(); ++i) {
        flags[i] = std::abs(samples[i] - median) / scale > 3.5;
    }
    return flags;
}

MedianInterval PairedSpeedup(const std::vector<double>& base, const std::vector<double>& step) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(base.size(), step.size()); ++i) {
        if (base[i] > 0 && step[i] > 0) ratios.push_back(base[i] / step[i]);
    }
    return MedianWithInterval(std::move(ratios));
}

std::vector<long long> GeometricBounds(long long from, long long to, int k) {
    std::vector<long long> bounds;
    const double ratio =
        k > 1 ? std::pow(static_cast<double>(to) / static_cast<double>(from), 1.0 / (k - 1)) : 1.0;
    for (int i = 0; i < k; ++i) {
        const long long b = i == k - 1 ? to : std::llround(static_cast<double>(from) * std::pow(ratio, i));
        if (bounds.empty() || b > bounds.back()) {
            bounds.push_back(b);
        }
    }
    return bounds;
}

}  // namespace zandrel::cli
