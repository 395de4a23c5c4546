/*
 * Finds a robust centre and scale from the median and the median absolute deviation, and flags
 * samples whose score lies beyond kOutlierScore.
 */
#include "stats/Outliers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/Summary.h"

namespace zandrel::stats {

RobustSpread RobustSpreadOf(const std::vector<double>& samples, double minRelative) {
    if (samples.empty()) return {};
    const double median = Median(samples);
    std::vector<double> deviations;
    for (double x : samples) deviations.push_back(std::abs(x - median));
    const double meanDeviation =
        std::accumulate(deviations.begin(), deviations.end(), 0.0) / static_cast<double>(deviations.size());
    const double mad = Median(deviations);
    // Example {5, 5, 5, 9}: deviations {0, 0, 0, 4} give MAD 0, so the mean deviation of 1 is used
    // instead; the result is then floored at minRelative·|median|.
    const double scale = mad > 0 ? mad / 0.6745 : meanDeviation * 1.253314;
    return {median, std::max(scale, minRelative * std::abs(median))};
}

std::vector<bool> OutlierFlags(const std::vector<double>& samples) {
    std::vector<bool> flags(samples.size(), false);
    // Fewer than three samples are never flagged.
    if (samples.size() < 3) return flags;
    const RobustSpread spread = RobustSpreadOf(samples);
    for (std::size_t i = 0; i < samples.size(); ++i)
        flags[i] = std::abs(spread.Score(samples[i])) > kOutlierScore;
    return flags;
}

}  // namespace zandrel::stats
