// The machine's rules: when a run counts as slowed, and when it is off in its own time.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/MachineWatch.h"

namespace zandrel::engine {
namespace {

// A machine whose yardstick reads the given values in turn.
struct FakeMachine {
    // The values handed out as the yardstick's readings, in ms.
    std::vector<double> readings;
    std::size_t next = 0;
    // Wraps round with the modulo, so more calls than readings start again from the first value.
    double operator()() { return readings[next++ % readings.size()]; }
};

// Readings of 1 ms put the line near 1.3 ms: 1.31 is slowed and 1.29 is not. A known best of 0
// means none, so nothing is slowed. Of eleven readings, a lone 0.1 does not become the best: with
// 1.2 around the run, a best of 0.1 would have judged it slowed.
TEST(MachineWatch, ASlowedRunIsJudgedAgainstTheLowerOfThisProcessesBestAndTheEarlierOnes) {
    struct Case {
        const char* name;
        std::vector<double> readings;  // this process's, ms
        double knownBest;              // earlier processes', ms
        double around;                 // the yardstick around the run, ms
        bool slowed;
    };
    const Case cases[] = {
        {"no best known yet: nothing is slowed", {1, 1, 1}, 0, 10, false},
        {"fewer than ten readings: the earlier best judges", {5, 5, 5}, 1, 1.4, true},
        {"ten readings: their tenth percentile", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 1.31, true},
        {"within the slowed factor", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 1.29, false},
        {"a lower earlier best wins", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 1, 1.5, true},
        {"one lucky reading does not set the best", {0.1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 1.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineWatch watch(FakeMachine{c.readings});
        // The earlier processes' best is known before any reading is taken.
        watch.KnowBest(c.knownBest);
        // One Read per reading, so each value is used exactly once.
        for (std::size_t i = 0; i < c.readings.size(); ++i) watch.Read();
        EXPECT_EQ(watch.Slowed(c.around), c.slowed);
    }
}

// The time between readings is summed over Ran calls: 1.5 ms is not yet enough, and 1.5 + 0.5 = 2
// ms makes a reading due again.
TEST(MachineWatch, AFreshReadingIsDueFirstAndAfterTwoMillisecondsOfRuns) {
    MachineWatch watch(FakeMachine{{1}});
    EXPECT_TRUE(watch.ReadingDue());
    watch.Read();
    watch.Ran(1.5);
    EXPECT_FALSE(watch.ReadingDue());
    watch.Ran(0.5);
    EXPECT_TRUE(watch.ReadingDue());
}

TEST(OffInItsOwnTime, SlowerThanTheOthersByTheirSpreadOrTwentyPercentWhenFew) {
    // Median 10, with a spread of a few tenths either side.
    const std::vector<double> steady = {10, 10.1, 9.9, 10, 10.2, 9.8, 10};
    struct Case {
        const char* name;
        double time;
        std::vector<double> others;
        bool off;
    };
    // With three others the line is 20 % over their median of 10, that is 12: 12.1 is off and 11.9
    // is not. Identical others give a spread of 0, raised to 0.5 %, so 10.1 is not off.
    const Case cases[] = {
        {"nothing to judge by", 100, {}, false},
        {"few others: 20 % over their median", 12.1, {10, 10, 10}, true},
        {"few others: within 20 %", 11.9, {10, 10, 10}, false},
        {"far above a steady spread", 11, steady, true},
        {"within the spread", 10.2, steady, false},
        {"faster is never off", 5, steady, false},
        {"identical others: a spread of 0.5 % at least", 10.1, {10, 10, 10, 10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OffInItsOwnTime(c.time, c.others), c.off);
    }
}

}  // namespace
}  // namespace zandrel::engine
