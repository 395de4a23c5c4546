// The sweep's bounds, and what it keeps when a step fails part of the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/RunError.h"
#include "engine/Sweep.h"

namespace zandrel::engine {
namespace {

TEST(GeometricBounds, SpacedEvenlyInLogAndEndingAtTo) {
    EXPECT_EQ(GeometricBounds(1000, 10'000'000, 5),
              (std::vector<long long>{1000, 10000, 100000, 1000000, 10000000}));
    EXPECT_EQ(GeometricBounds(1, 4, 8), (std::vector<long long>{1, 2, 3, 4}));  // duplicates dropped
    EXPECT_EQ(GeometricBounds(7, 7, 3), (std::vector<long long>{7}));
}

// A step that runs out of memory above a bound, as the sieve does when its
// array no longer fits.
StepDef FailingAbove(long long limit) {
    StepDef step = *FindStep("8");
    step.name = "fails";
    step.run = [limit](Panel& panel, const bench::NumberFormat& format) {
        if (std::stoll(panel.BoundText()) > limit) throw bench::RunError(bench::RunErrorCode::OutOfMemory);
        return FindStep("8")->run(panel, format);
    };
    return step;
}

TEST(RunSweep, AStepThatFailsKeepsItsPointsAndTheOthersGoOn) {
    const StepDef failing = FailingAbove(100);
    SweepSettings settings;
    settings.from = 10;
    settings.to = 10'000;
    settings.points = 4;  // 10, 100, 1000, 10000
    settings.repeat = 1;
    const SweepResult sweep =
        RunSweep({{&failing, false}, {FindStep("5"), false}}, settings, bench::NumberFormat{"."});

    std::vector<std::string> rows;
    for (const SweepPoint& p : sweep.points) {
        rows.push_back(p.record.step->name + "@" + std::to_string(p.bound) + (p.record.failure ? "!" : ""));
    }
    // The failing step stops at its first failure; step 5 runs at every bound.
    EXPECT_EQ(rows, (std::vector<std::string>{"fails@10", "5@10", "fails@100", "5@100", "fails@1000!",
                                              "5@1000", "5@10000"}));
    ASSERT_TRUE(sweep.WorstFailure().has_value());
    EXPECT_EQ(sweep.WorstFailure()->kind, FailureKind::OutOfMemory);
    // Both steps still get their growth from the points they have.
    ASSERT_EQ(sweep.growth.size(), 2u);
    EXPECT_EQ(sweep.growth[0].fit.points, 2u);
    EXPECT_EQ(sweep.growth[1].fit.points, 4u);
}

}  // namespace
}  // namespace zandrel::engine
