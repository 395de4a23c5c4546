#include "stats/MedianInterval.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "stats/Summary.h"

namespace zandrel::stats {

double MedianInterval::RelativeHalfWidth() const {
    if (!valid || median == 0) return std::numeric_limits<double>::infinity();
    return std::max(median - low, high - median) / std::abs(median);
}

namespace {

// The largest k with P(X <= k - 1) <= 0.025 for X ~ binomial(n, 1/2); the
// terms are summed in log space so large n stay exact enough, and each is
// derived from the one before, so one n costs O(n).
std::size_t ComputeRank(std::size_t n) {
    const double logHalfN = static_cast<double>(n) * std::log(0.5);
    double logChoose = 0;  // log C(n, 0)
    double cdf = 0;
    std::size_t k = 0;
    while (k + 1 <= n / 2) {
        cdf += std::exp(logChoose + logHalfN);  // now P(X <= k)
        if (cdf > 0.025) break;
        ++k;
        logChoose += std::log(static_cast<double>(n - k + 1)) - std::log(static_cast<double>(k));
    }
    return k;
}

}  // namespace

std::size_t MedianIntervalRank(std::size_t n) {
    static std::mutex mutex;
    static std::vector<std::size_t> ranks;
    const std::lock_guard<std::mutex> lock(mutex);
    while (ranks.size() <= n) ranks.push_back(ComputeRank(ranks.size()));
    return ranks[n];
}

MedianInterval MedianWithInterval(std::vector<double> samples) {
    MedianInterval m;
    if (samples.empty()) return m;
    std::sort(samples.begin(), samples.end());
    m.median = MedianOfSorted(samples);
    m.low = samples.front();
    m.high = samples.back();
    const std::size_t n = samples.size();
    const std::size_t k = MedianIntervalRank(n);
    if (k == 0) return m;  // too few samples for 95 %
    m.low = samples[k - 1];
    m.high = samples[n - k];
    m.valid = true;
    return m;
}

MedianInterval PairedSpeedup(const std::vector<double>& base, const std::vector<double>& step) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(base.size(), step.size()); ++i) {
        if (base[i] > 0 && step[i] > 0) ratios.push_back(base[i] / step[i]);
    }
    return MedianWithInterval(std::move(ratios));
}

}  // namespace zandrel::stats
