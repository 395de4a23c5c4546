/*
 * Checks the checking of prime listings. ExpectedListing yields each step's expected numbers one
 * by one, compared here with the Oracle helpers over edge bounds. VerifyPanel takes a step's
 * listing item by item through AppendItem; after Finish it reports the item count and the first
 * difference from the expected listing. SelectSteps turns the names a user gives into an ordered
 * list of steps. A real run of every step at 2000 must pass through VerifyPanel without a
 * difference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Oracle.h"
#include "engine/Measure.h"
#include "engine/StepTable.h"
#include "engine/Verify.h"

namespace zandrel::engine {
namespace {

// Next returns an empty optional at the end; each number is turned into decimal text so that it
// compares with the oracle's strings.
std::vector<std::string> Expected(const char* step, std::int64_t bound) {
    ExpectedListing listing(*FindStep(step), bound);
    std::vector<std::string> texts;
    while (const auto n = listing.Next()) texts.push_back(std::to_string(*n));
    return texts;
}

TEST(ExpectedListing, EachStepsRuleAgainstTheOracle) {
    using test::OneAndPrimes;
    using test::PrimeTexts;
    // Negative bounds, 0, 1 and the smallest primes test the edges, besides two larger bounds.
    for (std::int64_t n : {-5, 0, 1, 2, 3, 4, 1000, 1008}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Expected("dialog", n), OneAndPrimes(3, n));
        EXPECT_EQ(Expected("1", n), OneAndPrimes(2, n));
        EXPECT_EQ(Expected("5", n), OneAndPrimes(2, n));
        EXPECT_EQ(Expected("6", n), OneAndPrimes(3, n));
        EXPECT_EQ(Expected("7", n), OneAndPrimes(3, n));
        // Step 8 lists primes up to n + 1, so it is empty only when n + 1 < 2; the reference lists
        // primes up to n without the 1.
        EXPECT_EQ(Expected("8", n), n + 1 >= 2 ? PrimeTexts(2, n + 1) : std::vector<std::string>{});
        EXPECT_EQ(Expected("reference", n), n >= 2 ? PrimeTexts(2, n) : std::vector<std::string>{});
    }
}

struct Listing {
    const char* name;
    std::vector<std::string> items;
    bool matches;
    // A zero-based item index: in "a composite" the 9 is item 4.
    std::uint64_t at;  // first difference
};

// An extra item is reported at the index just past the expected listing (5). An empty listing
// differs at 0. "05" differs at 2 because items are compared as text, not as numbers.
TEST(VerifyPanel, CatchesWrongListings) {
    // The rule of step 6 at bound 12: 1 3 5 7 11.
    const Listing listings[] = {
        {"right", {"1", "3", "5", "7", "11"}, true, 0},
        {"a composite", {"1", "3", "5", "7", "9", "11"}, false, 4},
        {"missing the last", {"1", "3", "5", "7"}, false, 4},
        {"one too many", {"1", "3", "5", "7", "11", "13"}, false, 5},
        {"an even prime", {"1", "2", "3", "5", "7", "11"}, false, 1},
        {"leading zero", {"1", "3", "05", "7", "11"}, false, 2},
        {"empty", {}, false, 0},
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.name);
        VerifyPanel panel("12", *FindStep("6"), 12);
        for (const std::string& item : l.items) panel.AppendItem(item);
        panel.Finish();
        // The count includes wrong items as well as right ones.
        EXPECT_EQ(panel.Items(), l.items.size());
        EXPECT_EQ(!panel.FirstDifference().has_value(), l.matches);
        if (panel.FirstDifference()) {
            EXPECT_EQ(panel.FirstDifference()->item, l.at);
        }
    }
}

// A repeated name is kept once, in the order first given. "all" adds the remaining steps in table
// order after or around those named, and only the steps it added carry fromAll.
TEST(SelectSteps, EachStepOnceAndNamingItExemptsItFromAll) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> steps;
        std::vector<std::string> fromAll;
    };
    const Case cases[] = {
        {{"5", "dialog", "5"}, {"5", "dialog"}, {}},
        {{"8", "all"},
         {"8", "dialog", "1", "2", "3", "4", "5", "6", "7", "reference"},
         {"dialog", "1", "2", "3", "4", "5", "6", "7", "reference"}},
        {{"all", "3"},
         {"dialog", "1", "2", "3", "4", "5", "6", "7", "8", "reference"},
         {"dialog", "1", "2", "4", "5", "6", "7", "8", "reference"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> steps;
        std::vector<std::string> fromAll;
        for (const Selected& s : SelectSteps(c.names)) {
            steps.push_back(s.step->name);
            if (s.fromAll) fromAll.push_back(s.step->name);
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(fromAll, c.fromAll);
    }
}

TEST(VerifyPanel, ARealRunOfEveryStepMatches) {
    const bench::NumberFormat format;
    for (const StepDef& step : AllSteps()) {
        SCOPED_TRACE(step.name);
        // 2000 is both the bound text and the number; a full listing at that bound has more than
        // 300 items.
        VerifyPanel panel("2000", step, 2000);
        step.run(panel, format);
        panel.Finish();
        EXPECT_FALSE(panel.FirstDifference().has_value());
        EXPECT_GT(panel.Items(), 300u);
    }
}

}  // namespace
}  // namespace zandrel::engine
