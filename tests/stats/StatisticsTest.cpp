#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "stats/AcrossProcesses.h"
#include "stats/LeastSquares.h"
#include "stats/MedianInterval.h"
#include "stats/Outliers.h"
#include "stats/RankTests.h"
#include "stats/Summary.h"
#include "stats/Verdict.h"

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

TEST(MannWhitneyU, TextbookValues) {
    struct Case {
        const char* source;
        std::vector<double> x, y;
        double u, p;
        bool exact;
    };
    const Case cases[] = {
        // R, wilcox.test(x, y): W = 35, one-sided p = 0.1272 (exact).
        {"R two-sample example",
         {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46},
         {1.15, 0.88, 0.90, 0.74, 1.21},
         35,
         2 * 0.1272061272,
         true},
        // Complete separation of 3 and 3: P = 2 / C(6, 3).
        {"3 against 3, separated", {1, 2, 3}, {4, 5, 6}, 0, 0.1, true},
        {"5 against 5, separated", {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 25, 2.0 / 252, true},
        // SciPy's example: U = 17, exact p = 1/9.
        {"SciPy males and females", {19, 22, 16, 29, 24}, {20, 11, 17, 12}, 17, 1.0 / 9, true},
        // Ties: the normal approximation with tie and continuity correction.
        {"with ties", {1, 2, 2, 3, 3, 3, 4, 5}, {3, 3, 4, 4, 5, 5, 6, 6, 7}, 11, 0.016302008297, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const MannWhitney m = MannWhitneyU(c.x, c.y);
        EXPECT_DOUBLE_EQ(m.u, c.u);
        EXPECT_NEAR(m.p, c.p, 1e-9);
        EXPECT_EQ(m.exact, c.exact);
    }
    // Beyond 30 per sample the normal approximation takes over; a clear shift is significant.
    std::vector<double> x, y;
    for (int i = 0; i < 40; ++i) {
        x.push_back(i * 1.0);
        y.push_back(i * 1.0 + 10.5);
    }
    const MannWhitney large = MannWhitneyU(x, y);
    EXPECT_FALSE(large.exact);
    EXPECT_LT(large.p, 0.05);
}

TEST(RatioOfSamples, FindsAKnownSlowdownAndCoversIt) {
    std::mt19937_64 random(99);
    std::lognormal_distribution<double> noise(0.0, 0.05);
    for (const double truth : {1.0, 1.1, 2.0}) {
        SCOPED_TRACE(truth);
        int covered = 0;
        constexpr int kDraws = 400;
        for (int d = 0; d < kDraws; ++d) {
            std::vector<double> now, before;
            for (int i = 0; i < 12; ++i) now.push_back(10 * truth * noise(random));
            for (int i = 0; i < 12; ++i) before.push_back(10 * noise(random));
            const MedianInterval r = RatioOfSamples(now, before);
            ASSERT_TRUE(r.valid);
            covered += r.low <= truth && truth <= r.high ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(covered) / kDraws, 0.93);
    }
}

// Both ways of judging, on samples with a known shift: the runs of one
// process a side (Mann-Whitney), and per-process values (Welch).
// The Hodges-Lehmann ratio is the median of all ratios; a baseline of many
// samples must not cost their product in memory (10^8 pairs here).
TEST(RatioOfSamples, MedianOfAllRatiosWithoutBuildingThem) {
    // Ratios of {1, 2, 4} over {1, 2}: 0.5 1 1 2 2 4, median sqrt(1 * 2) in logarithms.
    EXPECT_NEAR(RatioOfSamples({1, 2, 4}, {1, 2}).median, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(RatioOfSamples({3}, {1, 2, 4}).median, 1.5, 1e-12);
    std::vector<double> many;
    for (int i = 0; i < 100'000; ++i) many.push_back(10 + (i % 1000) * 0.001);
    std::vector<double> now;
    for (int i = 0; i < 1000; ++i) now.push_back(11 + (i % 100) * 0.01);
    const MedianInterval r = RatioOfSamples(now, many);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.median, 11.495 / 10.4995, 0.002);
    EXPECT_LT(r.low, r.median);
    EXPECT_GT(r.high, r.median);
    EXPECT_NEAR(MannWhitneyU(now, many).u, 1000.0 * 100'000, 1);  // every now above every baseline
}

TEST(Judge, VerdictsOnAKnownShift) {
    struct Case {
        const char* name;
        double shift;  // now = baseline * shift
        double threshold;
        Verdict verdict;
    };
    const Case cases[] = {
        {"same", 1.00, 0.05, Verdict::NoChange},
        {"20 % slower", 1.20, 0.05, Verdict::Slower},
        {"20 % faster", 0.80, 0.05, Verdict::Faster},
        // A real 3 % change is significant, but within a 5 % threshold: said with its size.
        {"3 % below the threshold", 1.03, 0.05, Verdict::SmallChange},
        {"3 % beyond a 1 % threshold", 1.03, 0.01, Verdict::Slower},
    };
    for (bool acrossProcesses : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (acrossProcesses ? ", across processes" : ", runs"));
            std::mt19937_64 random(5);
            std::lognormal_distribution<double> noise(0.0, 0.005);
            Timings baseline, now;
            std::vector<double>& b = acrossProcesses ? baseline.perProcess : baseline.runs;
            std::vector<double>& n = acrossProcesses ? now.perProcess : now.runs;
            for (int i = 0; i < 20; ++i) b.push_back(10 * noise(random));
            for (int i = 0; i < 20; ++i) n.push_back(10 * c.shift * noise(random));
            const Judgement result = Judge(now, baseline, c.threshold);
            EXPECT_EQ(result.verdict, c.verdict);
            EXPECT_EQ(result.test, acrossProcesses ? stats::Test::AcrossProcesses : stats::Test::MannWhitney);
            EXPECT_NEAR(result.ratio.median, c.shift, 0.01);
            EXPECT_EQ(result.p < 0.05, c.verdict != Verdict::NoChange);
        }
    }
}

// Two comparisons on a machine whose speed wanders by a percent between
// them: a 1.5 % shift is significant by the processes alone, and no change
// once each side carries the machine's drift.
TEST(Judge, AShiftTheMachinesDriftExplainsIsNoChange) {
    std::mt19937_64 random(11);
    std::lognormal_distribution<double> noise(0.0, 0.005);
    Timings baseline, now;
    for (int i = 0; i < 20; ++i) baseline.perProcess.push_back(10 * noise(random));
    for (int i = 0; i < 20; ++i) now.perProcess.push_back(10.15 * noise(random));
    EXPECT_EQ(Judge(now, baseline, 0.05).verdict, Verdict::SmallChange);
    const Judgement drifting = Judge(now, baseline, 0.05, 0.01);
    EXPECT_EQ(drifting.verdict, Verdict::NoChange);
    EXPECT_GT(drifting.p, 0.05);
    EXPECT_NEAR(drifting.ratio.median, 1.015, 0.005);
}

// What cannot be told is said: one run against twenty can never reach
// p < 0.05, and neither can noise far wider than the threshold.
TEST(Judge, UndecidedWhenTheMeasurementsCannotTell) {
    Timings one{{}, {10.0}};
    Timings slower{{}, std::vector<double>(20, 77.8)};
    EXPECT_EQ(Judge(slower, one, 0.05).verdict, Verdict::Undecided);  // 7.78 times slower, yet one sample
    std::mt19937_64 random(9);
    std::lognormal_distribution<double> wild(0.0, 0.5);
    Timings a, b;
    for (int i = 0; i < 3; ++i) a.perProcess.push_back(10 * wild(random));
    for (int i = 0; i < 3; ++i) b.perProcess.push_back(10 * wild(random));
    EXPECT_EQ(Judge(a, b, 0.05).verdict, Verdict::Undecided);
    EXPECT_NEAR(SmallestMannWhitneyP(1, 20), 2.0 / 21, 1e-12);
    EXPECT_NEAR(SmallestMannWhitneyP(3, 3), 0.1, 1e-12);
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
