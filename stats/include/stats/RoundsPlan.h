#pragma once

#include <vector>

namespace zandrel::stats {

/// How many rounds a measuring process should run so that a fixed time buys
/// the most precision for the step's value (the mean of its process
/// medians), after Kalibera and Jones, for medians: a process's value is the
/// median of its r round values, whose variance is about (pi / 2) w / r for
/// a within-process variance w, so the between-process variance is
/// b = var(process medians) - (pi / 2) w / r and the best r is
/// sqrt(processCost (pi / 2) w / (roundCost b)).
struct RoundsPlanInput {
    /// Per process, the logarithms of its round values.
    std::vector<std::vector<double>> logRounds;
    double processCost = 0;  ///< seconds to start and warm a process
    double roundCost = 0;    ///< seconds a round
};
struct RoundsPlan {
    double within = 0;   ///< mean within-process variance of a round's log value
    double between = 0;  ///< between-process variance of the log value, beyond the rounds' noise
    double rounds = 0;   ///< the best count, unrounded; 0 where it cannot be planned
};
RoundsPlan PlanRoundsForMedians(const RoundsPlanInput& input);

}  // namespace zandrel::stats
