// The statistics behind compare, on synthetic samples of known distribution,
// and the comparison's own rules: stopping, pairing, checking every run.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Compare.h"
#include "Statistics.h"

namespace zandrel::cli {
namespace {

// The samples are pushed in descending order, so MedianWithInterval must sort them itself, and
// since x(k) = k, the returned bounds equal the ranks. For n = 5 even the widest interval, from
// rank 1 to rank 5, misses the median with probability 2/32, giving 0.9375 coverage, so no 95 %
// interval exists. For n = 6, ranks 1 to 6 cover with 1 - 2/64 = 0.96875.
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

// Checks the interval's real coverage by drawing 4000 samples of each size from distributions
// whose median is known, including skewed ones like timings. Every draw must yield a valid
// interval.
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
        // Reseeded for each case, so every case sees the same reproducible stream and a failure
        // repeats exactly.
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
        // The upper bound catches intervals that are systematically too wide, which the lower
        // bound alone would pass.
        EXPECT_LE(coverage, 0.995);
    }
}

// In "one interruption", the median is 10.025 and the median absolute deviation is 0.075, so 30
// lies about 266 deviations away and is flagged. "MAD of zero" expects a value off a constant
// majority to be flagged anyway, while "all equal" expects nothing flagged.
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
    // Run time grows linearly from 1× at t = 0 to 2× at t = 1, standing in for a machine that
    // heats up or gets loaded.
    auto slowdown = [](double t) { return 1.0 + t; };  // t from 0 to 1

    // Interleaved: A and B of a round run at nearly the same moment.
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
        const double t = static_cast<double>(r) / kRounds;
        a.push_back(100 * slowdown(t) * noise(random));
        // B runs half a round after A, so within a round the drift differs by only 0.0125. Each
        // round's ratio is 4·(1+t)/(1+t+0.0125), between about 3.95 and 3.975, which stays within
        // 0.1 of 4.
        b.push_back(100 / kTrueSpeedup * slowdown(t + 0.5 / kRounds) * noise(random));
    }
    const MedianInterval paired = PairedSpeedup(a, b);
    ASSERT_TRUE(paired.valid);
    EXPECT_LE(paired.low, kTrueSpeedup * 1.02);
    EXPECT_GE(paired.high, kTrueSpeedup * 0.98);
    // PairedSpeedup must combine per-round ratios of A's time to B's, since only pairing cancels
    // the common slowdown.
    EXPECT_NEAR(paired.median, kTrueSpeedup, 0.1);

    // Sequential: all of A first, then all of B, on the same drifting machine.
    std::vector<double> first, second;
    for (int r = 0; r < kRounds; ++r) {
        first.push_back(100 * slowdown(0.5 * r / kRounds) * noise(random));
        // A sees slowdowns 1 to 1.5, median about 1.25, while B sees 1.5 to 2, median about 1.75.
        // The plain ratio of medians comes out near 4·1.25/1.75 ≈ 2.86, below the 3.4 threshold.
        second.push_back(100 / kTrueSpeedup * slowdown(0.5 + 0.5 * r / kRounds) * noise(random));
    }
    const double sequential = Summarise(first).median / Summarise(second).median;
    EXPECT_LT(sequential, kTrueSpeedup * 0.85);  // the drift is taken for the step's cost
}

TEST(CheckStop, StopsAtPrecisionTimeBudgetOrMaxRoundsButNeverBeforeTheMinimum) {
    CompareSettings settings;
    settings.precision = 1.0;
    settings.maxSeconds = 10;
    settings.minRounds = 5;
    settings.maxRounds = 50;
    // Precision only needs the tight samples' interval to be narrow; their values are irrelevant.
    const std::vector<double> tight(20, 1.0);  // every sample 1.0: CI of width 0
    std::vector<double> wide;
    // Alternates 1.0 and 1.5, so the median's interval spans the whole 0.5 gap and cannot meet the
    // precision.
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
        // The rule is compared only on a stop, because when the check does not stop its rule is
        // not asserted.
        if (c.stop) {
            EXPECT_EQ(check.rule, c.rule);
        }
        // notReached lists the indices of the steps still short of the precision, even when the
        // check stops for time or rounds. The last case has 99 s against a 10 s budget but only 3
        // of the 5 minimum rounds, so it must not stop.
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
        {&five, [&](Panel& panel) { return RunStep(five, panel, format); }},
        // Step 6's rule, but the third measured run lists 9 among the primes.
        {&six,
         [&](Panel& panel) {
             const Timing t = RunStep(six, panel, format);
             // `runs` counts every call of this contender. The 9 is appended after RunStep
             // returns, so the timing is untouched and only the listing that the per-run check
             // compares is wrong.
             if (++runs == 4) panel.AppendItem("9");
             return t;
         }},
    };
    CompareSettings settings;
    settings.bound = "100";
    settings.minRounds = 6;
    // minRounds equals maxRounds, which fixes the round count at 6 whatever the precision reached.
    settings.maxRounds = 6;
    settings.seed = 11;
    const CompareResult result = RunCompare(contenders, settings, format);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.rounds, 6);
    EXPECT_TRUE(result.steps[0].verified);
    EXPECT_FALSE(result.steps[1].verified);
    // The difference text must name the wrong item. The streamed message prints it on failure.
    EXPECT_NE(result.steps[1].firstDifference.find("got 9"), std::string::npos)
        << result.steps[1].firstDifference;
    EXPECT_EQ(result.steps[0].clockMs.size(), 6u);
    ASSERT_TRUE(result.steps[0].counts.has_value());
    // The candidate count equals the bound of 100 given in the settings.
    EXPECT_EQ(result.steps[0].counts->candidates, 100u);
}

// Fixing the round count at 8 makes two runs differ only in the order drawn from the seed. The
// same seed must reproduce every step's position in every round, and a different seed must change
// at least one.
TEST(RunCompare, TheSeedGivesTheOrderOfEveryRound) {
    const bench::NumberFormat format{"."};
    std::vector<Contender> contenders;
    for (const char* name : {"5", "6", "7", "8"}) {
        const StepDef* step = FindStep(name);
        contenders.push_back({step, [step, &format](Panel& panel) { return RunStep(*step, panel, format); }});
    }
    CompareSettings settings;
    settings.bound = "50";
    settings.minRounds = settings.maxRounds = 8;
    // Captures settings by reference and overwrites its seed, so each call reruns the whole
    // comparison with a new seed and otherwise unchanged settings.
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
}  // namespace zandrel::cli

namespace zandrel::cli {
namespace {

// p is two-sided, twice the one-sided tail. U counts the pairs where x exceeds y: x wholly above y
// gives 5·5 = 25, and wholly below gives 0. In the separated cases only 2 of the C(6,3) = 20 or
// C(10,5) = 252 orderings are as extreme, giving p = 0.1 and 2/252.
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
        // The shift of 10.5 keeps every y off the integers of x, so the large case has no ties and
        // only the sample size forces the approximation.
        y.push_back(i * 1.0 + 10.5);
    }
    const MannWhitney large = MannWhitneyU(x, y);
    EXPECT_FALSE(large.exact);
    EXPECT_LT(large.p, 0.05);
}

// Each "now" sample is "before" scaled by truth under independent lognormal noise, so the true
// ratio of medians is exactly truth. The 1.0 case checks that an unchanged pair of samples is
// covered as well.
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
        // With 400 draws of 12 against 12, a nominal 95 % interval must cover the truth at least
        // 93 % of the time.
        EXPECT_GE(static_cast<double>(covered) / kDraws, 0.93);
    }
}

}  // namespace
}  // namespace zandrel::cli
