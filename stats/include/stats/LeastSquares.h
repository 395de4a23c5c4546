#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace zandrel::stats {

/// The least-squares line y = intercept + slope * x through points.
struct LineFit {
    double intercept = 0;
    double slope = 0;
    double rSquared = 0;  ///< 1 for points on a line (and for a flat line through equal ys)
    std::size_t points = 0;
};

/// Fits over xs[i], ys[i] for i below the shorter length; nothing when fewer
/// than two points, or all xs equal.
std::optional<LineFit> FitLine(const std::vector<double>& xs, const std::vector<double>& ys);

/// Growth of time with the bound: the least-squares slope of log(time)
/// against log(bound), so time ~ bound^exponent.
struct GrowthFit {
    double exponent = 0;
    double rSquared = 0;  ///< 1 for points on a straight line in log-log
    std::size_t points = 0;
    double logIntercept = 0;  ///< time ~ exp(logIntercept) * bound^exponent

    /// The time this power law gives at a bound.
    double Predict(double bound) const { return std::exp(logIntercept) * std::pow(bound, exponent); }
};

/// Fits over the points with positive bound and time; nothing when fewer
/// than two such points with different bounds remain.
std::optional<GrowthFit> FitGrowth(const std::vector<double>& bounds, const std::vector<double>& times);

/// A model with a constant term: time = constant + perOperation * operations,
/// where operations is what the step counts at each bound (its dominant
/// operation), fitted by least squares.
struct CostFit {
    double constant = 0;      ///< the fixed cost of a run, in the unit of the times
    double perOperation = 0;  ///< the cost of one operation, in the unit of the times
    double rSquared = 0;
    std::size_t points = 0;

    double Predict(double operations) const { return constant + perOperation * operations; }
};

/// Fits time = a + b * operations over the points; nothing when fewer than
/// two distinct operation counts remain.
std::optional<CostFit> FitCost(const std::vector<double>& operations, const std::vector<double>& times);

}  // namespace zandrel::stats
