#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stats/Decision.h"
#include "stats/History.h"
#include "stats/RoundsPlan.h"

namespace zandrel::stats {
namespace {

TEST(NormalQuantile, AgainstTabulatedValues) {
    const struct {
        double p, z;
    } cases[] = {{0.5, 0}, {0.975, 1.959964}, {0.95, 1.644854}, {0.001, -3.090232}, {1 - 1e-6, 4.753424},
                 {0.0125, -2.241403}};
    for (const auto& c : cases) EXPECT_NEAR(NormalQuantile(c.p), c.z, 1e-6) << c.p;
}

TEST(HolmAdjust, TextbookExample) {
    // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1, made monotone.
    const std::vector<double> adjusted = HolmAdjust({0.01, 0.04, 0.03, 0.005});
    const std::vector<double> expected = {0.03, 0.06, 0.06, 0.02};
    ASSERT_EQ(adjusted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(adjusted[i], expected[i], 1e-12) << i;
}

TEST(SigmaNeeded, ThresholdOverTheSumOfTheTwoQuantiles) {
    EXPECT_NEAR(SigmaNeeded({0.03, 0.05, 0.95}, 1), std::log(1.03) / 3.289707, 1e-7);
    // Four steps: both error rates are shared among them (Holm's first
    // threshold alpha / 4, and each step must miss at most a quarter as often).
    EXPECT_NEAR(SigmaNeeded({0.03, 0.05, 0.95}, 4), std::log(1.03) / (2 * 2.241403), 1e-7);
}

LogChange Change(double ratio, double se, double df = 20) { return {std::log(ratio), se, df, 21, true}; }

TEST(Decide, OneStep) {
    const DecisionRule rule{0.03, 0.05, 0.95};
    const struct {
        LogChange change;
        Decision expected;
    } cases[] = {
        {Change(1.10, 0.005), Decision::Slower},
        {Change(0.90, 0.005), Decision::Faster},
        {Change(1.00, 0.005), Decision::NoChange},
        {Change(1.012, 0.005), Decision::NoChange},   // significant, but below half the threshold
        {Change(1.02, 0.005), Decision::Slower},      // beyond half the threshold, significant
        {Change(1.02, 0.02), Decision::Undecided},    // too noisy to say either
        {Change(1.00, 0.02), Decision::Undecided},
        {Change(1.10, 0.02, 1), Decision::Undecided},  // one degree of freedom: t's tail is too heavy
        {LogChange{}, Decision::Undecided},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decide({c.change}, rule)[0].decision, c.expected) << c.change.Ratio() << " se " << c.change.se;
    }
}

TEST(Decide, SlowerOutranksUndecided) {
    const auto d = Decide({Change(1.10, 0.005), Change(1.0, 0.05)}, {});
    EXPECT_EQ(d[0].decision, Decision::Slower);
    EXPECT_EQ(d[1].decision, Decision::Undecided);
    EXPECT_EQ(Overall(d), Decision::Slower);
    EXPECT_EQ(Overall(Decide({Change(0.9, 0.005), Change(1.0, 0.05)}, {})), Decision::Undecided);
}

// Comparisons of `steps` steps from simulated pairs, each step's log ratio
// normal with the given true change and a spread that gives the needed
// sigma at `pairs` pairs; how often the overall verdict is `which`.
double Rate(double trueRatio, std::size_t steps, int pairs, Decision which, int trials, unsigned seed) {
    const DecisionRule rule;
    const double sd = SigmaNeeded(rule, steps, pairs - 1) * std::sqrt(static_cast<double>(pairs));
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(std::log(trueRatio), sd);
    int hits = 0;
    for (int t = 0; t < trials; ++t) {
        std::vector<LogChange> changes;
        for (std::size_t s = 0; s < steps; ++s) {
            std::vector<double> logs(static_cast<std::size_t>(pairs));
            for (double& x : logs) x = noise(random);
            changes.push_back(EstimatePaired(logs));
        }
        hits += Overall(Decide(changes, rule)) == which ? 1 : 0;
    }
    return static_cast<double>(hits) / trials;
}

TEST(Decide, ErrorRatesOnSimulatedPairs) {
    // A/A: a false "slower" at most alpha per comparison, all steps together.
    EXPECT_LE(Rate(1.0, 1, 12, Decision::Slower, 4000, 1), 0.06);
    EXPECT_LE(Rate(1.0, 4, 12, Decision::Slower, 4000, 2), 0.06);
    // A true change of the threshold's size at the needed sigma: found at
    // about the rule's power.
    EXPECT_GE(Rate(1.03, 1, 12, Decision::Slower, 4000, 3), 0.9);
    EXPECT_GE(Rate(1.10, 4, 12, Decision::Slower, 2000, 4), 0.999);
    // No change at the needed sigma is called so, all steps together, at
    // about the rule's power.
    EXPECT_GE(Rate(1.0, 1, 12, Decision::NoChange, 4000, 5), 0.9);
    EXPECT_GE(Rate(1.0, 4, 12, Decision::NoChange, 4000, 6), 0.9);
}

TEST(EstimateApart, WelchSatterthwaiteWithTau) {
    // By hand: a = 1e-4 (df 4), b = 4e-4 (df 9), 2 tau² = 2e-4 (df 3):
    // total 7e-4, df = 49e-8 / (1e-8 / 4 + 16e-8 / 9 + 4e-8 / 3) = 14.58.
    const LogChange c = EstimateApart({0.1, 0.01, 4}, {0.0, 0.02, 9}, 1e-4, 3);
    ASSERT_TRUE(c.valid);
    EXPECT_NEAR(c.se, std::sqrt(7e-4), 1e-12);
    EXPECT_NEAR(c.df, 49e-8 / (1e-8 / 4 + 16e-8 / 9 + 4e-8 / 3), 1e-9);
    EXPECT_NEAR(c.df, 14.5785, 1e-3);
}

TEST(EstimateBetween, TauAndItsDegreesOfFreedomByHand) {
    // var = 2.5e-4, mean se² = 2.5e-5: tau² = 2.25e-4, df = tau⁴ / (var² / 4) = 3.24.
    const auto b = EstimateBetween({0.00, 0.01, 0.02, 0.03, 0.04}, {0.005, 0.005, 0.005, 0.005, 0.005});
    ASSERT_TRUE(b.known);
    EXPECT_NEAR(b.tau2, 2.25e-4, 1e-12);
    EXPECT_NEAR(b.df, 3.24, 1e-9);
    // Errors that explain the whole spread leave no tau.
    EXPECT_EQ(EstimateBetween({0.00, 0.01, 0.02, 0.03, 0.04}, {0.1, 0.1, 0.1, 0.1, 0.1}).tau2, 0);
    EXPECT_FALSE(EstimateBetween({0.00, 0.01, 0.02, 0.03}, {0.1, 0.1, 0.1, 0.1}).known);
}

TEST(IntervalAcrossComparisons, CoversTheTrueTimeFromFewEarlierComparisons) {
    // A step whose comparisons scatter by tau around its true time, each with
    // its own error: the interval from k earlier ones holds the truth about
    // 95 % of the time, for a little history and for more.
    for (const std::size_t k : {5u, 20u}) {
        std::mt19937_64 random(k);
        std::normal_distribution<double> between(0, 0.02);
        std::normal_distribution<double> within(0, 0.005);
        int covered = 0;
        const int trials = 4000;
        for (int t = 0; t < trials; ++t) {
            std::vector<double> logs, ses;
            for (std::size_t i = 0; i < k; ++i) {
                logs.push_back(between(random) + within(random));
                ses.push_back(0.005);
            }
            const double now = between(random) + within(random);
            const auto m = IntervalAcrossComparisons(now, 0.005, 5, EstimateBetween(logs, ses));
            covered += m.low < 1 && 1 < m.high ? 1 : 0;
        }
        const double coverage = static_cast<double>(covered) / trials;
        EXPECT_GE(coverage, 0.93) << k;
        EXPECT_LE(coverage, 0.99) << k;
    }
}

TEST(PlanRoundsForMedians, FindsTheBetweenProcessVarianceOfMedians) {
    // Known between- and within-process variances; nine rounds a process,
    // eight processes. Averaged over many simulated comparisons the
    // estimate must find the true between variance: subtracting w / r, as
    // for means, would leave 18 % too much and plan too few rounds.
    const double b = 1e-4;
    const double w = 4e-4;
    std::mt19937_64 random(7);
    std::normal_distribution<double> process(0, std::sqrt(b));
    std::normal_distribution<double> round(0, std::sqrt(w));
    double sum = 0;
    const int trials = 3000;
    for (int t = 0; t < trials; ++t) {
        RoundsPlanInput input{{}, 1.0, 0.1};
        for (int p = 0; p < 8; ++p) {
            const double level = process(random);
            std::vector<double> rounds(9);
            for (double& x : rounds) x = level + round(random);
            input.logRounds.push_back(rounds);
        }
        sum += PlanRoundsForMedians(input).between;
    }
    EXPECT_NEAR(sum / trials / b, 1.0, 0.12);
}

}  // namespace
}  // namespace zandrel::stats
