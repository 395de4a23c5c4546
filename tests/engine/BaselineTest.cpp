// What a comparison says against an earlier result.
#include <gtest/gtest.h>

#include <string>

#include "engine/Baseline.h"

namespace zandrel::engine {
namespace {

TEST(ContextDifferences, NamesWhatChanged) {
    Baseline baseline;
    baseline.bound = "1000";
    baseline.context.cpu = "CPU A";
    baseline.context.compiler = "GCC 12";
    baseline.context.buildType = "RelWithDebInfo";
    MachineContext now = baseline.context;
    EXPECT_TRUE(ContextDifferences(baseline, now, "1000").empty());
    now.cpu = "CPU B";
    now.buildType = "Debug";
    const auto lines = ContextDifferences(baseline, now, "20000");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("CPU model"), std::string::npos);
    EXPECT_NE(lines[1].find("build type"), std::string::npos);
    EXPECT_NE(lines[2].find("bound"), std::string::npos);
}

// Runs of a step in `processes` processes of `rounds` rounds, all `ms` long
// but for a little noise.
ComparedStep Ran(const char* name, double ms, int processes, int disturbed = 0) {
    ComparedStep step{FindStep(name)};
    int round = 0;
    for (int p = 0; p < processes; ++p) {
        for (int r = 0; r < 6; ++r, ++round) {
            MeasuredRun run{p, round, 0, ms, ms * (1 + 0.001 * ((p + r) % 4))};
            run.disturbed = disturbed-- > 0;
            step.runs.push_back(run);
        }
    }
    return step;
}

BaselineStep Saved(const char* name, const ComparedStep& then) {
    return {name, Measure::Cpu, TimingsOf(then, Measure::Cpu), 0};
}

TEST(CompareWithBaseline, JudgesTheStepsInBothThatRanAndSaysWhenItWasDisturbed) {
    CompareResult now;
    ComparedStep eight{FindStep("8")};
    eight.failure = Failure{FailureKind::BoundRefused, "refused"};
    now.steps = {Ran("5", 2.0, 4), Ran("6", 1.07, 4, 12), eight};
    ComputeStatistics(now);
    Baseline baseline;
    baseline.bound = now.settings.bound;
    baseline.steps = {Saved("8", Ran("8", 1.0, 4)), Saved("5", Ran("5", 1.0, 4)),
                      Saved("6", Ran("6", 1.0, 4)),
                      Saved("5", Ran("5", 9.0, 4))};  // a step named twice is judged once
    const auto comparisons = CompareWithBaseline(now, baseline, 0.05);
    ASSERT_EQ(comparisons.size(), 2u);
    EXPECT_EQ(comparisons[0].step->name, "5");
    EXPECT_EQ(comparisons[0].judgement.verdict, stats::Verdict::Slower);
    EXPECT_EQ(comparisons[0].judgement.test, stats::Test::AcrossProcesses);
    EXPECT_FALSE(comparisons[0].disturbed);
    // 7 % slower, but half its runs were disturbed: that may be the machine.
    EXPECT_EQ(comparisons[1].step->name, "6");
    EXPECT_EQ(comparisons[1].judgement.verdict, stats::Verdict::Slower);
    EXPECT_TRUE(comparisons[1].disturbed);
    // At another bound a step does other work: nothing to judge.
    baseline.bound = "20000";
    EXPECT_TRUE(CompareWithBaseline(now, baseline, 0.05).empty());
}

// A machine slowed throughout (the yardstick's best against the baseline's)
// explains a slowdown up to its own size and the threshold's margin, and no
// more. The user's cache (the known best) never turns a verdict, and a
// yardstick too far from today's to be believed explains nothing.
TEST(CompareWithBaseline, AMachineSlowedThroughoutExplainsASlowdownOfItsSize) {
    struct Case {
        const char* name;
        double nowYardstick, baselineYardstick, knownBest, slower;
        bool disturbed;
    };
    const Case cases[] = {
        {"no yardsticks", 0, 0, 0, 1.3, false},
        {"the same machine", 0.020, 0.020, 0.020, 1.3, false},
        {"1.5 times slower than the baseline's machine", 0.030, 0.020, 0, 1.3, true},
        {"1.5 times slower than its known best alone", 0.030, 0, 0.020, 1.3, false},
        {"a known best edited 10 times too small", 0.030, 0.030, 0.003, 1.3, false},
        {"a baseline's yardstick edited 10 times too small", 0.030, 0.003, 0, 1.3, false},
        {"a baseline's yardstick of 1e-300", 0.030, 1e-300, 0, 1.3, false},
        {"slower than the machine explains", 0.030, 0.020, 0, 2.0, false},
        {"a little slower, within a quiet machine's spread", 0.021, 0.020, 0, 1.3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareResult now;
        now.steps = {Ran("5", c.slower, 4)};
        now.yardstickBestMs = c.nowYardstick;
        now.settings.knownYardstickBestMs = c.knownBest;
        ComputeStatistics(now);
        Baseline baseline;
        baseline.bound = now.settings.bound;
        baseline.steps = {Saved("5", Ran("5", 1.0, 4))};
        baseline.yardstickBestMs = c.baselineYardstick;
        const auto comparisons = CompareWithBaseline(now, baseline, 0.05);
        ASSERT_EQ(comparisons.size(), 1u);
        EXPECT_EQ(comparisons[0].judgement.verdict, stats::Verdict::Slower);
        EXPECT_EQ(comparisons[0].disturbed, c.disturbed);
    }
}

}  // namespace
}  // namespace zandrel::engine
