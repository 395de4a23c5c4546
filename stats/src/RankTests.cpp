#include "stats/RankTests.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/Summary.h"

namespace zandrel::stats {

namespace {

// Counts of the arrangements of n1 + n2 untied values by their U, 0 ... n1 n2.
std::vector<double> UDistribution(std::size_t n1, std::size_t n2) {
    // f[a][b][u] built up over a, b with f(a, b, u) = f(a - 1, b, u - b) + f(a, b - 1, u).
    std::vector<std::vector<std::vector<double>>> f(n1 + 1, std::vector<std::vector<double>>(n2 + 1));
    for (std::size_t a = 0; a <= n1; ++a) {
        for (std::size_t b = 0; b <= n2; ++b) {
            f[a][b].assign(a * b + 1, 0.0);
            if (a == 0 || b == 0) {
                f[a][b][0] = 1;
                continue;
            }
            for (std::size_t u = 0; u <= a * b; ++u) {
                double ways = u < f[a][b - 1].size() ? f[a][b - 1][u] : 0;
                if (u >= b && u - b < f[a - 1][b].size()) ways += f[a - 1][b][u - b];
                f[a][b][u] = ways;
            }
        }
    }
    return f[n1][n2];
}

double NormalUpperTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

}  // namespace

MannWhitney MannWhitneyU(const std::vector<double>& x, const std::vector<double>& y) {
    MannWhitney result;
    const std::size_t n1 = x.size();
    const std::size_t n2 = y.size();
    if (n1 == 0 || n2 == 0) return result;
    bool ties = false;
    for (double a : x) {
        for (double b : y) {
            result.u += a > b ? 1.0 : a == b ? 0.5 : 0.0;
            ties = ties || a == b;
        }
    }
    std::vector<double> all = x;
    all.insert(all.end(), y.begin(), y.end());
    std::sort(all.begin(), all.end());
    double tieSum = 0;  // sum of t^3 - t over groups of t equal values
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        const auto t = static_cast<double>(j - i);
        tieSum += t * t * t - t;
        ties = ties || t > 1;
        i = j;
    }
    const double mean = static_cast<double>(n1 * n2) / 2.0;
    if (!ties && n1 <= 30 && n2 <= 30) {
        const std::vector<double> counts = UDistribution(n1, n2);
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        const auto smaller =
            static_cast<std::size_t>(std::min(result.u, static_cast<double>(n1 * n2) - result.u));
        const double tail =
            std::accumulate(counts.begin(), counts.begin() + static_cast<long>(smaller) + 1, 0.0);
        result.p = std::min(1.0, 2.0 * tail / total);
        result.exact = true;
        return result;
    }
    const double n = static_cast<double>(n1 + n2);
    const double variance = static_cast<double>(n1 * n2) / 12.0 * ((n + 1) - tieSum / (n * (n - 1)));
    if (variance <= 0) return result;  // every value equal
    const double z = std::max(0.0, std::abs(result.u - mean) - 0.5) / std::sqrt(variance);
    result.p = std::min(1.0, 2.0 * NormalUpperTail(z));
    return result;
}

MedianInterval RatioOfSamples(const std::vector<double>& x, const std::vector<double>& y) {
    MedianInterval m;
    std::vector<double> logRatios;
    for (double a : x) {
        for (double b : y) {
            if (a > 0 && b > 0) logRatios.push_back(std::log(a / b));
        }
    }
    if (logRatios.empty()) return m;
    std::sort(logRatios.begin(), logRatios.end());
    m.median = std::exp(MedianOfSorted(logRatios));
    m.low = std::exp(logRatios.front());
    m.high = std::exp(logRatios.back());
    // Moses: with w the largest U whose two-sided tail is at most 5 %, the
    // interval runs from the (w+1)-th smallest to the (w+1)-th largest ratio.
    const std::size_t n1 = x.size();
    const std::size_t n2 = y.size();
    const std::size_t pairs = logRatios.size();
    std::size_t c = 0;  // w, a 0-based index
    bool found = false;
    if (n1 <= 30 && n2 <= 30) {
        const std::vector<double> counts = UDistribution(n1, n2);
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        double tail = 0;
        for (std::size_t u = 0; u < counts.size(); ++u) {
            tail += counts[u];
            if (2 * tail / total > 0.05) break;
            c = u;
            found = true;
        }
    } else {
        const double mean = static_cast<double>(n1 * n2) / 2.0;
        const double sd = std::sqrt(static_cast<double>(n1 * n2 * (n1 + n2 + 1)) / 12.0);
        const double k = std::round(mean - 1.959964 * sd) - 1;
        if (k >= 0) {
            c = static_cast<std::size_t>(k);
            found = true;
        }
    }
    if (!found || c >= pairs / 2) return m;
    m.low = std::exp(logRatios[c]);
    m.high = std::exp(logRatios[pairs - 1 - c]);
    m.valid = true;
    return m;
}

}  // namespace zandrel::stats
