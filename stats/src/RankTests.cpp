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
    // U from the ranks in the joint sample (ties share their mean rank):
    // U = R1 - n1 (n1 + 1) / 2, in O(N log N) rather than over all n1 n2 pairs.
    std::vector<std::pair<double, bool>> all;  // value, from x
    all.reserve(n1 + n2);
    for (double a : x) all.emplace_back(a, true);
    for (double b : y) all.emplace_back(b, false);
    std::sort(all.begin(), all.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    double rankSumX = 0;
    double tieSum = 0;  // sum of t^3 - t over groups of t equal values
    bool ties = false;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        std::size_t fromX = 0;
        while (j < all.size() && all[j].first == all[i].first) fromX += all[j++].second ? 1 : 0;
        const auto t = static_cast<double>(j - i);
        const double meanRank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
        rankSumX += meanRank * static_cast<double>(fromX);
        tieSum += t * t * t - t;
        ties = ties || t > 1;
        i = j;
    }
    const auto m = static_cast<double>(n1);
    result.u = rankSumX - m * (m + 1) / 2;
    const double mean = static_cast<double>(n1) * static_cast<double>(n2) / 2.0;
    if (!ties && n1 <= 30 && n2 <= 30) {
        const std::vector<double> counts = UDistribution(n1, n2);
        const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
        const auto smaller = static_cast<std::size_t>(
            std::llround(std::min(result.u, static_cast<double>(n1 * n2) - result.u)));
        const double tail =
            std::accumulate(counts.begin(), counts.begin() + static_cast<long>(smaller) + 1, 0.0);
        result.p = std::min(1.0, 2.0 * tail / total);
        result.exact = true;
        return result;
    }
    const double n = static_cast<double>(n1 + n2);
    const double variance =
        static_cast<double>(n1) * static_cast<double>(n2) / 12.0 * ((n + 1) - tieSum / (n * (n - 1)));
    if (variance <= 0) return result;  // every value equal
    const double z = std::max(0.0, std::abs(result.u - mean) - 0.5) / std::sqrt(variance);
    result.p = std::min(1.0, 2.0 * NormalUpperTail(z));
    return result;
}

namespace {

// The pairwise differences a[i] - b[j] of two ascending samples, as an
// implicit sorted matrix: their k-th smallest (0-based) found by bisection on
// the value with a two-pointer count, without building all n1 n2 of them.
class PairwiseDifferences {
public:
    PairwiseDifferences(std::vector<double> a, std::vector<double> b) : m_a(std::move(a)), m_b(std::move(b)) {
        std::sort(m_a.begin(), m_a.end());
        std::sort(m_b.begin(), m_b.end());
    }

    std::size_t Size() const { return m_a.size() * m_b.size(); }

    double KthSmallest(std::size_t k) const {
        double low = m_a.front() - m_b.back();   // the smallest difference
        double high = m_a.back() - m_b.front();  // the largest
        if (CountAtMost(low) > k) return low;
        // Invariant: CountAtMost(low) <= k < CountAtMost(high).
        for (int i = 0; i < 200; ++i) {
            const double mid = low + (high - low) / 2;
            if (!(mid > low && mid < high)) break;  // adjacent doubles
            (CountAtMost(mid) > k ? high : low) = mid;
        }
        // The k-th difference is the largest one not above high.
        double best = low;
        for (double x : m_a) {
            const auto it =
                std::lower_bound(m_b.begin(), m_b.end(), x - high);  // b >= x - high: x - b <= high
            if (it != m_b.end()) best = std::max(best, x - *it);
        }
        return best;
    }

private:
    // How many differences are at most t.
    std::size_t CountAtMost(double t) const {
        std::size_t count = 0;
        std::size_t j = m_b.size();  // b[j..] are the b with a[i] - b <= t, for rising a[i]
        for (auto i = m_a.size(); i-- > 0;) {
            while (j > 0 && m_a[i] - m_b[j - 1] <= t) --j;
            count += m_b.size() - j;
        }
        return count;
    }

    std::vector<double> m_a;
    std::vector<double> m_b;
};

}  // namespace

MedianInterval RatioOfSamples(const std::vector<double>& x, const std::vector<double>& y) {
    MedianInterval m;
    std::vector<double> lx;
    std::vector<double> ly;
    for (double a : x) {
        if (a > 0) lx.push_back(std::log(a));
    }
    for (double b : y) {
        if (b > 0) ly.push_back(std::log(b));
    }
    if (lx.empty() || ly.empty()) return m;
    const std::size_t n1 = lx.size();
    const std::size_t n2 = ly.size();
    const PairwiseDifferences differences(std::move(lx), std::move(ly));
    const std::size_t pairs = differences.Size();
    const double middle =
        pairs % 2 == 1 ? differences.KthSmallest(pairs / 2)
                       : (differences.KthSmallest(pairs / 2 - 1) + differences.KthSmallest(pairs / 2)) / 2;
    m.median = std::exp(middle);
    m.low = std::exp(differences.KthSmallest(0));
    m.high = std::exp(differences.KthSmallest(pairs - 1));
    // Moses: with w the largest U whose two-sided tail is at most 5 %, the
    // interval runs from the (w+1)-th smallest to the (w+1)-th largest ratio.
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
        const double mean = static_cast<double>(n1) * static_cast<double>(n2) / 2.0;
        const double sd = std::sqrt(static_cast<double>(n1) * static_cast<double>(n2) *
                                    static_cast<double>(n1 + n2 + 1) / 12.0);
        const double k = std::round(mean - 1.959964 * sd) - 1;
        if (k >= 0) {
            c = static_cast<std::size_t>(k);
            found = true;
        }
    }
    if (!found || c >= pairs / 2) return m;
    m.low = std::exp(differences.KthSmallest(c));
    m.high = std::exp(differences.KthSmallest(pairs - 1 - c));
    m.valid = true;
    return m;
}

}  // namespace zandrel::stats
