/*
 * Computes the median and basic summary statistics on copies of the samples, each sorted once.
 */
#include "stats/Summary.h"

#include <algorithm>
#include <numeric>

namespace zandrel::stats {

// Precondition: sorted and non-empty; even sizes average the two middle values.
double MedianOfSorted(const std::vector<double>& sorted) {
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return MedianOfSorted(samples);
}

Summary Summarise(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    s.min = samples.front();
    s.max = samples.back();
    s.median = MedianOfSorted(samples);
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    // Spread is the range relative to the median, so {2, 4, 6} gives 1; it is 0 when the median is
    // not positive.
    s.spread = s.median > 0 ? (s.max - s.min) / s.median : 0.0;
    return s;
}

}  // namespace zandrel::stats
