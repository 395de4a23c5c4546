#include "engine/Estimate.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/Failure.h"
#include "engine/Session.h"
#include "RoundPlan.h"
#include "zandrel/CountingPanel.h"

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Trials at least this long time well enough to extrapolate from.
constexpr double kTrialMs = 20;
// A process's start (exec, binding to a CPU) besides its warm-ups.
constexpr double kProcessStartMs = 50;

// The best of three: a busy machine or a cold start only ever adds time.
template <class Run>
double TimeMs(Run run) {
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        const auto start = Clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = k == 0 ? ms : std::min(best, ms);
    }
    return best;
}

// A step's run and counted run at bound n, in ms, at least: tried at 1000
// and four times that until a run takes kTrialMs, then extrapolated as if
// it grew linearly. Every step grows faster (the divisor steps with the
// square, the sieve a little over linearly), so this is a lower bound; the
// growth shown by small trials is too uneven (caches, a busy machine) to
// extrapolate over orders of magnitude.
struct StepCost {
    double runMs = 0;
    double countMs = 0;
};

StepCost AtLeast(const StepDef& step, std::int64_t n, const bench::NumberFormat& format) {
    std::int64_t bound = std::min<std::int64_t>(n, 1000);
    double runMs = 0;
    for (;;) {
        CountingPanel panel(std::to_string(bound));
        runMs = TimeMs([&] { step.run(panel, format); });
        if (runMs >= kTrialMs || bound >= n) break;
        bound = std::min(n, bound * 4);
    }
    double countMs = 0;
    if (step.count) countMs = TimeMs([&] { (void)step.count(std::to_string(bound), format, {}); });
    const double factor = static_cast<double>(n) / static_cast<double>(bound);
    return {runMs * factor, countMs * factor};
}

}  // namespace

CostEstimate EstimateCost(const std::vector<const StepDef*>& steps, const CompareSettings& settings,
                          const bench::NumberFormat& format) {
    std::vector<StepCost> costs;
    for (const StepDef* step : steps) {
        std::int64_t n = 0;
        if (CatchFailure([&] { n = step->readBound(settings.bound, format); }) || n < 1) continue;
        if (CatchFailure([&] { costs.push_back(AtLeast(*step, n, format)); })) continue;
    }
    CostEstimate estimate;
    double slowest = 0;
    for (const StepCost& c : costs) {
        estimate.countingSeconds += c.countMs / 1000;
        slowest = std::max(slowest, c.runMs);
    }
    // As the comparison plans: a round runs each step about as long as the
    // slowest (RoundTargetMs); a warm-up runs until Policy::warmUpMaxMs or one
    // self-warming run, which later processes leave out.
    const double target = RoundTargetMs(slowest);
    double roundMs = 0;
    double firstWarmMs = kProcessStartMs;
    double laterWarmMs = kProcessStartMs;
    for (const StepCost& c : costs) {
        roundMs += std::max(c.runMs, target);
        const bool selfWarming = c.runMs >= kPolicy.selfWarmingMs;
        // Warming stops once its runs are steady (two medians' worth at least)
        // or after Policy::warmUpMaxMs.
        const double warmMs =
            selfWarming ? c.runMs : std::min(kPolicy.warmUpMaxMs, 2.0 * kPolicy.warmUpSteadyRuns * c.runMs);
        firstWarmMs += warmMs;
        laterWarmMs += selfWarming ? 0 : warmMs;
    }
    const int processes = std::max(1, settings.minProcesses);
    const int rounds = std::max(processes, settings.minRounds);
    estimate.minimumSeconds =
        estimate.countingSeconds + (firstWarmMs + (processes - 1) * laterWarmMs + rounds * roundMs) / 1000;
    return estimate;
}

}  // namespace zandrel::engine
