/*
 * Checks how DiffStepCode compares the code of two workbench steps: the lines it marks for each
 * neighbouring pair, a step shown alone, which pairs ShownAgainst allows, how WithoutStepNames
 * masks the button's number and the step's comment, and that no pair marks a rename. Marked and
 * HelpersChanged reduce a StepDiff to short text, so each case can state its expected result as a
 * literal. Trimmed drops indentation, so expected lines need not repeat it. kPairs holds the
 * expected result for each pair in ladder order, and the first test asserts ShownAgainst before it
 * diffs that pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vergleich/StepCode.h"
#include "vergleich/StepDiff.h"

using zandrel::vergleich::DiffStepCode;
using zandrel::vergleich::LineChange;
using zandrel::vergleich::ShownAgainst;
using zandrel::vergleich::StepDiff;
using zandrel::vergleich::WithoutStepNames;

namespace {

std::string Trimmed(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    // Only leading spaces and tabs are cut. npos means the line is all indentation, so it yields
    // an empty string; for example "  int x;" gives "int x;" and "    " gives "".
    return start == std::string_view::npos ? std::string() : std::string(line.substr(start));
}

// The step's own lines that are marked, "-" removed or "+" added, without
// their indentation; blank lines left out.
std::string Marked(const StepDiff& diff) {
    std::string text;
    for (const auto& line : diff.own) {
        // Kept lines and blank changed lines are both skipped, so an added or removed empty line
        // never appears in an expected text.
        if (line.change == LineChange::Same || Trimmed(line.text).empty()) continue;
        if (!text.empty()) text += '\n';
        // Every change other than Same and Added is written as "-".
        text += (line.change == LineChange::Added ? "+" : "-") + Trimmed(line.text);
    }
    return text;
}

// The helpers the step begins or stops to use: "+HiddenList -Mod".
std::string HelpersChanged(const StepDiff& diff) {
    std::string text;
    for (const auto& helper : diff.helpers) {
        // A helper both steps use carries Same and is left out; for example, from step 3 to 4 Mod
        // is no longer used, which gives "-Mod".
        if (helper.change == LineChange::Same) continue;
        if (!text.empty()) text += ' ';
        text += (helper.change == LineChange::Added ? "+" : "-") + helper.name;
    }
    return text;
}

// One row of kPairs: the names of the two steps as StepCode takes them, and the expected Marked
// and HelpersChanged texts, where an empty string means nothing is marked.
struct PairCase {
    const char* previous;
    const char* step;
    const char* marked;   // Marked(): what the step changed in its search, and nothing else
    const char* helpers;  // HelpersChanged()
};

// Every step against the one before it in the ladder. The renames between
// two handlers (Command5_Click, ReadBound(5), PanelOf(5), FinishRun(5), the
// comment naming the step) are not marked; what is, is the optimisation.
const PairCase kPairs[] = {
    {"1", "2",
     R"(-const Variant bound(PanelOf(4).BoundText());
+const Variant n(ReadBound(3));
-std::int32_t flag = 0;
-ForNext(i, kOne, bound, m_format, [&] {
+Variant flag;
+ForNext(i, kOne, n, m_format, [&] {
-flag = 0;
+flag = kZero;
-flag = 1;
+flag = kOne;
-if (flag == 0) {
+if (flag == kZero) {)",
     "+ReadBound"},
    {"2", "3",
     R"(-Variant flag;
+Boolean flag = True;
-flag = kZero;
+flag = True;
-flag = kOne;
+flag = False;
+return false;
-if (flag == kZero) {
+if (flag == True) {)",
     ""},
    {"3", "4",
     R"(-Variant j;
-Boolean flag = True;
-flag = True;
-ForNext(j, kTwo, i - kOne, m_format, [&] {
-if (Mod(i, j) == kZero) {
-flag = False;
-return false;
-}
-return true;
-});
-if (flag == True) {
+if (IsPrime(i.ToInt32()) == True) {
+// bench/core/Workbench.cpp
+// Both tests start their divisor through a barrier: knowing d = 2, the
+// compiler would turn the first remainder into a parity test, and even
+// candidates would cost next to nothing, unlike the remainder measured here.
+Boolean Workbench::IsPrime(std::int32_t n) {
+const std::int64_t end = std::int64_t{n} - 1;
+for (std::int32_t d = Opaque(std::int32_t{2}); d <= end; ++d) {
+ZANDREL_COUNT(int32Remainders);
+if (n % d == 0) {
+return False;
+}
+}
+return True;
+})",
     "-Mod"},
    {"4", "5",
     R"(-if (IsPrime(i.ToInt32()) == True) {
+if (IsPrimeRoot(i.ToInt32())) {
-// Both tests start their divisor through a barrier: knowing d = 2, the
-// compiler would turn the first remainder into a parity test, and even
-// candidates would cost next to nothing, unlike the remainder measured here.
-Boolean Workbench::IsPrime(std::int32_t n) {
-const std::int64_t end = std::int64_t{n} - 1;
+Boolean Workbench::IsPrimeRoot(std::int32_t n) {
+ZANDREL_COUNT(squareRoots);
+const double root = std::nearbyint(std::sqrt(static_cast<double>(n) - 1.0));
+if (!(root >= 2.0)) {  // also the NaN of n < 1
+return True;
+}
+const auto end = static_cast<std::int32_t>(root);)",
     ""},
    {"5", "6",
     R"(-ForNext(i, kOne, n, m_format, [&] {
+ForNext(i, kOne, n, kTwo, m_format, [&] {)",
     ""},
    {"6", "7",
     R"(+HiddenList hidden(panel);
-if (IsPrimeRoot(i.ToInt32())) {
+if (IsPrimeRoot(i.ToInt32()) == True) {
+hidden.Show();)",
     "+HiddenList"},
    {"7", "8",
     R"(+const std::int32_t n = ReadBound(8);  // outside the timed interval
-const Variant n(ReadBound(7));
+if (n == INT32_MAX) {
+throw RunError(RunErrorCode::Overflow);  // N + 1
+}
+const std::int32_t top = n + 1;
+if (top < 0) {
+throw RunError(RunErrorCode::SubscriptOutOfRange);
+}
+std::unique_ptr<Boolean[]> sieve;
+try {
+sieve.reset(new Boolean[static_cast<std::size_t>(top) + 1]);
+} catch (const std::bad_alloc&) {
+throw RunError(RunErrorCode::OutOfMemory);
+}
+const Variant last(top);
-ForNext(i, kOne, n, kTwo, m_format, [&] {
+ForNext(i, kZero, last, m_format, [&] {
+ZANDREL_COUNT(sieveWritten);
+sieve[static_cast<std::size_t>(i.ToInt32())] = True;
+return true;
+});
+Variant j = kTwo;
+// j runs up to (N + 1) / 2 inclusive: with a strict bound, N = 3 would keep 4.
+// The half bound is computed anew for every comparison, as measured; the
+// barrier keeps the compiler from computing it once before the loop.
+while (!(Variant(Opaque(static_cast<double>(top)) / 2.0) < j)) {
+double k = (j + j).ToDouble();
+if (sieve[static_cast<std::size_t>(j.ToInt32())] == True) {
+ForNext(i, kTwo, last, m_format, [&] {
+ZANDREL_COUNT(sieveCrossed);
+sieve[Index(k)] = False;
+k = k + j.ToDouble();  // a real plus the Variant j, read by its kind
+return !(k > top);
+});
+}
+j = j + kOne;
+}
+ForNext(i, kTwo, last, m_format, [&] {
-if (IsPrimeRoot(i.ToInt32()) == True) {
+if (sieve[static_cast<std::size_t>(i.ToInt32())] == True) {
-}
-// bench/core/Workbench.cpp
-Boolean Workbench::IsPrimeRoot(std::int32_t n) {
-ZANDREL_COUNT(squareRoots);
-const double root = std::nearbyint(std::sqrt(static_cast<double>(n) - 1.0));
-if (!(root >= 2.0)) {  // also the NaN of n < 1
-return True;
-}
-const auto end = static_cast<std::int32_t>(root);
-for (std::int32_t d = Opaque(std::int32_t{2}); d <= end; ++d) {
-ZANDREL_COUNT(int32Remainders);
-if (n % d == 0) {
-return False;
-}
-}
-return True;
+m_spentSieve(std::move(sieve));)",
     "+Index"},
};

}  // namespace

TEST(DiffStepCode, MarksOnlyWhatEachStepChangedInItsSearch) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(std::string(c.previous) + " -> " + c.step);
        // ASSERT ends this case when ShownAgainst refuses the pair, so a diff of a pair that is
        // never shown is not checked.
        ASSERT_TRUE(ShownAgainst(c.previous, c.step));
        const StepDiff diff = DiffStepCode(c.previous, c.step);
        EXPECT_EQ(Marked(diff), c.marked);
        EXPECT_EQ(HelpersChanged(diff), c.helpers);
        // Every line of a helper carries the helper's own change: an added helper is "+"
        // throughout and a kept one "=" throughout. A helper is never listed without lines.
        for (const auto& helper : diff.helpers) {
            SCOPED_TRACE(helper.name);
            EXPECT_FALSE(helper.lines.empty());
            for (const auto& line : helper.lines) EXPECT_EQ(line.change, helper.change) << line.text;
        }
    }
}

// Alone, nothing is marked, and the lines read as the step's sources do.
TEST(DiffStepCode, AStepAloneMarksNothing) {
    // Each of these steps is diffed against the empty name, which ShownAgainst refuses, as its
    // ("", "1") case shows.
    for (const char* step : {"dialog", "1", "7"}) {
        SCOPED_TRACE(step);
        const StepDiff diff = DiffStepCode("", step);
        EXPECT_EQ(Marked(diff), "");
        EXPECT_EQ(HelpersChanged(diff), "");
        std::string own;
        // The own lines are joined by "\n" with no newline at the end, and must then equal
        // StepCode(step) exactly. With nothing to compare, the diff neither drops nor reorders a
        // line.
        for (const auto& line : diff.own) own += (own.empty() ? "" : "\n") + line.text;
        EXPECT_EQ(own, zandrel::vergleich::StepCode(step));
        // A step alone still lists its helpers, each of them unmarked.
        EXPECT_FALSE(diff.helpers.empty());
    }
}

// The dialog is another program: its search against step 1 would only
// interleave two unrelated functions; the reference's code is not ours.
TEST(ShownAgainst, OnlyStepsOfOneProgram) {
    // `against` is ShownAgainst's expected answer. Pairs need not be neighbours: "3" against "8"
    // is allowed. Any pair involving the dialog or the reference, or with an empty previous step,
    // is refused.
    const struct {
        const char* previous;
        const char* step;
        bool against;
    } cases[] = {
        {"dialog", "1", false}, {"dialog", "5", false},    {"1", "2", true},
        {"3", "8", true},       {"8", "reference", false}, {"", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " -> " + c.step);
        EXPECT_EQ(ShownAgainst(c.previous, c.step), c.against);
    }
}

// What two handlers differ in besides their search.
TEST(WithoutStepNames, LeavesOutTheButtonsNumberAndTheCommentNamingTheStep) {
    // `keys` is the expected WithoutStepNames result, one key per line in order. The button's
    // number becomes "#" in the handler's name and in ReadBound, PanelOf and FinishRun.
    // ReadBound(command), Commander(5) and "x = 5;" keep their text.
    const struct {
        const char* name;
        std::vector<std::string_view> lines;
        std::vector<std::string> keys;
    } cases[] = {
        {"the handler's name",
         {"void Workbench::Command12_Click() {"},
         {"void Workbench::Command#_Click() {"}},
        {"the members given the number",
         {"const Variant n(ReadBound(5));", "Panel& p = PanelOf(5); FinishRun(5);"},
         {"const Variant n(ReadBound(#));", "Panel& p = PanelOf(#); FinishRun(#);"}},
        {"other calls and numbers stay",
         {"ReadBound(command)", "ForNext(i, kOne, n, kTwo, m_format)", "Commander(5)", "x = 5;"},
         {"ReadBound(command)", "ForNext(i, kOne, n, kTwo, m_format)", "Commander(5)", "x = 5;"}},
        {"the step's comment, with its further lines",
         {"// Step 6: odd candidates", "// only.", "void F() {", "    // Step by two."},
         {"// Step #", "// Step #", "void F() {", "    // Step by two."}},
    };
    // In the last case both "// Step 6: odd candidates" and its further line "// only." become "//
    // Step #". An indented "// Step by two." after code stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithoutStepNames(c.lines), c.keys);
    }
}

// Whichever two workbench steps are compared (steps left out of a
// comparison make any pair neighbours), what every handler has and differs
// in only by its button's number is never marked.
TEST(DiffStepCode, NoPairOfStepsMarksARename) {
    // Both loops run over all eight steps, so every ordered pair is diffed, 64 in all, including
    // each step against itself.
    const char* steps[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // Prefixes of the lines every handler has, which differ only by the button's number.
    const char* renamed[] = {"void Workbench::Command", "Panel& panel = PanelOf(", "FinishRun(", "// Step "};
    for (const char* previous : steps) {
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(previous) + " -> " + step);
            for (const auto& line : DiffStepCode(previous, step).own) {
                if (line.change == LineChange::Same) continue;
                for (const char* rename : renamed) {
                    // rfind(rename, 0) returns 0 only when the trimmed line begins with the
                    // prefix, so a changed line starting with any of them fails.
                    EXPECT_NE(Trimmed(line.text).rfind(rename, 0), 0u) << line.text;
                }
            }
        }
    }
}
