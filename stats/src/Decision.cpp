/*
 * Builds LogChange values (mean log change, standard error, degrees of freedom) from paired log
 * ratios or from two side estimates, then judges many steps together. Decide turns each change
 * into a t-tail p, Holm-adjusts all p values together, and classifies each step against the rule's
 * threshold; Overall folds those step decisions into one. SigmaNeeded runs the same test backwards
 * to give the standard error that a change of the threshold's size needs. Student's t is used
 * where df is known and moderate, the normal distribution otherwise.
 */
#include "stats/Decision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "stats/AcrossProcesses.h"

namespace zandrel::stats {

namespace {

// The upper p-quantile of Student's t, with the normal one where df is unknown or huge.
double TQuantile(double p, double df) { return df > 0 && df < 1e6 ? StudentTQuantile(p, df) : NormalQuantile(p); }

// Lower-tail t CDF with the same normal fallback as TQuantile, here written with erfc.
double TCdf(double t, double df) { return df > 0 && df < 1e6 ? StudentTCdf(t, df) : 0.5 * std::erfc(-t / std::sqrt(2.0)); }

}  // namespace

double LogChange::Ratio() const { return std::exp(estimate); }

MedianInterval LogChange::Interval(double level) const {
    MedianInterval m;
    m.median = m.low = m.high = Ratio();
    if (!valid) return m;
    // The interval is symmetric in log space, so it is lopsided as a ratio: estimate 0.1 and half
    // 0.05 give about 1.051 to 1.162 around 1.105.
    const double half = TQuantile(0.5 + level / 2, df) * se;
    m.low = std::exp(estimate - half);
    m.high = std::exp(estimate + half);
    m.valid = true;
    return m;
}

// Non-finite ratios are dropped before counting; a single value sets the estimate but stays
// invalid, and identical values give se 0 and also stay invalid.
LogChange EstimatePaired(const std::vector<double>& logRatios) {
    LogChange c;
    std::vector<double> xs;
    for (double x : logRatios) {
        if (std::isfinite(x)) xs.push_back(x);
    }
    c.n = xs.size();
    if (xs.empty()) return c;
    const auto n = static_cast<double>(xs.size());
    c.estimate = std::accumulate(xs.begin(), xs.end(), 0.0) / n;
    if (xs.size() < 2) return c;
    double squares = 0;
    for (double x : xs) squares += (x - c.estimate) * (x - c.estimate);
    c.se = std::sqrt(squares / (n - 1) / n);
    c.df = n - 1;
    c.valid = c.se > 0;
    return c;
}

// The variance adds both squared errors and tau2 twice, and df follows the Welch–Satterthwaite
// sum. Example: both se 0.1, both df 9 and tau2 0 give total 0.02 and df 18.
LogChange EstimateApart(const SideEstimate& now, const SideEstimate& before, double tau2, double tau2Df) {
    LogChange c;
    c.estimate = now.logValue - before.logValue;
    c.n = 2;
    const double a = now.se * now.se;
    const double b = before.se * before.se;
    const double t = 2 * std::max(0.0, tau2);  // each side carries it once
    const double total = a + b + t;
    // The negated comparisons also reject NaN; on this early return the estimate and n are still
    // set.
    if (!(total > 0) || !(now.df > 0) || !(before.df > 0) || (t > 0 && !(tau2Df > 0))) return c;
    c.se = std::sqrt(total);
    // The two tau² terms are one estimate counted twice, so they enter as one part.
    double parts = a * a / now.df + b * b / before.df;
    if (t > 0) parts += t * t / tau2Df;
    // Zero parts means infinite df, which TQuantile and TCdf treat as normal.
    c.df = parts > 0 ? total * total / parts : std::numeric_limits<double>::infinity();
    c.valid = true;
    return c;
}

double NormalQuantile(double p) {
    // Acklam's rational approximation, polished by one Newton step on erfc.
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    if (!(p > 0 && p < 1)) return std::numeric_limits<double>::quiet_NaN();
    constexpr double kLow = 0.02425;
    double x = 0;
    // The two tail regions use q = sqrt(-2 log p), mirrored for the upper tail; the middle region
    // uses a rational function of p - 0.5.
    if (p < kLow) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - kLow) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // e is the error in probability; scaling it by the inverse normal density turns it into a
    // correction to x.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

// Example: threshold 0.1, alpha 0.05, power 0.8 and one step give about 0.0953 / (1.645 + 0.842) ≈
// 0.038 with normal quantiles; zero steps count as one.
double SigmaNeeded(const DecisionRule& rule, std::size_t steps, double df) {
    const double m = static_cast<double>(std::max<std::size_t>(1, steps));
    return std::log1p(rule.threshold) / (TQuantile(1 - rule.alpha / m, df) + TQuantile(1 - (1 - rule.power) / m, df));
}

// Stable sort keeps tied p in input order. Example {0.01, 0.04, 0.03}: in sorted order the scaled
// values are 0.03, 0.06, 0.04, and the running maximum gives {0.03, 0.06, 0.06}.
std::vector<double> HolmAdjust(const std::vector<double>& p) {
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(p.size(), 1);
    double running = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const double scaled = static_cast<double>(order.size() - k) * p[order[k]];
        running = std::max(running, std::min(1.0, scaled));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

std::vector<StepDecision> Decide(const std::vector<LogChange>& changes, const DecisionRule& rule) {
    std::vector<StepDecision> decisions(changes.size());
    std::vector<double> p(changes.size(), 1);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const LogChange& c = changes[i];
        // Invalid changes keep p = 1, which still raises the Holm count for the others.
        if (c.valid) p[i] = 1 - TCdf(std::abs(c.estimate) / c.se, c.df);
        decisions[i].p = p[i];
    }
    const std::vector<double> adjusted = HolmAdjust(p);
    // Threshold 0.1 gives half ≈ 0.0488 and whole ≈ 0.0953: a significant change must pass half to
    // count as Slower or Faster, and NoChange needs estimate plus bound below whole.
    const double half = std::log1p(rule.threshold / 2);
    const double whole = std::log1p(rule.threshold);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const LogChange& c = changes[i];
        StepDecision& d = decisions[i];
        d.adjustedP = adjusted[i];
        // Invalid changes, and valid ones matching no branch below, keep the decision StepDecision
        // starts with.
        if (!c.valid) continue;
        const double bound = TQuantile(rule.noChangeLevel, c.df) * c.se;
        if (d.adjustedP < rule.alpha && c.estimate > half) {
            d.decision = Decision::Slower;
        } else if (d.adjustedP < rule.alpha && c.estimate < -half) {
            d.decision = Decision::Faster;
        } else if (c.estimate + bound < whole) {
            d.decision = Decision::NoChange;
        }
    }
    return decisions;
}

// Slower outranks Undecided, which outranks Faster; an empty list gives NoChange.
Decision Overall(const std::vector<StepDecision>& decisions) {
    const auto any = [&](Decision d) {
        return std::any_of(decisions.begin(), decisions.end(), [d](const StepDecision& s) { return s.decision == d; });
    };
    if (any(Decision::Slower)) return Decision::Slower;
    if (any(Decision::Undecided)) return Decision::Undecided;
    if (any(Decision::Faster)) return Decision::Faster;
    return Decision::NoChange;
}

}  // namespace zandrel::stats
