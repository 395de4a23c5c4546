#include "vergleich/LineDiff.h"

#include <algorithm>
#include <cstddef>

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

}  // namespace

std::vector<DiffLine> DiffLines(std::string_view before, std::string_view after) {
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    // common[i][j]: the longest common subsequence of a[i...] and b[j...].
    // The functions compared here have a few dozen lines each.
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] =
                a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<DiffLine> lines;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            lines.push_back({LineChange::Same, std::string(a[i])});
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

}  // namespace zandrel::vergleich
