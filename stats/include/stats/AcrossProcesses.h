#pragma once

#include <cstddef>
#include <vector>

#include "stats/MedianInterval.h"

namespace zandrel::stats {

/// Student's t distribution with df degrees of freedom (df > 0): P(T <= t).
double StudentTCdf(double t, double df);

/// The p-quantile of Student's t distribution (0 < p < 1, df > 0).
double StudentTQuantile(double p, double df);

/// A timing is measured in several independent processes; each gives one
/// value (its median over its rounds). The estimate is their geometric mean,
/// and its 95 % interval is Student's t over their logarithms, so it holds the
/// variation between processes (memory placement, address layout) as well as
/// the noise within each, which a single process cannot show. Values must be
/// positive; `valid` needs at least two processes. `median` is the estimate.
MedianInterval AcrossProcesses(const std::vector<double>& perProcess, double level = 0.95);

/// Now against a baseline, each measured in several processes: Welch's test
/// on the logarithms of the per-process values. ratio is now / baseline with
/// its interval at `level`; p is two-sided. valid needs two processes a side
/// and some spread. drift is how far the machine's speed wanders between
/// comparisons (the standard deviation of its logarithm): each side carries
/// it once, whatever its processes, so it adds 2 drift² to the variance of
/// the difference, as a known part.
struct ProcessComparison {
    MedianInterval ratio;
    double p = 1;
    double degreesOfFreedom = 0;
    bool valid = false;
};
ProcessComparison CompareAcrossProcesses(const std::vector<double>& now, const std::vector<double>& baseline,
                                         double level = 0.95, double drift = 0);

}  // namespace zandrel::stats
