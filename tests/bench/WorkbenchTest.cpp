/*
 * Tests the Workbench, which runs eight prime-listing steps; a command number starts each step,
 * and each step writes to its own Panel. The Form fixture gives every step a RecordingPanel with a
 * bound text and passes the eight panel pointers to the Workbench with a comma decimal format.
 * Expected builds each step's reference listing from the test oracles. A parameterized suite runs
 * over kSteps; further tests cover large bounds, list visibility while filling, sieve errors, the
 * handover of the sieve's array, timing with a fake counter, and the static IsPrime and
 * IsPrimeRoot helpers.
 */
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "Oracle.h"
#include "RecordingPanel.h"
#include "bench/RunError.h"
#include "bench/Steps.h"
#include "bench/Workbench.h"

namespace zandrel::bench {

// This lets gtest name a failing StepInfo parameter by its step number instead of printing its
// bytes.
void PrintTo(const StepInfo& step, std::ostream* os) { *os << "step " << step.step; }

namespace {

using test::OneAndPrimes;
using test::PrimeTexts;
using test::RecordingPanel;

// The comma is the decimal separator, so times read as "Zeitmessung: 1,00 ms" and the bound "12.5"
// is not a number.
const NumberFormat kGerman{","};

/// Eight recording panels, indexed by command number - 1, and the workbench over them.
struct Form {
    // Every panel starts with the same bound text; a test may change one panel's boundText before
    // its next Click.
    explicit Form(const std::string& bound = "1000") {
        std::array<Panel*, 8> pointers{};
        for (std::size_t c = 0; c < 8; ++c) {
            panels[c].boundText = bound;
            pointers[c] = &panels[c];
        }
        workbench = std::make_unique<Workbench>(pointers, kGerman);
    }
    // Commands count from 1 and panels from 0, so command 1 maps to panels[0].
    RecordingPanel& Of(const StepInfo& step) { return panels[static_cast<std::size_t>(step.command - 1)]; }

