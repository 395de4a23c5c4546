#include "vergleich/LineDiff.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace zandrel::vergleich {

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', begin);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, newline - begin));
        begin = newline + 1;
        if (begin == text.size()) break;  // a final newline ends the last line, it starts none
    }
    return lines;
}

// The diff of a and b, compared by ka and kb (a key a line).
template <class Key>
std::vector<DiffLine> Diff(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                           const std::vector<Key>& ka, const std::vector<Key>& kb) {
    // common[i][j]: the longest common subsequence of a[i...] and b[j...].
    // The functions compared here have a few dozen lines each.
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] =
                ka[i] == kb[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<DiffLine> lines;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && ka[i] == kb[j]) {
            lines.push_back({LineChange::Same, std::string(b[j])});
            ++i, ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            lines.push_back({LineChange::Removed, std::string(a[i])});
            ++i;
        } else {
            lines.push_back({LineChange::Added, std::string(b[j])});
            ++j;
        }
    }
    return lines;
}

}  // namespace

std::vector<DiffLine> DiffLines(std::string_view before, std::string_view after) {
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    return Diff(a, b, a, b);
}

std::vector<DiffLine> DiffLines(std::string_view before, std::string_view after, const LineKeys& keys) {
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    const std::vector<std::string> ka = keys(a), kb = keys(b);
    if (ka.size() != a.size() || kb.size() != b.size())
        throw std::logic_error("DiffLines: a key for every line");
    return Diff(a, b, ka, kb);
}

}  // namespace zandrel::vergleich
