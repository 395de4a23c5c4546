/*
 * Compares texts line by line with a longest-common-subsequence table, and a line against another
 * token by token with the same routine. SplitLines turns a text into views on its lines, Diff
 * lists them as Same, Removed or Added, and ChangedTokens runs Diff over token views to find the
 * new parts of a line. ReplacedLines pairs equally long removed and added runs, which callers can
 * then compare with ChangedTokens.
 */
#include "vergleich/LineDiff.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <stdexcept>

namespace zandrel::vergleich {

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // An empty text has no lines, so a diff against it lists only the other text's lines.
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
    // An extra row and column of zeros past the ends keep common[i + 1][j + 1] defined at the last
    // lines.
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    // Filled backwards, since each entry needs those below and to its right: for a = x y and b =
    // y, common[1][0] = 1 and common[0][0] = max(1, 0) = 1.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] =
                ka[i] == kb[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<DiffLine> lines;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        // A Same line takes b's text, so where keys are compared it reads as after has it.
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

// Bytes of UTF-8 sequences count as word characters, so a span never cuts a character.
bool IsWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // isalnum gets the byte as unsigned char, because a negative value other than EOF is undefined
    // for it.
    return std::isalnum(byte) != 0 || c == '_' || byte >= 0x80;
}

// The tokens of a line as spans: names and numbers whole, any other
// character but a blank alone.
std::vector<TextSpan> Tokens(std::string_view line) {
    std::vector<TextSpan> tokens;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // Any character that is not a word character is a token of one byte: "a+=1" gives a, +, =
        // and 1.
        std::size_t end = i + 1;
        if (IsWordCharacter(line[i])) {
            while (end < line.size() && IsWordCharacter(line[end])) ++end;
        }
        tokens.push_back({i, end});
        i = end;
    }
    return tokens;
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
    // Each side's keys are made from all its lines at once, so a key may depend on neighbouring
    // lines.
    const std::vector<std::string> ka = keys(a), kb = keys(b);
    if (ka.size() != a.size() || kb.size() != b.size())
        throw std::logic_error("DiffLines: a key for every line");
    return Diff(a, b, ka, kb);
}

std::vector<TextSpan> ChangedTokens(std::string_view other, std::string_view line) {
    const std::vector<TextSpan> a = Tokens(other), b = Tokens(line);
    std::vector<std::string_view> ta, tb;
    for (const TextSpan& t : a) ta.push_back(other.substr(t.begin, t.end - t.begin));
    for (const TextSpan& t : b) tb.push_back(line.substr(t.begin, t.end - t.begin));
    // The diff lists line's tokens in order, kept and added alike.
    std::vector<TextSpan> changed;
    // k indexes line's spans in b; Removed entries are other's tokens and do not advance it.
    std::size_t k = 0;
    for (const DiffLine& token : Diff(ta, tb, ta, tb)) {
        if (token.change == LineChange::Removed) continue;
        const TextSpan span = b[k++];
        if (token.change != LineChange::Added) continue;
        // An added token joins the last span when only blanks lie between them; a kept token in
        // between keeps them apart. Other "f(a)" and line "f(b, c)" give one span over "b, c".
        const bool joined =
            !changed.empty() &&
            line.substr(changed.back().end, span.begin - changed.back().end).find_first_not_of(" \t") ==
                std::string_view::npos;
        if (joined) {
            changed.back().end = span.end;
        } else {
            changed.push_back(span);
        }
    }
    return changed;
}

std::vector<std::size_t> ReplacedLines(const std::vector<DiffLine>& lines) {
    std::vector<std::size_t> partner(lines.size(), std::string_view::npos);
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].change != LineChange::Removed) {
            ++i;
            continue;
        }
        std::size_t removedEnd = i;
        while (removedEnd < lines.size() && lines[removedEnd].change == LineChange::Removed) ++removedEnd;
        std::size_t addedEnd = removedEnd;
        while (addedEnd < lines.size() && lines[addedEnd].change == LineChange::Added) ++addedEnd;
        // Runs of different lengths stay unpaired: two removed then two added pair 0 with 2 and 1
        // with 3, two removed then one added pair nothing.
        if (addedEnd - removedEnd == removedEnd - i) {
            for (std::size_t k = 0; k < removedEnd - i; ++k) {
                partner[i + k] = removedEnd + k;
                partner[removedEnd + k] = i + k;
            }
        }
        // Skips the added run too, so an added run is paired only with the removed run just before
        // it.
        i = addedEnd;
    }
    return partner;
}

}  // namespace zandrel::vergleich