    // The Workbench holds raw pointers into this array; because panels is declared first, it is
    // destroyed after the workbench.
    std::array<RecordingPanel, 8> panels;
    std::unique_ptr<Workbench> workbench;
};

/// What a step must list at bound n, from libprimesieve.
std::vector<std::string> Expected(int step, std::int64_t n) {
    // Step 8 lists the primes from 2 through n + 1, so bound 4 gives 2, 3, 5, and any bound below
    // 1 gives nothing.
    if (step == 8) {
        return n + 1 < 2 ? std::vector<std::string>{} : PrimeTexts(2, static_cast<std::uint64_t>(n + 1));
    }
    // Steps 1 to 5 start the primes at 2, while steps 6 and 7 start them at 3, so at bound 2 step
    // 6 lists only "1".
    return OneAndPrimes(step <= 5 ? 2 : 3, n);
}

class EveryStep : public ::testing::TestWithParam<StepInfo> {};

TEST_P(EveryStep, ListsWhatItsRuleAsksForAtEveryBoundUpTo1500) {
    const StepInfo step = GetParam();
    // Steps 1 and 2 try every divisor through Variant values: quadratic, so
    // they check every bound up to 400 and then a few larger ones.
    const int everyUpTo = step.step <= 2 ? 400 : 1500;
    std::vector<int> bounds;
    // Below -1 the sieve has no array bounds (a tested error).
    for (int n = step.step == 8 ? -1 : -3; n <= everyUpTo; ++n) bounds.push_back(n);
    // Above the dense range, only these spot bounds are added, and each is added just once, since
    // any bound already covered is skipped.
    for (int n : {997, 1000, 1008, 1499, 1500}) {
        if (n > everyUpTo) bounds.push_back(n);
    }
    // ASSERT stops at the first wrong bound, so a failure prints only one listing.
    for (int n : bounds) {
        Form form(std::to_string(n));
        form.workbench->Click(step.command);
        ASSERT_EQ(form.Of(step).items, Expected(step.step, n)) << "bound " << n;
    }
}

// Apart from the step's own panel, no panel gets items or a result write. The time pattern allows
// a negative value and requires exactly two digits after the comma.
TEST_P(EveryStep, WritesOnlyItsOwnPanelAndShowsItsTime) {
    const StepInfo step = GetParam();
    Form form("100");
    form.workbench->Click(step.command);
    for (const StepInfo& other : kSteps) {
        SCOPED_TRACE(other.step);
        RecordingPanel& panel = form.Of(other);
        if (other.step == step.step) {
            EXPECT_FALSE(panel.items.empty());
            EXPECT_TRUE(std::regex_match(panel.resultText, std::regex("Zeitmessung: -?[0-9]+,[0-9]{2} ms")))
                << panel.resultText;
        } else {
            EXPECT_TRUE(panel.items.empty());
            EXPECT_EQ(panel.resultWrites, 0);
        }
    }
}

// A run never clears its list, so the second run appends the same items after the first.
TEST_P(EveryStep, RunningTwiceAppendsASecondListing) {
    const StepInfo step = GetParam();
    Form form("30");
    form.workbench->Click(step.command);
    const std::vector<std::string> once = form.Of(step).items;
    form.workbench->Click(step.command);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(form.Of(step).items, twice);
}

// "12.5" is a TypeMismatch because the separator is a comma, and whole numbers beyond 32 bits
// overflow. After the failed Click, the earlier items, the time and the visibility must all be
// unchanged, so a failure has to come before the run writes anything.
TEST_P(EveryStep, ABadBoundStopsTheRunAndKeepsEveryList) {
    const StepInfo step = GetParam();
    struct Case {
        const char* bound;
        RunErrorCode code;
    };
    const Case cases[] = {
        {"", RunErrorCode::TypeMismatch},        {"abc", RunErrorCode::TypeMismatch},
        {"12ab", RunErrorCode::TypeMismatch},    {"1e3", RunErrorCode::TypeMismatch},
        {"12.5", RunErrorCode::TypeMismatch},    {"2147483648", RunErrorCode::Overflow},
        {"-2147483649", RunErrorCode::Overflow}, {"99999999999999999999999999", RunErrorCode::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        Form form("10");
        form.workbench->Click(step.command);  // something already listed
        const std::vector<std::string> before = form.Of(step).items;
        const std::string resultBefore = form.Of(step).resultText;
        form.Of(step).boundText = c.bound;
        try {
            form.workbench->Click(step.command);
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
        EXPECT_EQ(form.Of(step).items, before);
        EXPECT_EQ(form.Of(step).resultText, resultBefore);
        EXPECT_TRUE(form.Of(step).listVisible);
    }
}

// Names each instance Step1 to Step8 from its parameter rather than from its index.
INSTANTIATE_TEST_SUITE_P(Workbench, EveryStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return "Step" + std::to_string(info.param.step); });

TEST(Workbench, LargeBoundsAgreeWithTheOracle) {
    struct Case {
        int step;
        int bound;
    };
    for (const Case& c : {Case{3, 20'000}, Case{4, 50'000}, Case{5, 1'000'000}, Case{6, 1'000'000},
                          Case{7, 1'000'000}, Case{8, 1'000'000}, Case{8, 10'000'000}}) {
        SCOPED_TRACE(c.step);
        SCOPED_TRACE(c.bound);
        // Indexing by step - 1 relies on kSteps being in step order.
        const StepInfo& step = kSteps[static_cast<std::size_t>(c.step - 1)];
        Form form(std::to_string(c.bound));
        form.workbench->Click(step.command);
        EXPECT_EQ(form.Of(step).items, Expected(c.step, c.bound));
    }
}

// Steps 7 and 8 hide the list, fill it and show it again, which makes exactly two visibility
// changes, with some appends while it is hidden. Steps 1 to 6 never change visibility.
TEST(Workbench, OnlyStepsSevenAndEightHideTheirListWhileFilling) {
    for (const StepInfo& step : kSteps) {
        SCOPED_TRACE(step.step);
        Form form("50");
        form.workbench->Click(step.command);
        const RecordingPanel& panel = form.Of(step);
        const bool hides = step.step >= 7;
        EXPECT_EQ(panel.visibilityChanges, hides ? 2 : 0);
        EXPECT_EQ(panel.appendsWhileHidden > 0, hides);
        EXPECT_TRUE(panel.listVisible);
    }
}

// kSteps[7] is step 8, the sieve. INT32_MAX overflows, and bounds from -2 down have no array
// range; in every case the list is shown again and the items set beforehand are kept.
TEST(Workbench, SieveBoundsItCannotSieveAreTypedErrorsAndTheListIsShownAgain) {
    const StepInfo& sieve = kSteps[7];
    struct Case {
        const char* bound;
        RunErrorCode code;
    };
    for (const Case& c :
         {Case{"2147483647", RunErrorCode::Overflow}, Case{"-2", RunErrorCode::SubscriptOutOfRange},
          Case{"-2147483648", RunErrorCode::SubscriptOutOfRange}}) {
        SCOPED_TRACE(c.bound);
        Form form(c.bound);
        form.Of(sieve).items = {"2", "3"};
        try {
            form.workbench->Click(sieve.command);
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
        EXPECT_TRUE(form.Of(sieve).listVisible);
        EXPECT_EQ(form.Of(sieve).items, (std::vector<std::string>{"2", "3"}));
    }
}

// A window frees the sieve's array after painting the list, so the array must
// arrive only when the run is over: every number listed, the time shown, the
// list visible again. A failed run frees its own array and hands nothing over.
TEST(Workbench, TheSieveHandsItsArrayOverOnceTheRunIsOver) {
    const StepInfo& sieve = kSteps[7];
    for (const char* bound : {"30", "-2"}) {
        SCOPED_TRACE(bound);
        Form form(bound);
        const RecordingPanel& panel = form.Of(sieve);
        struct Handover {
            bool array = false;
            std::size_t items = 0;
            int resultWrites = 0;
            bool listVisible = false;
        };
        std::vector<Handover> handovers;
        // The callback takes ownership of the array and records the panel's state at that moment,
        // which shows that the handover comes after everything else.
        form.workbench->SetSpentSieve([&](std::unique_ptr<Boolean[]> array) {
            handovers.push_back(
                {array != nullptr, panel.items.size(), panel.resultWrites, panel.listVisible});
        });
        // The only failing bound here is "-2", which the previous test shows is a
        // SubscriptOutOfRange.
        const bool fails = bound[0] == '-';
        try {
            form.workbench->Click(sieve.command);
            EXPECT_FALSE(fails);
        } catch (const RunError&) {
            EXPECT_TRUE(fails);
        }
        if (fails) {
            EXPECT_TRUE(handovers.empty());
            continue;
        }
        // There must be exactly one handover, made after all the items for bound 30, the single
        // time write, and the list being shown again.
        ASSERT_EQ(handovers.size(), 1u);
        EXPECT_TRUE(handovers[0].array);
        EXPECT_EQ(handovers[0].items, Expected(8, 30).size());
        EXPECT_EQ(handovers[0].resultWrites, 1);
        EXPECT_TRUE(handovers[0].listVisible);
    }
}

TEST(Workbench, SmallBoundsListWhatTheirStepsAllow) {
    // Bounds 0 and -1 give an empty sieve; 3 must not list 4.
    struct Case {
        int step;
        const char* bound;
        std::vector<std::string> items;
    };
    // " 2,4 " shows that blanks are trimmed and the comma reads as a decimal point, so step 5
    // lists 1 and 2. "-5" lists nothing yet still writes a time.
    const Case cases[] = {
        {8, "-1", {}},
        {8, "0", {}},
        {8, "1", {"2"}},
        {8, "3", {"2", "3"}},
        {8, "4", {"2", "3", "5"}},
        {1, "1", {"1"}},
        {1, "2", {"1", "2"}},
        {6, "2", {"1"}},
        {5, " 2,4 ", {"1", "2"}},
        {2, "-5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " at " + c.bound);
        const StepInfo& step = kSteps[static_cast<std::size_t>(c.step - 1)];
        Form form(c.bound);
        form.workbench->Click(step.command);
        EXPECT_EQ(form.Of(step).items, c.items);
        EXPECT_FALSE(form.Of(step).resultText.empty());
    }
}

// A fake counter at one count per nanosecond, moved on only by reading a bound.
std::int64_t g_fakeNow = 0;
std::int64_t FakeCounter() { return g_fakeNow; }
std::int64_t FakeFrequency() { return 1'000'000'000; }

// Each BoundText call moves the fake clock on by 1 ms, so the time shown tells whether the bound
// was read inside the timed interval. Items and visibility are ignored.
class SlowBoundPanel final : public Panel {
public:
    std::string BoundText() const override {
        g_fakeNow += 1'000'000;  // reading the bound takes 1 ms
        return "100";
    }
    void AppendItem(std::string_view) override {}
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view text) override { result = text; }
    std::string result;
};

TEST(Workbench, TheBoundIsReadInsideTheTimedIntervalExceptByTheSieve) {
    for (const StepInfo& step : kSteps) {
        SCOPED_TRACE(step.step);
        std::array<SlowBoundPanel, 8> panels;
        std::array<Panel*, 8> pointers{};
        for (std::size_t c = 0; c < 8; ++c) pointers[c] = &panels[c];
        // CounterSource swaps in the fake counter at 1e9 counts per second; g_fakeNow is never
        // reset, but only differences between readings matter.
        Workbench workbench(pointers, kGerman, CounterSource{FakeCounter, FakeFrequency});
        workbench.Click(step.command);
        // Steps 1 to 7 read their bound after Start; the sieve before Calibrieren.
        const char* expected = step.step == 8 ? "Zeitmessung: 0,00 ms" : "Zeitmessung: 1,00 ms";
        EXPECT_EQ(panels[static_cast<std::size_t>(step.command - 1)].result, expected);
    }
}

TEST(Workbench, TestFunctions) {
    struct Case {
        std::int32_t n;
        Boolean prime, primeRoot;
    };
    const Case cases[] = {
        {1, True, True},    {2, True, True},    {3, True, True},  {4, False, False},    {9, False, False},
        {25, False, False}, {49, False, False}, {97, True, True}, {1001, False, False},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Workbench::IsPrime(c.n), c.prime);
        EXPECT_EQ(Workbench::IsPrimeRoot(c.n), c.primeRoot);
    }
    // INT32_MAX is 2^31 - 1, which is prime. 46337^2 = 2147117569 still fits in int32, so the
    // trial division has to reach the divisor equal to its square root to reject it.
    EXPECT_EQ(Workbench::IsPrimeRoot(INT32_MAX), True);
    EXPECT_EQ(Workbench::IsPrimeRoot(46'337 * 46'337), False);
}

}  // namespace
}  // namespace zandrel::bench
