#include "stats/RoundsPlan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/Summary.h"

namespace zandrel::stats {

namespace {

double Variance(const std::vector<double>& xs) {
    const auto n = static_cast<double>(xs.size());
    const double mean = std::accumulate(xs.begin(), xs.end(), 0.0) / n;
    double squares = 0;
    for (double x : xs) squares += (x - mean) * (x - mean);
    return squares / (n - 1);
}

// The variance of the median of r normal values, relative to that of one:
// pi / 2 for many; exact enough for the few a process runs (the median of
// one or two values is their mean).
double MedianEfficiency(double r) { return r <= 2 ? 1.0 : M_PI / 2; }

}  // namespace

RoundsPlan PlanRoundsForMedians(const RoundsPlanInput& input) {
    RoundsPlan plan;
    std::vector<double> medians;
    double within = 0;
    double rounds = 0;
    int counted = 0;
    for (const auto& process : input.logRounds) {
        if (process.empty()) continue;
        medians.push_back(Median(process));
        rounds += static_cast<double>(process.size());
        if (process.size() >= 2) {
            within += Variance(process);
            ++counted;
        }
    }
    if (counted == 0 || medians.size() < 2 || !(input.roundCost > 0)) return plan;
    plan.within = within / counted;
    const double r = rounds / static_cast<double>(medians.size());
    // A floor keeps the plan finite where processes happen to agree closely.
    plan.between = std::max(Variance(medians) - MedianEfficiency(r) * plan.within / r, plan.within * 1e-3);
    plan.rounds = std::sqrt(input.processCost * (M_PI / 2) * plan.within / (input.roundCost * plan.between));
    return plan;
}

}  // namespace zandrel::stats
