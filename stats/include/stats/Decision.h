#pragma once

#include <cstddef>
#include <vector>

#include "stats/MedianInterval.h"

namespace zandrel::stats {

/// A change in time on the logarithmic scale: log(now / before), its
/// standard error and the degrees of freedom of that error. `valid` needs an
/// error that could be estimated.
struct LogChange {
    double estimate = 0;
    double se = 0;
    double df = 0;
    std::size_t n = 0;  ///< pairs or processes it rests on
    bool valid = false;

    double Ratio() const;
    /// The two-sided interval of the ratio now / before at `level`.
    MedianInterval Interval(double level = 0.95) const;
};

/// From paired log ratios (one a pair of processes of the two builds that ran
/// together): their mean, with the t error across pairs. Needs two pairs.
LogChange EstimatePaired(const std::vector<double>& logRatios);

/// From two sides measured apart (minutes or days): the log estimates and
/// their errors, plus the variance both sides carry between comparisons
/// (tau², each side once) with the degrees of freedom it was estimated from.
/// Welch-Satterthwaite over the three parts.
struct SideEstimate {
    double logValue = 0;
    double se = 0;
    double df = 0;
};
LogChange EstimateApart(const SideEstimate& now, const SideEstimate& before, double tau2, double tau2Df);

/// The verdict on one step.
enum class Decision {
    Slower,     ///< slower by more than half the threshold, significantly
    Faster,     ///< faster by more than half the threshold, significantly
    NoChange,   ///< no slowdown that matters: the one-sided 95 % upper bound below the threshold
    Undecided,  ///< not measured precisely enough to say either
};

/// The smallest change that matters and the error rates the rule keeps.
struct DecisionRule {
    double threshold = 0.03;  ///< fraction: 0.03 is 3 %
    double alpha = 0.05;      ///< a false "slower" per comparison, all steps together (Holm)
    double power = 0.95;      ///< a true change of the threshold's size is found this often
    /// "No change that matters" when the one-sided upper bound at this level is below the threshold.
    double noChangeLevel = 0.95;
};

/// The error of the log ratio at which the rule decides for the comparison
/// as a whole: a change of the threshold's size is found, and no change is
/// called "no change that matters" in every step, with the rule's power;
/// log(1 + threshold) / (z(1 - alpha / steps) + z(1 - (1 - power) / steps)),
/// about threshold / 3.29 for one step; with t quantiles where the error
/// rests on df degrees of freedom.
double SigmaNeeded(const DecisionRule& rule, std::size_t steps, double df = 0);

struct StepDecision {
    Decision decision = Decision::Undecided;
    double p = 1;          ///< one-sided, in the direction of the estimate
    double adjustedP = 1;  ///< after Holm's correction across the steps
};

/// Decides every step. Slower (faster): the ratio beyond 1 + threshold / 2
/// (below its inverse) and the Holm-adjusted one-sided p below alpha.
/// NoChange: the one-sided 95 % upper bound below 1 + threshold. Otherwise
/// Undecided. A change that is not valid is Undecided.
std::vector<StepDecision> Decide(const std::vector<LogChange>& changes, const DecisionRule& rule);

/// What a comparison says as a whole: Slower when any step is (it outranks
/// Undecided), else Undecided when any step is, else Faster when any is, else NoChange.
Decision Overall(const std::vector<StepDecision>& decisions);

/// Holm's step-down adjusted p-values, in the order given.
std::vector<double> HolmAdjust(const std::vector<double>& p);

/// The p-quantile of the standard normal distribution (0 < p < 1).
double NormalQuantile(double p);

}  // namespace zandrel::stats
