// The comparison's own rules (stopping, pairing, checking every run,
// warming up, leaving disturbed runs out, balancing short and long steps),
// and whether its intervals hold across processes: on real steps timed by a
// fake clock, so the times are known.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Compare.h"
#include "engine/Estimate.h"
#include "stats/AcrossProcesses.h"
#include "FakeProcesses.h"

namespace zandrel::engine {
namespace {

using test::FakeProcesses;
using test::Quiet;

TEST(CheckStop, StopsAtAConfirmedPrecisionTheBudgetOrTheMaximum) {
    CompareSettings settings;
    settings.maxSeconds = 10;
    settings.minRounds = 5;
    settings.maxRounds = 50;
    settings.minProcesses = 3;
    struct Case {
        const char* name;
        std::vector<bool> now, before;
        int processes, rounds;
        double seconds;
        bool stop;
        StopRule rule;
        int slowed = 0;  // of the processes
    };
    const Case cases[] = {
        {"precise and confirmed", {true, true}, {true, true}, 4, 20, 1, true, StopRule::Precision},
        {"precise once only", {true, true}, {true, false}, 4, 20, 1, false, StopRule::Precision},
        {"precise, too few processes", {true, true}, {true, true}, 2, 20, 1, false, StopRule::Precision},
        {"precise, too few rounds", {true, true}, {true, true}, 3, 4, 1, false, StopRule::Precision},
        {"one step wide", {true, false}, {true, false}, 4, 20, 1, false, StopRule::Precision},
        {"time budget used up", {true, false}, {true, false}, 4, 20, 10.5, true, StopRule::TimeBudget},
        {"time budget, but the minimum first",
         {true, false},
         {true, false},
         2,
         20,
         99,
         false,
         StopRule::Precision},
        {"maximum rounds", {true, false}, {true, false}, 4, 50, 1, true, StopRule::MaxRounds},
        {"precise, but too few processes that were not slowed",
         {true, true},
         {true, true},
         4,
         20,
         1,
         false,
         StopRule::Precision,
         2},
        {"time budget, slowed processes counted", {true, true}, {true, true}, 4, 20, 10.5, true, StopRule::TimeBudget, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StopCheck check = CheckStop(c.now, c.before, c.processes, c.slowed, c.rounds, c.seconds, settings);
        EXPECT_EQ(check.stop, c.stop);
        if (c.stop) {
            EXPECT_EQ(check.rule, c.rule);
        }
    }
}

CompareSettings Settings(std::uint64_t seed) {
    CompareSettings settings;
    settings.bound = "30";
    settings.seed = seed;
    settings.maxRounds = 400;
    return settings;
}

const bench::NumberFormat kFormat{"."};

// Run to run noise of 1 %, process to process 2 %: the comparison's
// intervals cover the truth as often as 95 % intervals should; stopped as
// soon as they are narrow enough, a little less (those that happen to be
// narrow stop first).
TEST(RunCompare, IntervalsCoverAcrossProcesses) {
    const std::vector<const StepDef*> steps{FindStep("5"), FindStep("8")};
    const double truth[] = {2.0, 3.0};
    auto coverage = [&](int draws, bool fixedProcesses) {
        int covered = 0;
        int intervals = 0;
        for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(draws); ++seed) {
            std::mt19937_64 noise(seed * 7919);
            FakeProcesses source(
                steps, 0.02,
                [&](std::size_t step, int, double factor) {
                    return Quiet(truth[step] * factor *
                                 std::exp(std::normal_distribution<double>(0, 0.01)(noise)));
                },
                seed);
            CompareSettings settings = Settings(seed);
            if (fixedProcesses) {
                settings.minProcesses = settings.maxProcesses = 8;
                settings.minRounds = settings.maxRounds = 24;
            }
            const CompareResult result = RunCompare(source, steps, settings, kFormat);
            for (std::size_t i = 0; i < steps.size(); ++i) {
                const stats::MedianInterval& time = result.steps[i].time;
                EXPECT_TRUE(time.valid);
                ++intervals;
                covered += time.low <= truth[i] && truth[i] <= time.high ? 1 : 0;
            }
        }
        return static_cast<double>(covered) / intervals;
    };
    EXPECT_NEAR(coverage(150, true), 0.95, 0.03);
    EXPECT_GE(coverage(100, false), 0.86);
}

// A burst of disturbed runs (switched out, their wall time tripled, their
// CPU time too high as well for some): counted, left out, the median unmoved.
TEST(RunCompare, DisturbedRunsAreCountedLeftOutAndRunAgain) {
    const std::vector<const StepDef*> steps{FindStep("5")};
    FakeProcesses source(
        steps, 0.0,
        [](std::size_t, int run, double) {
            if (run >= 30 && run < 45) return RunCost{6.0, run % 2 == 0 ? 3.0 : 2.0, 3, 4.0};
            return Quiet(2.0 * (1 + 0.001 * (run % 3)));
        },
        1);
    CompareSettings settings = Settings(3);
    settings.minProcesses = settings.maxProcesses = 1;
    settings.minRounds = settings.maxRounds = 60;
    const CompareResult result = RunCompare(source, steps, settings, kFormat);
    const ComparedStep& s = result.steps[0];
    EXPECT_EQ(s.disturbed, 15u);
    EXPECT_GE(s.leftOut, 7u);  // those whose CPU time was off too
    EXPECT_NEAR(s.time.median, 2.0, 0.01);
}

// The first runs of a process are slow (caches, page faults): warm-up
// waits until they stop falling, so no measured run is one of them.
TEST(RunCompare, WarmUpWaitsForTheSlowFirstRuns) {
    const std::vector<const StepDef*> steps{FindStep("5"), FindStep("6")};
    FakeProcesses source(
        steps, 0.0,
        [](std::size_t, int run, double) {
            const double slow[] = {5.0, 4.0, 3.0, 2.5, 2.2, 1.8, 1.5, 1.2};
            return Quiet(run < 8 ? slow[run] : 1.0);
        },
        1);
    CompareSettings settings = Settings(4);
    settings.minProcesses = settings.maxProcesses = 2;
    settings.minRounds = settings.maxRounds = 10;
    const CompareResult result = RunCompare(source, steps, settings, kFormat);
    for (const ComparedStep& s : result.steps) {
        SCOPED_TRACE(s.step->name);
        EXPECT_GE(s.warmUpRuns, 2u * 8);
        for (const MeasuredRun& run : s.runs) EXPECT_EQ(run.cpuMs, 1.0);
    }
}

// A step of 20 ms beside one of 0.05 ms: the short one runs many times a
// round (its round value their median), and both reach the precision.
TEST(RunCompare, ShortStepsRunMoreOftenAndEveryStepReachesThePrecision) {
    const std::vector<const StepDef*> steps{FindStep("5"), FindStep("8")};
    const double truth[] = {20.0, 0.05};
    std::mt19937_64 noise(11);
    FakeProcesses source(
        steps, 0.003,
        [&](std::size_t step, int, double factor) {
            // Short runs are noisier: 5 % against 0.5 %.
            const double spread = step == 0 ? 0.005 : 0.05;
            return Quiet(truth[step] * factor * std::exp(std::normal_distribution<double>(0, spread)(noise)));
        },
        5);
    const CompareResult result = RunCompare(source, steps, Settings(5), kFormat);
    EXPECT_EQ(result.steps[0].repeats, 1);
    EXPECT_EQ(result.steps[1].repeats, 20);
    EXPECT_TRUE(result.notReached.empty());
    EXPECT_EQ(result.stoppedBy, StopRule::Precision);
}

// Every measured run's listing is checked, and every warm-up run's; a step
// that lists one wrong number is marked, whatever its times.
TEST(RunCompare, AWrongListingIsCaughtByThePerRunCheck) {
    const StepDef& five = *FindStep("5");
    const StepDef& six = *FindStep("6");
    int runs = 0;
    std::vector<Contender> contenders = {
        {&five, [&](Panel& panel) { return five.run(panel, kFormat); }},
        // Step 6's rule, but one run lists 9 among the primes.
        {&six,
         [&](Panel& panel) {
             const Timing t = six.run(panel, kFormat);
             if (++runs == 12) panel.AppendItem("9");
             return t;
         }},
    };
    // A fake clock: a loaded machine must not end a process early (its
    // runs judged slowed) and so skip the run that lists the wrong number.
    const RunTimer timer = [](std::size_t, const std::function<void()>& run) {
        run();
        return Quiet(1.0);
    };
    InProcessSource source(contenders, "100", kFormat, nullptr, timer);
    CompareSettings settings;
    settings.bound = "100";
    settings.minProcesses = settings.maxProcesses = 2;
    settings.minRounds = settings.maxRounds = 6;
    settings.seed = 11;
    const CompareResult result = RunCompare(source, {&five, &six}, settings, kFormat);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.rounds, 6);
    EXPECT_EQ(result.processes, 2);
    EXPECT_TRUE(result.steps[0].verified);
    EXPECT_FALSE(result.steps[1].verified);
    EXPECT_NE(result.steps[1].firstDifference.find("got 9"), std::string::npos)
        << result.steps[1].firstDifference;
    ASSERT_TRUE(result.steps[0].counts.has_value());
    EXPECT_EQ(result.steps[0].counts->candidates, 100u);
}

TEST(RunCompare, TheSeedGivesTheOrderOfEveryRound) {
    const std::vector<const StepDef*> steps{FindStep("5"), FindStep("6"), FindStep("7"), FindStep("8")};
    auto orders = [&](std::uint64_t seed) {
        FakeProcesses source(
            steps, 0.0, [](std::size_t, int, double) { return Quiet(1.0); }, 1);
        CompareSettings settings = Settings(seed);
        settings.minRounds = settings.maxRounds = 8;
        std::vector<std::vector<int>> positions;
        for (const ComparedStep& s : RunCompare(source, steps, settings, kFormat).steps) {
            positions.emplace_back();
            for (const MeasuredRun& run : s.runs) positions.back().push_back(run.position);
        }
        return positions;
    };
    EXPECT_EQ(orders(3), orders(3));
    EXPECT_NE(orders(3), orders(4));
}

// A cancel during the counting runs (step 1's at 300,000 alone would take
// minutes) stops the comparison at once, with nothing counted or measured.
TEST(RunCompare, ACancelStopsTheCountingRunsAtOnce) {
    const std::vector<const StepDef*> steps{FindStep("1"), FindStep("5")};
    FakeProcesses source(
        steps, 0.0, [](std::size_t, int, double) { return Quiet(1.0); }, 1);
    CompareSettings settings = Settings(1);
    settings.bound = "300000";
    CancelToken cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.Cancel();
    });
    const CompareResult result = RunCompare(source, steps, settings, kFormat, {}, &cancel);
    canceller.join();
    EXPECT_EQ(result.stoppedBy, StopRule::Cancelled);
    EXPECT_FALSE(result.steps[0].counts);
    EXPECT_EQ(source.started, 0);
    // A guard against waiting for the whole counting run, no speed goal.
    EXPECT_LT(result.seconds, 30);
}

