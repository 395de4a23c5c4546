/*
 * Computes Student's t distribution through the regularized incomplete beta function and uses it
 * to put an interval on the geometric mean of per-process timings. Logs drops non-positive and
 * non-finite values, LogMeanOf takes the mean and standard error of the rest, and AcrossProcesses
 * maps the mean and the t half-width back to the time scale with exp.
 */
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
    // kTiny replaces a near-zero denominator so the Lentz recurrence never divides by zero.
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::abs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    // Each pass applies one even and one odd term; it stops when a factor is within kEpsilon of 1,
    // or after 300 passes.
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
    // Past (a + 1) / (a + b + 2) the fraction converges slowly, so the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used instead.
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

double Mean(const std::vector<double>& xs) {
    return std::accumulate(xs.begin(), xs.end(), 0.0) / static_cast<double>(xs.size());
}

double SampleVariance(const std::vector<double>& xs, double mean) {
    double sum = 0;
    for (double x : xs) sum += (x - mean) * (x - mean);
    // Divides by n - 1, so callers pass at least two values.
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

LogMean LogMeanOf(const std::vector<double>& perProcess) {
    LogMean m;
    const std::vector<double> logs = Logs(perProcess);
    m.n = logs.size();
    if (logs.empty()) return m;
    m.mean = Mean(logs);
    if (logs.size() < 2) return m;
    const auto n = static_cast<double>(logs.size());
    m.se = std::sqrt(SampleVariance(logs, m.mean) / n);
    m.df = n - 1;
    m.valid = true;
    return m;
}

MedianInterval AcrossProcesses(const std::vector<double>& perProcess, double level) {
    MedianInterval m;
    const LogMean log = LogMeanOf(perProcess);
    if (log.n == 0) return m;
    m.median = m.low = m.high = std::exp(log.mean);
    // With one usable value the interval is the bare point and valid stays false.
    if (!log.valid) return m;
    // Example: level 0.95 asks for the 0.975 quantile; three processes give df = 2 and about 4.30
    // times se.
    const double half = StudentTQuantile(0.5 + level / 2, log.df) * log.se;
    m.low = std::exp(log.mean - half);
    m.high = std::exp(log.mean + half);
    m.valid = true;
    return m;
}

}  // namespace zandrel::stats
