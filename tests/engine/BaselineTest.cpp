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

// A step's history here: known from `comparisons` earlier ones that moved by tau between them.
stats::BetweenComparisons History(std::size_t comparisons, double tau) {
    stats::BetweenComparisons h;
    h.comparisons = comparisons;
    h.known = comparisons >= stats::kHistoryFrom;
    h.tau2 = tau * tau;
    h.df = static_cast<double>(comparisons) - 1;
    return h;
}

TEST(CompareWithBaseline, JudgesByTheRuleWithTheVarianceBetweenComparisonsAndExcusesNothing) {
    struct Case {
        const char* name;
        double factor;  // now's time over the baseline's
        int processes;
        std::size_t comparisons;
        double tau;
        stats::Decision decision;
        BaselineComparison::Gap gap = BaselineComparison::Gap::None;
    };
    const Case cases[] = {
        {"twice as slow", 2.0, 4, 8, 0.005, stats::Decision::Slower},
        {"7 % slower", 1.07, 4, 8, 0.005, stats::Decision::Slower},
        {"the same", 1.0, 4, 20, 0.005, stats::Decision::NoChange},
        {"too wide a history to say", 1.0, 4, 8, 0.05, stats::Decision::Undecided},
        {"no history yet", 2.0, 4, 3, 0.005, stats::Decision::Undecided, BaselineComparison::Gap::HistoryTooShort},
        {"one process now", 2.0, 1, 8, 0.005, stats::Decision::Undecided, BaselineComparison::Gap::OneProcess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareResult now;
        now.steps = {Ran("5", c.factor, c.processes)};
        // A busy machine slowed throughout: said in warnings, never an excuse.
        now.load.busy = true;
        now.yardstickBestMs = 0.03;
        now.settings.knownYardstickBestMs = 0.02;
        ComputeStatistics(now);
        now.steps[0].history = History(c.comparisons, c.tau);
        Baseline baseline;
        baseline.bound = now.settings.bound;
        baseline.yardstickBestMs = 0.02;
        baseline.steps = {Saved("5", Ran("5", 1.0, 4))};
        const auto comparisons = CompareWithBaseline(now, baseline, stats::DecisionRule{0.03});
        ASSERT_EQ(comparisons.size(), 1u);
        EXPECT_EQ(comparisons[0].decision.decision, c.decision);
        EXPECT_EQ(comparisons[0].gap, c.gap);
        EXPECT_NEAR(comparisons[0].nowMs / comparisons[0].baselineMs, c.factor, 0.01);
    }
}

TEST(CompareWithBaseline, JudgesEachStepInBothThatRanOnceAndNothingAtAnotherBound) {
    CompareResult now;
    ComparedStep eight{FindStep("8")};
    eight.failure = Failure{FailureKind::BoundRefused, "refused"};
    now.steps = {Ran("5", 2.0, 4), Ran("6", 1.0, 4), eight};
    ComputeStatistics(now);
    for (ComparedStep& s : now.steps) s.history = History(8, 0.005);
    Baseline baseline;
    baseline.bound = now.settings.bound;
    baseline.steps = {Saved("8", Ran("8", 1.0, 4)), Saved("5", Ran("5", 1.0, 4)), Saved("6", Ran("6", 1.0, 4)),
                      Saved("5", Ran("5", 9.0, 4))};  // a step named twice is judged once
    const auto comparisons = CompareWithBaseline(now, baseline, stats::DecisionRule{});
    ASSERT_EQ(comparisons.size(), 2u);
    EXPECT_EQ(comparisons[0].step->name, "5");
    EXPECT_EQ(comparisons[0].decision.decision, stats::Decision::Slower);
    EXPECT_EQ(comparisons[1].step->name, "6");
    // At another bound a step does other work: nothing to judge.
    baseline.bound = "20000";
    EXPECT_TRUE(CompareWithBaseline(now, baseline, stats::DecisionRule{}).empty());
}

}  // namespace
}  // namespace zandrel::engine