// The lower bound before starting, from short trials: what counting alone
// costs where a quadratic step meets a large bound (minutes here), and what
// the minimum of processes and rounds costs at the ladder's usual bound
// (62 s were seen against a budget of 5 s), while a small comparison stays
// small. Margins of several times: a machine's speed is not the point.
TEST(EstimateCost, SaysWhatCountingAndTheMinimumTake) {
    struct Case {
        std::vector<const char*> steps;
        const char* bound;
        double countingAtLeast, countingAtMost, minimumAtLeast, minimumAtMost;
    };
    const Case cases[] = {
        {{"1"}, "300000", 5, 1e5, 5, 1e5},
        {{"dialog", "1", "2", "3", "4", "5", "6", "7", "8", "reference"}, "20000", 0.2, 100, 5, 500},
        {{"5", "6"}, "1000", 0, 0.5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        std::vector<const StepDef*> steps;
        for (const char* name : c.steps) steps.push_back(FindStep(name));
        CompareSettings settings;
        settings.bound = c.bound;
        const CostEstimate estimate = EstimateCost(steps, settings, kFormat);
        EXPECT_GE(estimate.countingSeconds, c.countingAtLeast);
        EXPECT_LE(estimate.countingSeconds, c.countingAtMost);
        EXPECT_GE(estimate.minimumSeconds, c.minimumAtLeast);
        EXPECT_LE(estimate.minimumSeconds, c.minimumAtMost);
    }
}

TEST(WarmedUp, WhenRecentRunsStopFallingOrALongRunOrTheCap) {
    struct Case {
        const char* name;
        std::vector<double> times;
        bool warm;
    };
    const Case cases[] = {
        {"none yet", {}, false},
        {"still falling", {5, 4, 3, 2.5, 2.2, 1.8}, false},
        {"steady", {5, 4, 3, 1, 1, 1, 1, 1, 1}, true},
        {"one long run warms itself", {250}, true},
        {"warming took long enough", {90, 80, 70, 60}, true},
        {"fifty runs at most", std::vector<double>(50, 0.001), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WarmedUp(c.times), c.warm);
    }
}

}  // namespace
}  // namespace zandrel::engine
