// The comparison's own rules: stopping, pairing, checking every run.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/Compare.h"

namespace zandrel::engine {
namespace {

TEST(CheckStop, StopsAtPrecisionTimeBudgetOrMaxRoundsButNeverBeforeTheMinimum) {
    CompareSettings settings;
    settings.precision = 1.0;
    settings.maxSeconds = 10;
    settings.minRounds = 5;
    settings.maxRounds = 50;
    const std::vector<double> tight(20, 1.0);  // every sample 1.0: CI of width 0
    std::vector<double> wide;
    for (int i = 0; i < 20; ++i) wide.push_back(1.0 + (i % 2) * 0.5);
    struct Case {
        const char* name;
        std::vector<std::vector<double>> samples;
        int rounds;
        double seconds;
        bool stop;
        StopRule rule;
        std::vector<std::size_t> notReached;
    };
    const Case cases[] = {
        {"precise but too few rounds", {std::vector<double>(4, 1.0)}, 4, 0, false, StopRule::Precision, {0}},
        {"every step precise", {tight, tight}, 20, 1, true, StopRule::Precision, {}},
        {"one step wide", {tight, wide}, 20, 1, false, StopRule::Precision, {1}},
        {"time budget used up", {tight, wide}, 20, 10.5, true, StopRule::TimeBudget, {1}},
        {"maximum rounds", {tight, wide}, 50, 1, true, StopRule::MaxRounds, {1}},
        {"time budget, but the minimum first",
         {std::vector<double>(3, 1.0)},
         3,
         99,
         false,
         StopRule::Precision,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StopCheck check = CheckStop(c.samples, c.rounds, c.seconds, settings);
        EXPECT_EQ(check.stop, c.stop);
        if (c.stop) {
            EXPECT_EQ(check.rule, c.rule);
        }
        EXPECT_EQ(check.notReached, c.notReached);
    }
}

// Every measured run's listing is checked; a step that lists one wrong
// number is marked, whatever its times.
TEST(RunCompare, AWrongListingIsCaughtByThePerRunCheck) {
    const bench::NumberFormat format{"."};
    const StepDef& five = *FindStep("5");
    const StepDef& six = *FindStep("6");
    int runs = 0;
    const std::vector<Contender> contenders = {
        {&five, [&](Panel& panel) { return five.run(panel, format); }},
        // Step 6's rule, but the third measured run lists 9 among the primes.
        {&six,
         [&](Panel& panel) {
             const Timing t = six.run(panel, format);
             if (++runs == 4) panel.AppendItem("9");
             return t;
         }},
    };
    CompareSettings settings;
    settings.bound = "100";
    settings.minRounds = 6;
    settings.maxRounds = 6;
    settings.seed = 11;
    const CompareResult result = RunCompare(contenders, settings, format);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.rounds, 6);
    EXPECT_TRUE(result.steps[0].verified);
    EXPECT_FALSE(result.steps[1].verified);
    EXPECT_NE(result.steps[1].firstDifference.find("got 9"), std::string::npos)
        << result.steps[1].firstDifference;
    EXPECT_EQ(result.steps[0].clockMs.size(), 6u);
    ASSERT_TRUE(result.steps[0].counts.has_value());
    EXPECT_EQ(result.steps[0].counts->candidates, 100u);
}

TEST(RunCompare, TheSeedGivesTheOrderOfEveryRound) {
    const bench::NumberFormat format{"."};
    const std::vector<Contender> contenders =
        ContendersFor({FindStep("5"), FindStep("6"), FindStep("7"), FindStep("8")}, format);
    CompareSettings settings;
    settings.bound = "50";
    settings.minRounds = settings.maxRounds = 8;
    auto orders = [&](std::uint64_t seed) {
        settings.seed = seed;
        std::vector<std::vector<int>> positions;
        for (const ComparedStep& s : RunCompare(contenders, settings, format).steps)
            positions.push_back(s.position);
        return positions;
    };
    EXPECT_EQ(orders(3), orders(3));
    EXPECT_NE(orders(3), orders(4));
}

}  // namespace
}  // namespace zandrel::engine
