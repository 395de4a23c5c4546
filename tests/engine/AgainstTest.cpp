// One build against another, on real steps timed by fake clocks, so the
// true change is known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/Against.h"
#include "FakeProcesses.h"

namespace zandrel::engine {
namespace {

using test::FakeProcesses;
using test::Quiet;

// Runs of 1 % noise around truth × factor, processes 2 % apart.
FakeProcesses Build(const std::vector<const StepDef*>& steps, double factor, std::mt19937_64& noise,
                    std::uint64_t seed) {
    // Per-step truth indexed by position in `steps`; being captured by copy, it outlives this
    // call.
    const double truth[] = {2.0, 0.3};
    return FakeProcesses(
        steps, 0.02,
        [&noise, factor, truth](std::size_t step, int, double process) {
            // exp of a normal with sigma 0.01 gives about 1 % multiplicative noise; `noise` is
            // captured by reference, so the caller's generator must outlive the returned
            // processes.
            return Quiet(truth[step] * factor * process * std::exp(std::normal_distribution<double>(0, 0.01)(noise)));
        },
        seed);
}

AgainstSettings Settings(std::uint64_t seed) {
    AgainstSettings settings;
    settings.bound = "30";
    settings.seed = seed;
    return settings;
}

// Each case times one build at `factor` times the other and expects the overall and per-step
// decisions to name that change.
TEST(RunAgainst, FindsAKnownChangeAndNoneWhereThereIsNone) {
    const std::vector<const StepDef*> steps{FindStep("5"), FindStep("8")};
    const struct {
        const char* name;
        double factor;  // this build's time over the other's
        stats::Decision expected;
    } cases[] = {
        {"the same build", 1.0, stats::Decision::NoChange},
        {"10 % slower", 1.10, stats::Decision::Slower},
        {"10 % faster", 1 / 1.10, stats::Decision::Faster},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeded per case, so each case draws the same noise; the two builds then differ only in
        // factor and process seed.
        std::mt19937_64 noise(11);
        FakeProcesses self = Build(steps, c.factor, noise, 1);
        FakeProcesses other = Build(steps, 1.0, noise, 2);
        const AgainstResult result = RunAgainst(self, other, steps, Settings(3));
        EXPECT_EQ(result.end, AgainstEnd::Precision);
        EXPECT_GE(result.pairs, result.settings.minPairs);
        // Each pair starts exactly one process in each build.
        EXPECT_EQ(self.started, result.pairs);
        EXPECT_EQ(other.started, result.pairs);
        EXPECT_EQ(result.overall, c.expected);
        for (const AgainstStep& s : result.steps) {
            EXPECT_TRUE(s.verified);
            EXPECT_EQ(s.decision.decision, c.expected) << s.step->name;
            // The run ended on precision, so every step's standard error reached the sigma needed.
            EXPECT_LE(s.change.se, result.sigmaNeeded);
            const auto ratio = s.change.Interval();
            // The ratio interval must cover the true factor, e.g. 1.10 strictly between low and
            // high for the slower case.
            EXPECT_TRUE(ratio.low < c.factor && c.factor < ratio.high) << ratio.low << " " << ratio.high;
        }
    }
}

// A build that does not know this build's job ends its process at once.
class RefusingBuild final : public SessionSource {
public:
    // Every session it starts refuses at once.
    std::unique_ptr<Session> Start(std::string&) override { return std::make_unique<Refusing>(); }

private:
    class Refusing final : public Session {
    public:
        std::vector<WarmUpRecord> WarmUp(const std::vector<std::size_t>&) override { return {}; }
        void SetPlan(const std::vector<Measure>&, double) override {}
        // An empty optional from Round is how a session reports no round; Lost then gives the
        // reason.
        std::optional<std::vector<RunRecord>> Round(const std::vector<std::size_t>&) override { return {}; }
        std::string Lost() const override { return "the measuring process ended: exit code 2"; }
    };
};

TEST(RunAgainst, RefusesAnOtherBuildThatDoesNotTakeTheJob) {
    const std::vector<const StepDef*> steps{FindStep("5")};
    std::mt19937_64 noise(1);
    FakeProcesses self = Build(steps, 1.0, noise, 1);
    RefusingBuild other;
    // The first round fails, so the run ends as refused with no pair, a stated problem and nothing
    // decided.
    const AgainstResult result = RunAgainst(self, other, steps, Settings(1));
    EXPECT_EQ(result.end, AgainstEnd::Refused);
    EXPECT_EQ(result.pairs, 0);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_EQ(result.overall, stats::Decision::Undecided);
}

// Out of budget before any pair: nothing is decided, nothing called "no change".
TEST(RunAgainst, WithoutTheErrorNeededNothingIsCalledNoChange) {
    const std::vector<const StepDef*> steps{FindStep("5")};
    std::mt19937_64 noise(1);
    FakeProcesses self = Build(steps, 1.0, noise, 1);
    FakeProcesses other = Build(steps, 1.0, noise, 2);
    AgainstSettings settings = Settings(1);
    // A budget of zero seconds is spent before the first pair, so no standard error exists and the
    // step must stay Undecided rather than NoChange.
    settings.maxSeconds = 0;
    const AgainstResult result = RunAgainst(self, other, steps, settings);
    EXPECT_EQ(result.end, AgainstEnd::TimeBudget);
    EXPECT_EQ(result.overall, stats::Decision::Undecided);
    EXPECT_EQ(result.steps[0].decision.decision, stats::Decision::Undecided);
}

}  // namespace
}  // namespace zandrel::engine
