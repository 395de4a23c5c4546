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

TEST(CompareWithBaseline, JudgesTheStepsInBothThatRan) {
    CompareResult now;
    ComparedStep five{FindStep("5")};
    five.clockMs = {2.0, 2.1, 2.0, 2.2, 2.1, 2.0, 2.1, 2.0};
    ComparedStep six{FindStep("6")};
    six.clockMs = five.clockMs;
    ComparedStep eight{FindStep("8")};
    eight.failure = Failure{FailureKind::BoundRefused, "refused"};
    now.steps = {five, six, eight};
    Baseline baseline;
    baseline.steps = {{"8", {1.0, 1.0}}, {"5", {1.0, 1.05, 1.0, 1.1, 1.0, 1.05, 1.0, 1.0}}};
    const auto comparisons = CompareWithBaseline(now, baseline, 0.05);
    ASSERT_EQ(comparisons.size(), 1u);
    EXPECT_EQ(comparisons[0].step->name, "5");
    EXPECT_EQ(comparisons[0].judgement.verdict, stats::Verdict::Slower);
}

}  // namespace
}  // namespace zandrel::engine
