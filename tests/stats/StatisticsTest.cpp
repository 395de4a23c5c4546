#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "stats/AcrossProcesses.h"
#include "stats/LeastSquares.h"
#include "stats/MedianInterval.h"
#include "stats/Outliers.h"
#include "stats/Summary.h"

namespace zandrel::stats {
namespace {

TEST(Summarise, KnownSamples) {
    struct Case {
        std::vector<double> samples;
        Summary expected;
    };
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
    EXPECT_NEAR(fit->exponent, 0.96, 0.05);
    EXPECT_LT(fit->rSquared, 1.0);
    EXPECT_GT(fit->rSquared, 0.99);
}

// A run with a fixed cost: time = 5 ms + 2 ns per operation, the operations
// growing as n^1.5. The power law bends its exponent to the constant and
// mispredicts far out; the model with a constant does not.
TEST(FitCost, RecoversAConstantTermThePowerLawCannot) {
    std::vector<double> bounds, operations, times;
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
    EXPECT_FALSE(FitCost({1, 1}, {2, 3}));
}

TEST(FitGrowth, SkipsPointsALogCannotTakeAndNeedsTwoBounds) {
    EXPECT_FALSE(FitGrowth({1e3}, {1.0}));
    EXPECT_FALSE(FitGrowth({1e3, 1e3}, {1.0, 2.0}));
    EXPECT_FALSE(FitGrowth({1e3, 1e4}, {0.0, 2.0}));
    const auto fit = FitGrowth({1e2, 1e3, 1e4}, {-1.0, 1.0, 100.0});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->points, 2u);
    EXPECT_NEAR(fit->exponent, 2.0, 1e-12);
}

TEST(MedianWithInterval, OrderStatisticRanksOfTheTextbook) {
    struct Case {
        std::size_t n;
        bool valid;
        std::size_t lowRank, highRank;  // 1-based ranks of the 95 % interval
    };
    // Ranks from the binomial(n, 1/2) table of distribution-free median intervals.
    const Case cases[] = {{5, false, 0, 0},  {6, true, 1, 6},    {10, true, 2, 9},
                          {20, true, 6, 15}, {30, true, 10, 21}, {100, true, 40, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> samples;
        for (std::size_t i = c.n; i >= 1; --i) samples.push_back(static_cast<double>(i));  // x(k) = k
        const MedianInterval m = MedianWithInterval(samples);
        EXPECT_EQ(m.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(m.low, static_cast<double>(c.lowRank));
            EXPECT_EQ(m.high, static_cast<double>(c.highRank));
        }
    }
}

TEST(MedianWithInterval, CoversTheTrueMedianAbout95PercentOfTheTime) {
    struct Case {
        const char* name;
        std::size_t n;
        std::function<double(std::mt19937_64&)> draw;
        double trueMedian;
    };
    const Case cases[] = {
        {"normal, 10", 10, [](std::mt19937_64& g) { return std::normal_distribution<double>(5, 1)(g); }, 5.0},
        {"normal, 40", 40, [](std::mt19937_64& g) { return std::normal_distribution<double>(5, 1)(g); }, 5.0},
        // Timings are skewed: a lognormal with median e^0 = 1.
        {"lognormal, 25", 25,
         [](std::mt19937_64& g) { return std::lognormal_distribution<double>(0, 0.5)(g); }, 1.0},
        {"exponential, 60", 60,
         [](std::mt19937_64& g) { return std::exponential_distribution<double>(1)(g); }, std::log(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(2026);
        constexpr int kDraws = 4000;
        int covered = 0;
        for (int d = 0; d < kDraws; ++d) {
            std::vector<double> samples;
            for (std::size_t i = 0; i < c.n; ++i) samples.push_back(c.draw(random));
            const MedianInterval m = MedianWithInterval(samples);
            ASSERT_TRUE(m.valid);
            covered += m.low <= c.trueMedian && c.trueMedian <= m.high ? 1 : 0;
        }
        const double coverage = static_cast<double>(covered) / kDraws;
        // At least 95 % by construction; the discrete ranks add up to a few percent.
        EXPECT_GE(coverage, 0.94);
        EXPECT_LE(coverage, 0.995);
    }
}

TEST(OutlierFlags, ModifiedZScoreAbove3Point5) {
    struct Case {
        const char* name;
        std::vector<double> samples;
        std::vector<bool> flags;
    };
    const Case cases[] = {
        {"quiet", {10, 10.1, 9.9, 10.05, 9.95}, {false, false, false, false, false}},
        {"one interruption", {10, 10.1, 9.9, 10.05, 9.95, 30}, {false, false, false, false, false, true}},
        {"both sides", {1, 10, 10.1, 9.9, 10.05, 9.95, 19}, {true, false, false, false, false, false, true}},
        {"MAD of zero", {5, 5, 5, 5, 9}, {false, false, false, false, true}},
        {"all equal", {5, 5, 5}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutlierFlags(c.samples), c.flags);
    }
}

// A machine that slows down steadily over the measurement: 1 + t.
TEST(PairedSpeedup, ADriftCancelsOutOfPairsButBiasesSequentialRuns) {
    constexpr double kTrueSpeedup = 4.0;  // step B runs 4 times faster than A
    constexpr int kRounds = 40;
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(1.0, 0.01);
    auto slowdown = [](double t) { return 1.0 + t; };  // t from 0 to 1

    // Interleaved: A and B of a round run at nearly the same moment.
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
        const double t = static_cast<double>(r) / kRounds;
        a.push_back(100 * slowdown(t) * noise(random));
        b.push_back(100 / kTrueSpeedup * slowdown(t + 0.5 / kRounds) * noise(random));
    }
    const MedianInterval paired = PairedSpeedup(a, b);
    ASSERT_TRUE(paired.valid);
    EXPECT_LE(paired.low, kTrueSpeedup * 1.02);
    EXPECT_GE(paired.high, kTrueSpeedup * 0.98);
    EXPECT_NEAR(paired.median, kTrueSpeedup, 0.1);

    // Sequential: all of A first, then all of B, on the same drifting machine.
    std::vector<double> first, second;
    for (int r = 0; r < kRounds; ++r) {
        first.push_back(100 * slowdown(0.5 * r / kRounds) * noise(random));
        second.push_back(100 / kTrueSpeedup * slowdown(0.5 + 0.5 * r / kRounds) * noise(random));
    }
    const double sequential = Summarise(first).median / Summarise(second).median;
    EXPECT_LT(sequential, kTrueSpeedup * 0.85);  // the drift is taken for the step's cost
}

TEST(StudentT, QuantilesOfTheTable) {
    const std::pair<double, double> cases[] = {{1, 12.706}, {2, 4.303},  {5, 2.571},
                                               {10, 2.228}, {30, 2.042}, {1000, 1.962}};
    for (const auto& [df, t] : cases) {
        SCOPED_TRACE(df);
        EXPECT_NEAR(StudentTQuantile(0.975, df), t, 0.0015);
        EXPECT_NEAR(StudentTCdf(t, df), 0.975, 1e-4);
        EXPECT_NEAR(StudentTCdf(-t, df), 0.025, 1e-4);
    }
}

// Timings whose processes differ (memory placement, address layout): an
// interval from one process's rounds describes that process and misses the
// truth most of the time; the interval across processes covers it about as
// often as it claims.
TEST(AcrossProcesses, CoversAcrossProcessesWhereOneProcessCannot) {
    constexpr double kTruth = 10.0;  // the median time over all processes
    std::mt19937_64 random(2026);
    std::normal_distribution<double> processOffset(0.0, 0.02);  // 2 % between processes
    std::normal_distribution<double> roundNoise(0.0, 0.01);     // 1 % between rounds
    constexpr int kDraws = 2000;
    int oneCovers = 0;
    int acrossCovers = 0;
    for (int d = 0; d < kDraws; ++d) {
        std::vector<double> perProcess;
        std::vector<double> firstProcessRounds;
        for (int p = 0; p < 5; ++p) {
            const double offset = processOffset(random);
            std::vector<double> rounds;
            for (int r = 0; r < 20; ++r) rounds.push_back(kTruth * std::exp(offset + roundNoise(random)));
            if (p == 0) firstProcessRounds = rounds;
            perProcess.push_back(Median(rounds));
        }
        const MedianInterval one = MedianWithInterval(firstProcessRounds);
        const MedianInterval across = AcrossProcesses(perProcess);
        oneCovers += one.low <= kTruth && kTruth <= one.high ? 1 : 0;
        acrossCovers += across.low <= kTruth && kTruth <= across.high ? 1 : 0;
    }
    EXPECT_LT(static_cast<double>(oneCovers) / kDraws, 0.5);
    EXPECT_NEAR(static_cast<double>(acrossCovers) / kDraws, 0.95, 0.02);
}

}  // namespace
}  // namespace zandrel::stats
