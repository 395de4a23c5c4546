#include "stats/History.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/AcrossProcesses.h"

namespace zandrel::stats {

BetweenComparisons EstimateBetween(const std::vector<double>& logMedians, const std::vector<double>& ses) {
    BetweenComparisons b;
    std::vector<double> xs;
    double within = 0;
    for (std::size_t i = 0; i < logMedians.size() && i < ses.size(); ++i) {
        if (!std::isfinite(logMedians[i]) || !std::isfinite(ses[i])) continue;
        xs.push_back(logMedians[i]);
        within += ses[i] * ses[i];
    }
    b.comparisons = xs.size();
    if (xs.size() < kHistoryFrom) return b;
    const auto k = static_cast<double>(xs.size());
    within /= k;
    const double mean = std::accumulate(xs.begin(), xs.end(), 0.0) / k;
    double squares = 0;
    for (double x : xs) squares += (x - mean) * (x - mean);
    const double variance = squares / (k - 1);
    b.tau2 = std::max(0.0, variance - within);
    // The mean of k squared errors is known far better than the spread of k
    // medians; its own uncertainty is left out, which errs on few df only
    // when tau is small beside the errors.
    b.df = b.tau2 > 0 ? b.tau2 * b.tau2 / (variance * variance / (k - 1)) : k - 1;
    b.known = true;
    return b;
}

MedianInterval IntervalAcrossComparisons(double logMedian, double se, double df, const BetweenComparisons& between,
                                         double level) {
    MedianInterval m;
    m.median = m.low = m.high = std::exp(logMedian);
    if (!between.known || !(df > 0)) return m;
    const double a = se * se;
    const double total = a + between.tau2;
    if (!(total > 0)) return m;
    double parts = a * a / df;
    if (between.tau2 > 0) parts += between.tau2 * between.tau2 / between.df;
    const double dof = parts > 0 ? total * total / parts : df;
    const double half = StudentTQuantile(0.5 + level / 2, dof) * std::sqrt(total);
    m.low = std::exp(logMedian - half);
    m.high = std::exp(logMedian + half);
    m.valid = true;
    return m;
}

}  // namespace zandrel::stats
