#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vergleich/LineDiff.h"

using zandrel::vergleich::DiffLine;
using zandrel::vergleich::DiffLines;
using zandrel::vergleich::LineChange;

namespace {

// The diff in one line: "=a -b +c" for a kept, b removed, c added.
std::string Written(const std::vector<DiffLine>& lines) {
    std::string text;
    for (const DiffLine& line : lines) {
        if (!text.empty()) text += ' ';
        text += line.change == LineChange::Same ? '=' : line.change == LineChange::Removed ? '-' : '+';
        text += line.text;
    }
    return text;
}

// One side of the diff read back: the lines that are not of the other side.
std::string Side(const std::vector<DiffLine>& lines, LineChange other) {
    std::string text;
    for (const DiffLine& line : lines) {
        if (line.change == other) continue;
        text += line.text + "\n";
    }
    return text;
}

// The longest common subsequence by trying every subset of a's lines.
std::size_t LongestCommonByBruteForce(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t best = 0;
    for (unsigned mask = 0; mask < (1u << a.size()); ++mask) {
        std::size_t j = 0, kept = 0;
        bool fits = true;
        for (std::size_t i = 0; i < a.size() && fits; ++i) {
            if (!(mask & (1u << i))) continue;
            while (j < b.size() && b[j] != a[i]) ++j;
            fits = j < b.size();
            ++j, ++kept;
        }
        if (fits) best = std::max(best, kept);
    }
    return best;
}

}  // namespace

TEST(DiffLines, KnownDiffs) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* diff;
    };
    const Case cases[] = {
        {"the same", "a\nb\n", "a\nb\n", "=a =b"},
        {"from nothing", "", "a\nb", "+a +b"},
        {"to nothing", "a\nb", "", "-a -b"},
        {"a line changed, removed ahead of added", "a\nb\nc", "a\nB\nc", "=a -b +B =c"},
        {"a line inserted", "a\nc", "a\nb\nc", "=a +b =c"},
        {"a blank line kept", "a\n\nb", "x\n\nb", "-a +x = =b"},
        {"the last newline ends a line, it adds none", "a\n", "a", "=a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(DiffLines(c.before, c.after)), c.diff);
    }
}

// Random texts over a small alphabet of lines: each side reads back whole,
// and as many lines are kept as the longest common subsequence holds.
TEST(DiffLines, KeepsTheLongestCommonSubsequenceAndBothSides) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::string> a(random() % 9), b(random() % 9);
        std::string before, after;
        for (auto& line : a) before += (line = std::string(1, static_cast<char>('a' + random() % 3))) + "\n";
        for (auto& line : b) after += (line = std::string(1, static_cast<char>('a' + random() % 3))) + "\n";
        SCOPED_TRACE(before + "|\n" + after);
        const std::vector<DiffLine> diff = DiffLines(before, after);
        EXPECT_EQ(Side(diff, LineChange::Added), before);
        EXPECT_EQ(Side(diff, LineChange::Removed), after);
        std::size_t same = 0;
        for (const DiffLine& line : diff) same += line.change == LineChange::Same ? 1 : 0;
        EXPECT_EQ(same, LongestCommonByBruteForce(a, b));
    }
}

// Compared by keys (here: the text without its digits), a line that differs
// only in what the key leaves out is kept, as the new text has it.
TEST(DiffLines, ByKeysKeepsLinesThatDifferOnlyOutsideTheKey) {
    const zandrel::vergleich::LineKeys withoutDigits = [](const std::vector<std::string_view>& lines) {
        std::vector<std::string> keys;
        for (std::string_view line : lines) {
            std::string key;
            for (char c : line) {
                if (c < '0' || c > '9') key += c;
            }
            keys.push_back(key);
        }
        return keys;
    };
    EXPECT_EQ(Written(DiffLines("a1\nb\nc2", "a7\nB\nc2", withoutDigits)), "=a7 -b +B =c2");
    EXPECT_EQ(Written(DiffLines("a1\nb", "a1\nb", withoutDigits)), "=a1 =b");
    const zandrel::vergleich::LineKeys tooFew = [](const std::vector<std::string_view>&) {
        return std::vector<std::string>();
    };
    EXPECT_THROW(DiffLines("a", "a", tooFew), std::logic_error);
}

// What of a changed line is new, token by token: the parts read back from
// the spans, joined by "|".
TEST(ChangedTokens, MarksTheTokensTheOtherLineLacks) {
    const struct {
        const char* other;
        const char* line;
        const char* changed;
    } cases[] = {
        {"ForNext(i, kOne, n, m_format, [&] {", "ForNext(i, kOne, n, kTwo, m_format, [&] {", "kTwo,"},
        {"ForNext(i, kOne, n, kTwo, m_format, [&] {", "ForNext(i, kOne, n, m_format, [&] {", ""},
        {"flag = kZero;", "flag = True;", "True"},
        {"if (IsPrimeRoot(i.ToInt32())) {", "if (IsPrimeRoot(i.ToInt32()) == True) {", "== True"},
        {"a = b;", "a = b;", ""},
        {"", "  int x;", "int x;"},
        {"x1 = y", "x12 = y + z", "x12|+ z"},  // a name is one token, never split
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.other) + " -> " + c.line);
        std::string changed;
        const std::string_view line = c.line;
        for (const zandrel::vergleich::TextSpan& span : zandrel::vergleich::ChangedTokens(c.other, line)) {
            if (!changed.empty()) changed += '|';
            changed += line.substr(span.begin, span.end - span.begin);
        }
        EXPECT_EQ(changed, c.changed);
    }
}

// A line is the partner of another where a change removes as many lines as
// it adds; "-" removed, "+" added, "=" kept; the partners' indexes, "." none.
TEST(ReplacedLines, PairsTheLinesOfAChangeOfEqualSize) {
    const struct {
        const char* diff;
        const char* partners;
    } cases[] = {
        {"=-+=", ".21."}, {"-+-+", "1032"}, {"--++", "2301"}, {"--+=", "...."}, {"+-", ".."}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diff);
        std::vector<DiffLine> lines;
        for (const char* m = c.diff; *m != '\0'; ++m) {
            lines.push_back({*m == '-'   ? LineChange::Removed
                             : *m == '+' ? LineChange::Added
                                         : LineChange::Same,
                             "x"});
        }
        std::string partners;
        for (std::size_t p : zandrel::vergleich::ReplacedLines(lines)) {
            partners += p == std::string_view::npos ? '.' : static_cast<char>('0' + p);
        }
        EXPECT_EQ(partners, c.partners);
    }
}
