#include "engine/Baseline.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "engine/SafeText.h"
#include "stats/Summary.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

stats::Timings TimingsOf(const ComparedStep& step, Measure measure) {
    stats::Timings timings;
    std::map<int, std::map<int, std::vector<double>>> rounds;
    for (const MeasuredRun& run : step.runs) {
        if (run.leftOut) continue;
        timings.runs.push_back(run.Time(measure));
        rounds[run.process][run.round].push_back(run.Time(measure));
    }
    for (const auto& [process, byRound] : rounds) {
        std::vector<double> values;
        for (const auto& [round, times] : byRound) values.push_back(stats::Median(times));
        timings.perProcess.push_back(stats::Median(values));
    }
    if (timings.perProcess.size() < 2) timings.perProcess.clear();
    return timings;
}

double MachineSlowdown(const CompareResult& now, const Baseline& baseline) {
    if (now.yardstickBestMs <= 0 || baseline.yardstickBestMs <= 0) return 1;
    return now.yardstickBestMs / baseline.yardstickBestMs;
}

bool SameBound(const Baseline& baseline, const std::string& bound) {
    return baseline.bound.empty() || baseline.bound == bound;  // a file that names no bound is taken at its word
}

std::vector<BaselineComparison> CompareWithBaseline(const CompareResult& now, const Baseline& baseline,
                                                    double threshold) {
    std::vector<BaselineComparison> comparisons;
    if (!SameBound(baseline, now.settings.bound)) return comparisons;
    // A machine slowed throughout (a neighbour on the host) makes every step
    // slower by about as much as the yardstick, or less.
    const double slowdown = std::max(MachineSlowdown(now, baseline), now.MachineSlowdown());
    const bool slowed = slowdown > kSlowThroughoutFactor;
    for (const ComparedStep& s : now.steps) {
        if (!s.Ran()) continue;
        for (const BaselineStep& b : baseline.steps) {
            if (b.name != s.step->name) continue;
            const double share =
                s.runs.empty() ? 0 : static_cast<double>(s.disturbed) / static_cast<double>(s.runs.size());
            const stats::Judgement judgement =
                stats::Judge(TimingsOf(s, b.measure), b.timings, threshold, now.drift.sd);
            // A busy neighbour costs the measuring thread caches, not CPU
            // time it is charged for: it can make a step look a little
            // slower, never several times. Beyond twice the threshold, a
            // slowdown is the code's.
            const bool disturbed =
                (now.load.busy || slowed || share > kDisturbedShare || b.disturbedShare > kDisturbedShare) &&
                judgement.ratio.low <= (slowed ? slowdown : 1.0) * (1 + 2 * threshold);
            comparisons.push_back({s.step, judgement, disturbed});
            break;  // a step named twice in a baseline is judged once
        }
    }
    return comparisons;
}

std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound) {
    std::vector<std::string> lines;
    auto differ = [&](const char* what, const std::string& then, const std::string& current) {
        if (then != current) {
            lines.push_back(Say("the baseline's {} differs: \"{}\" then, \"{}\" now", Tr(what),
                                Shortened(then, 80), Shortened(current, 80)));
        }
    };
    differ(N_("CPU model"), baseline.context.cpu, now.cpu);
    differ(N_("compiler"), baseline.context.compiler, now.compiler);
    differ(N_("build type"), baseline.context.buildType, now.buildType);
    differ(N_("bound"), baseline.bound, bound);
    return lines;
}

std::vector<InstructionComparison> CompareInstructions(const CompareResult& now, const Baseline& baseline,
                                                       double threshold) {
    std::vector<InstructionComparison> comparisons;
    if (!SameBound(baseline, now.settings.bound)) return comparisons;
    for (const ComparedStep& s : now.steps) {
        const InstructionCounts* counted = s.Counted();
        if (counted == nullptr) continue;
        for (const BaselineStep& b : baseline.steps) {
            if (b.name != s.step->name || !b.instructions || b.instructions->ir == 0) continue;
            InstructionComparison c{s.step, counted->ir, b.instructions->ir};
            const double change = c.Ratio() - 1;
            c.verdict = change > threshold    ? InstructionVerdict::More
                        : change < -threshold ? InstructionVerdict::Fewer
                                              : InstructionVerdict::Same;
            comparisons.push_back(c);
        }
    }
    return comparisons;
}

}  // namespace zandrel::engine
