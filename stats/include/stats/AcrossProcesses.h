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

/// The same on the logarithmic scale: the mean of the logarithms of the
/// per-process values, its standard error and degrees of freedom (n - 1);
/// `valid` needs two processes.
struct LogMean {
    double mean = 0;
    double se = 0;
    double df = 0;
    std::size_t n = 0;  ///< positive, finite values it rests on
    bool valid = false;
};
LogMean LogMeanOf(const std::vector<double>& perProcess);

}  // namespace zandrel::stats
