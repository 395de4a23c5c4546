#pragma once

#include <cstddef>
#include <vector>

#include "stats/MedianInterval.h"

namespace zandrel::stats {

/// How far a step's time moves between comparisons beyond what each
/// comparison's own error explains (a host's speed wanders over minutes and
/// has episodes): tau² = max(0, var(log medians) - mean(se²)) over earlier
/// comparisons, with Satterthwaite's degrees of freedom for that difference,
/// so a tau estimated from five comparisons is not treated as known.
struct BetweenComparisons {
    double tau2 = 0;
    double df = 0;
    std::size_t comparisons = 0;
    bool known = false;  ///< at least kHistoryFrom comparisons
};
inline constexpr std::size_t kHistoryFrom = 5;

/// logMedians[i] and ses[i] (the standard error of that log median within its
/// comparison) of each earlier comparison; every one is kept, episodes
/// included: they are what the next comparison may meet.
BetweenComparisons EstimateBetween(const std::vector<double>& logMedians, const std::vector<double>& ses);

/// The step's time across comparisons: this comparison's log median with its
/// error (se on df degrees of freedom) widened by tau², at `level`. Not valid
/// while the history is not known.
MedianInterval IntervalAcrossComparisons(double logMedian, double se, double df, const BetweenComparisons& between,
                                         double level = 0.95);

}  // namespace zandrel::stats
