#include "stats/AcrossProcesses.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zandrel::stats {

namespace {

// The continued fraction of the regularized incomplete beta function
// (modified Lentz), valid for x < (a + 1) / (a + b + 2).
double BetaFraction(double a, double b, double x) {
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::abs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        if (std::abs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::abs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        if (std::abs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::abs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1) < kEpsilon) break;
    }
    return h;
}

// I_x(a, b), the regularized incomplete beta function.
double IncompleteBeta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

double Mean(const std::vector<double>& xs) {
    return std::accumulate(xs.begin(), xs.end(), 0.0) / static_cast<double>(xs.size());
}

double SampleVariance(const std::vector<double>& xs, double mean) {
    double sum = 0;
    for (double x : xs) sum += (x - mean) * (x - mean);
    return sum / static_cast<double>(xs.size() - 1);
}

std::vector<double> Logs(const std::vector<double>& xs) {
    std::vector<double> logs;
    for (double x : xs) {
        if (x > 0 && std::isfinite(x)) logs.push_back(std::log(x));
    }
    return logs;
}

}  // namespace

double StudentTCdf(double t, double df) {
    if (std::isnan(t)) return t;
    const double tail = 0.5 * IncompleteBeta(df / 2, 0.5, df / (df + t * t));
    return t >= 0 ? 1 - tail : tail;
}

double StudentTQuantile(double p, double df) {
    if (p == 0.5) return 0;
    if (p < 0.5) return -StudentTQuantile(1 - p, df);
    double low = 0;
    double high = 1;
    while (StudentTCdf(high, df) < p && high < 1e12) high *= 2;
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        const double mid = (low + high) / 2;
        (StudentTCdf(mid, df) < p ? low : high) = mid;
    }
    return (low + high) / 2;
}

MedianInterval AcrossProcesses(const std::vector<double>& perProcess, double level) {
    MedianInterval m;
    const std::vector<double> logs = Logs(perProcess);
    if (logs.empty()) return m;
    const double mean = Mean(logs);
    m.median = m.low = m.high = std::exp(mean);
    if (logs.size() < 2) return m;
    const auto n = static_cast<double>(logs.size());
    const double half = StudentTQuantile(0.5 + level / 2, n - 1) * std::sqrt(SampleVariance(logs, mean) / n);
    m.low = std::exp(mean - half);
    m.high = std::exp(mean + half);
    m.valid = true;
    return m;
}

ProcessComparison CompareAcrossProcesses(const std::vector<double>& now, const std::vector<double>& baseline,
                                         double level, double drift) {
    ProcessComparison c;
    const std::vector<double> x = Logs(now);
    const std::vector<double> y = Logs(baseline);
    if (x.empty() || y.empty()) return c;
    const double mx = Mean(x);
    const double my = Mean(y);
    c.ratio.median = c.ratio.low = c.ratio.high = std::exp(mx - my);
    if (x.size() < 2 || y.size() < 2) return c;
    const double vx = SampleVariance(x, mx) / static_cast<double>(x.size());
    const double vy = SampleVariance(y, my) / static_cast<double>(y.size());
    const double known = 2 * drift * drift;
    const double se = std::sqrt(vx + vy + known);
    if (!(se > 0)) return c;
    // Welch-Satterthwaite degrees of freedom; the known part adds none of its own uncertainty.
    const double estimated =
        vx * vx / static_cast<double>(x.size() - 1) + vy * vy / static_cast<double>(y.size() - 1);
    c.degreesOfFreedom = estimated > 0 ? std::min(1e6, se * se * se * se / estimated) : 1e6;
    const double t = (mx - my) / se;
    c.p = std::min(1.0, 2 * (1 - StudentTCdf(std::abs(t), c.degreesOfFreedom)));
    const double half = StudentTQuantile(0.5 + level / 2, c.degreesOfFreedom) * se;
    c.ratio.low = std::exp(mx - my - half);
    c.ratio.high = std::exp(mx - my + half);
    c.ratio.valid = true;
    c.valid = true;
    return c;
}

}  // namespace zandrel::stats
