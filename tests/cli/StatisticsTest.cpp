/*
 * Checks the statistics helpers against inputs whose answers are known by construction: fixed
 * samples for Summarise, exact or slightly noisy power laws for FitGrowth, a power law plus a
 * constant for FitCost, and endpoints for GeometricBounds. Each fit test builds the bounds and
 * times in a loop and compares the fitted terms and r² with the ones used to make them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Statistics.h"

namespace zandrel::cli {
namespace {

TEST(Summarise, KnownSamples) {
    struct Case {
        std::vector<double> samples;
        Summary expected;
    };
    // Fields run count, min, median, mean, max, spread; the expected spreads equal (max − min) /
    // median, e.g. (4 − 1) / 2.5 = 1.2 and (13 − 10) / 10 = 0.3.
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{5}, {1, 5, 5, 5, 5, 0}},
        {{3, 1, 2}, {3, 1, 2, 2, 3, 1.0}},
        {{4, 1, 3, 2}, {4, 1, 2.5, 2.5, 4, 1.2}},
        {{10, 10, 10, 13}, {4, 10, 10, 10.75, 13, 0.3}},
        {{0, 0, 0}, {3, 0, 0, 0, 0, 0}},  // no spread from a zero median
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples.size());
        const Summary s = Summarise(c.samples);
        EXPECT_EQ(s.count, c.expected.count);
        EXPECT_DOUBLE_EQ(s.min, c.expected.min);
        EXPECT_DOUBLE_EQ(s.median, c.expected.median);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        EXPECT_DOUBLE_EQ(s.max, c.expected.max);
        EXPECT_DOUBLE_EQ(s.spread, c.expected.spread);
    }
}

TEST(FitGrowth, RecoversKnownExponents) {
    for (double exponent : {1.0, 1.5, 2.0, 0.5}) {
        SCOPED_TRACE(exponent);
        std::vector<double> bounds;
        std::vector<double> times;
        // Eight bounds from 1e3, each 3.7 times the last; times exactly proportional to n^exponent
        // lie on a straight log–log line, so the fit must match to 1e-9.
        for (double n = 1e3; n <= 1e7; n *= 3.7) {
            bounds.push_back(n);
            times.push_back(0.002 * std::pow(n, exponent));
        }
        const auto fit = FitGrowth(bounds, times);
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->exponent, exponent, 1e-9);
        EXPECT_NEAR(fit->rSquared, 1.0, 1e-9);
    }
}

TEST(FitGrowth, NoisyDataFitsNearTheTrueExponentWithRSquaredBelowOne) {
    const std::vector<double> bounds{1e3, 1e4, 1e5, 1e6};
    const std::vector<double> times{1.1, 9.0, 110, 950};  // about n^1 with +-10 %
    const auto fit = FitGrowth(bounds, times);
    ASSERT_TRUE(fit);
    // Time over bound runs 1.1e-3, 9e-4, 1.1e-3, 9.5e-4, so the slope lands just under one.
    EXPECT_NEAR(fit->exponent, 0.96, 0.05);
    EXPECT_LT(fit->rSquared, 1.0);
    EXPECT_GT(fit->rSquared, 0.99);
}

// A run with a fixed cost: time = 5 ms + 2 ns per operation, the operations
// growing as n^1.5. The power law bends its exponent to the constant and
// mispredicts far out; the model with a constant does not.
TEST(FitCost, RecoversAConstantTermThePowerLawCannot) {
    std::vector<double> bounds, operations, times;
    // Seven bounds up to 7.29e5: at 1e3 the constant of 5 dwarfs the 0.063 from operations, which
    // flattens the low end of the log–log line.
    for (double n = 1e3; n <= 1e6; n *= 3) {
        bounds.push_back(n);
        operations.push_back(std::pow(n, 1.5));
        times.push_back(5.0 + 2e-6 * std::pow(n, 1.5));
    }
    const auto cost = FitCost(operations, times);
    ASSERT_TRUE(cost);
    EXPECT_NEAR(cost->constant, 5.0, 1e-6);
    EXPECT_NEAR(cost->perOperation, 2e-6, 1e-12);
    EXPECT_NEAR(cost->rSquared, 1.0, 1e-12);

    const auto power = FitGrowth(bounds, times);
    ASSERT_TRUE(power);
    EXPECT_LT(power->exponent, 1.4);  // biased by the constant
    const double far = 1e7;
    const double truth = 5.0 + 2e-6 * std::pow(far, 1.5);
    EXPECT_NEAR(cost->Predict(std::pow(far, 1.5)), truth, truth * 1e-9);
    EXPECT_GT(std::abs(power->Predict(far) - truth) / truth, 0.05);
    // Two points with the same operation count cannot separate the constant from the cost per
    // operation.
    EXPECT_FALSE(FitCost({1, 1}, {2, 3}));
}

TEST(FitGrowth, SkipsPointsALogCannotTakeAndNeedsTwoBounds) {
    EXPECT_FALSE(FitGrowth({1e3}, {1.0}));
    EXPECT_FALSE(FitGrowth({1e3, 1e3}, {1.0, 2.0}));
    EXPECT_FALSE(FitGrowth({1e3, 1e4}, {0.0, 2.0}));
    // The negative time is skipped, leaving (1e3, 1) and (1e4, 100): a hundredfold over a tenfold
    // bound is exponent 2.
    const auto fit = FitGrowth({1e2, 1e3, 1e4}, {-1.0, 1.0, 100.0});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->points, 2u);
    EXPECT_NEAR(fit->exponent, 2.0, 1e-12);
}

TEST(GeometricBounds, SpacedEvenlyInLogAndEndingAtTo) {
    EXPECT_EQ(GeometricBounds(1000, 10'000'000, 5),
              (std::vector<long long>{1000, 10000, 100000, 1000000, 10000000}));
    // At small ranges the rounded steps repeat, and each repeat is kept once.
    EXPECT_EQ(GeometricBounds(1, 4, 8), (std::vector<long long>{1, 2, 3, 4}));  // duplicates dropped
    EXPECT_EQ(GeometricBounds(7, 7, 3), (std::vector<long long>{7}));
}

}  // namespace
}  // namespace zandrel::cli
