/*
 * Fits an ordinary least-squares line, plus two wrappers around it. FitGrowth fits log time
 * against log bound, so the slope reads as a power-law exponent, while FitCost fits time against
 * operation count directly. Both return nothing whenever FitLine does.
 */
#include "stats/LeastSquares.h"

#include <algorithm>
#include <numeric>

namespace zandrel::stats {

// Uses the first min(sizes) pairs and needs at least two of them with xs not all equal. rSquared
// is sxy²/(sxx·syy), set to 1 when ys are constant.
std::optional<LineFit> FitLine(const std::vector<double>& xs, const std::vector<double>& ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n < 2) return std::nullopt;
    const auto count = static_cast<double>(n);
    const double mx = std::accumulate(xs.begin(), xs.begin() + static_cast<long>(n), 0.0) / count;
    const double my = std::accumulate(ys.begin(), ys.begin() + static_cast<long>(n), 0.0) / count;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (xs[i] - mx) * (xs[i] - mx);
        sxy += (xs[i] - mx) * (ys[i] - my);
        syy += (ys[i] - my) * (ys[i] - my);
    }
    if (sxx == 0) return std::nullopt;
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    fit.rSquared = syy == 0 ? 1.0 : (sxy * sxy) / (sxx * syy);
    fit.points = n;
    return fit;
}

// Pairs with a non-positive bound or time are dropped before taking logs. Example: bounds {10,
// 100} and times {1, 100} give slope 2.
std::optional<GrowthFit> FitGrowth(const std::vector<double>& bounds, const std::vector<double>& times) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < std::min(bounds.size(), times.size()); ++i) {
        if (bounds[i] > 0 && times[i] > 0) {
            xs.push_back(std::log(bounds[i]));
            ys.push_back(std::log(times[i]));
        }
    }
    const auto line = FitLine(xs, ys);
    if (!line) return std::nullopt;
    return GrowthFit{line->slope, line->rSquared, line->points, line->intercept};
}

std::optional<CostFit> FitCost(const std::vector<double>& operations, const std::vector<double>& times) {
    const auto line = FitLine(operations, times);
    if (!line) return std::nullopt;
    return CostFit{line->intercept, line->slope, line->rSquared, line->points};
}

}  // namespace zandrel::stats
