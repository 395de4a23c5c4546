// The counted build of every search against closed forms of what it must do,
// computed here from the rules, not from our counting code: a step that leaves
// its divisor loop late or early, or a sieve that loops too far, shows here
// even when its listing and its time look right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/StepTable.h"
#include "zandrel/CountingPanel.h"

namespace zandrel::engine {
namespace {

std::int64_t SmallestFactor(std::int64_t n) {
    for (std::int64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return d;
    }
    return n;
}

bool IsPrime(std::int64_t n) { return n >= 2 && SmallestFactor(n) == n; }

// The divisors 2, 3, ... tried before leaving at the first one, up to `last`.
std::uint64_t Tried(std::int64_t n, std::int64_t last) {
    if (last < 2) return 0;
    const std::int64_t factor = SmallestFactor(n);
    return static_cast<std::uint64_t>(factor <= last ? factor - 1 : last - 1);
}

std::int64_t Root(std::int64_t n) { return std::llround(std::sqrt(static_cast<double>(n - 1))); }

struct Expected {
    std::uint64_t candidates = 0, variantRemainders = 0, int32Remainders = 0, squareRoots = 0;
    std::uint64_t sieveWritten = 0, sieveCrossed = 0;
};

Expected ClosedForm(const std::string& step, std::int64_t n) {
    Expected e;
    if (step == "8") {
        const std::int64_t top = n + 1;
        e.sieveWritten = static_cast<std::uint64_t>(top + 1);
        for (std::int64_t p = 2; p <= top / 2; ++p) {
            if (IsPrime(p)) e.sieveCrossed += static_cast<std::uint64_t>(top / p - 1);
        }
        e.candidates = static_cast<std::uint64_t>(std::max<std::int64_t>(0, top - 1));
        return e;
    }
    const bool odd = step == "dialog" || step == "6" || step == "7";
    for (std::int64_t i = 1; i <= n; i += odd ? 2 : 1) {
        ++e.candidates;
        if (step == "1" || step == "2") {
            e.variantRemainders += static_cast<std::uint64_t>(std::max<std::int64_t>(0, i - 2));
        } else if (step == "3") {
            e.variantRemainders += Tried(i, i - 1);
        } else if (step == "4") {
            e.int32Remainders += Tried(i, i - 1);
        } else {  // the square-root bound: dialog, 5, 6, 7
            const std::uint64_t tried = Tried(i, Root(i));
            e.int32Remainders += tried;
            const bool found = Root(i) >= 2 && SmallestFactor(i) <= Root(i);
            // The dialog takes the root before every divisor and once more to leave.
            e.squareRoots += step == "dialog" ? tried + (found ? 0 : 1) : 1;
        }
    }
    return e;
}

TEST(OperationCounts, EveryStepAgainstItsClosedForm) {
    const bench::NumberFormat format{"."};
    for (const char* step : {"dialog", "1", "2", "3", "4", "5", "6", "7", "8"}) {
        for (std::int64_t n : {-1, 0, 1, 2, 3, 4, 10, 25, 100, 997, 1000, 1008, 2000}) {
            SCOPED_TRACE(std::string("step ") + step + " at " + std::to_string(n));
            const std::optional<OperationCounts> counts =
                FindStep(step)->count(std::to_string(n), format, {});
            const Expected e = ClosedForm(step, n);
            EXPECT_EQ(counts->candidates, e.candidates);
            EXPECT_EQ(counts->variantRemainders, e.variantRemainders);
            EXPECT_EQ(counts->int32Remainders, e.int32Remainders);
            EXPECT_EQ(counts->squareRoots, e.squareRoots);
            EXPECT_EQ(counts->sieveWritten, e.sieveWritten);
            EXPECT_EQ(counts->sieveCrossed, e.sieveCrossed);
        }
    }
}

// A counting run ends at the item where it is asked to stop, in every step:
// nothing in a search swallows the stop, so a cancel acts within an item.
TEST(OperationCounts, ACountingRunStopsAtTheItemItIsAskedTo) {
    const bench::NumberFormat format{"."};
    for (const char* step : {"dialog", "1", "2", "3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE(step);
        int asked = 0;
        EXPECT_THROW(FindStep(step)->count("10000", format, [&asked] { return ++asked == 100; }),
                     SearchStopped);
        EXPECT_EQ(asked, 100);
    }
}

TEST(OperationCounts, ListAppendsAreTheItemsListed) {
    const bench::NumberFormat format{"."};
    // 168 primes below 1000; steps 1 to 5 also list 1 and the dialog, 6 and 7 list 1 but not 2.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"dialog", 168}, {"1", 169}, {"5", 169}, {"6", 168}, {"8", 168}};
    for (const auto& [step, items] : cases) {
        SCOPED_TRACE(step);
        EXPECT_EQ(FindStep(step)->count("1000", format, {}).listAppends, items);
    }
    EXPECT_FALSE(FindStep("reference")->count);  // no counted build
}

}  // namespace
}  // namespace zandrel::engine
