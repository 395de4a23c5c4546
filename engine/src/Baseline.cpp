/*
 * Compares a fresh comparison run with a stored baseline. Kept runs are folded into one time per
 * process, and the two sides' geometric means are set against each other using the step's history
 * of spread between processes. The steps that have no gap are judged together under one decision
 * rule. Instruction counts and the machine context are compared separately, and both timing and
 * instruction comparisons give nothing when the baseline was taken at another bound.
 */
#include "engine/Baseline.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/SafeText.h"
#include "stats/Summary.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

// Per process, the median of its round medians: rounds of 10, 12, 11 ms and 12, 13, 14 ms give 11
// and 13, so 12. With fewer than two processes perProcess is emptied, since no spread across
// processes can be read from one.
Timings TimingsOf(const std::vector<RoundTime>& kept) {
    Timings timings;
    std::map<int, std::map<int, std::vector<double>>> rounds;
    for (const RoundTime& t : kept) {
        timings.runs.push_back(t.ms);
        rounds[t.process][t.round].push_back(t.ms);
    }
    for (const auto& [process, byRound] : rounds) {
        std::vector<double> values;
        for (const auto& [round, times] : byRound) values.push_back(stats::Median(times));
        timings.perProcess.push_back(stats::Median(values));
    }
    if (timings.perProcess.size() < 2) timings.perProcess.clear();
    return timings;
}

Timings TimingsOf(const ComparedStep& step, Measure measure) {
    std::vector<RoundTime> kept;
    for (const MeasuredRun& run : step.runs) {
        if (!run.leftOut) kept.push_back({run.process, run.round, run.Time(measure)});
    }
    return TimingsOf(kept);
}

double MachineSlowdown(const CompareResult& now, const Baseline& baseline) {
    // An edited or foreign yardstick_ms says nothing of this machine.
    return YardstickSlowdown(now.yardstickBestMs, baseline.yardstickBestMs);
}

bool SameBound(const Baseline& baseline, const std::string& bound) {
    // A baseline that names no bound cannot show it was measured at this one.
    return !baseline.bound.empty() && baseline.bound == bound;
}

std::vector<BaselineComparison> CompareWithBaseline(const CompareResult& now, const Baseline& baseline,
                                                    const stats::DecisionRule& rule) {
    std::vector<BaselineComparison> comparisons;
    if (!SameBound(baseline, now.settings.bound)) return comparisons;
    std::vector<stats::LogChange> changes;
    std::vector<std::size_t> judged;
    for (const ComparedStep& s : now.steps) {
        if (!s.Ran()) continue;
        const auto b = std::find_if(baseline.steps.begin(), baseline.steps.end(),
                                    [&s](const BaselineStep& x) { return x.name == s.step->name; });
        if (b == baseline.steps.end()) continue;  // a step named twice in a baseline is judged once
        BaselineComparison c;
        c.step = s.step;
        // This run is read by the clock the baseline stored, so both sides are measured by one
        // clock.
        const Timings timings = TimingsOf(s, b->measure);
        const stats::LogMean mine = stats::LogMeanOf(timings.perProcess);
        const stats::LogMean theirs = stats::LogMeanOf(b->timings.perProcess);
        // One process a side has no time across processes: its runs' median is shown.
        c.nowMs = mine.n > 0 ? std::exp(mine.mean) : stats::Median(timings.runs);
        c.baselineMs = theirs.n > 0 ? std::exp(theirs.mean) : stats::Median(b->timings.runs);
        // The history is of the clock this comparison read; another clock's is not known here.
        const bool sameClock = b->measure == s.measure;
        c.historyComparisons = sameClock ? s.history.comparisons : 0;
        // A side without per-process times cannot be judged; otherwise a history from another
        // clock, or one not yet known, is the gap. Either gap keeps the step out of Decide.
        if (!mine.valid || !theirs.valid) {
            c.gap = BaselineComparison::Gap::OneProcess;
        } else if (!sameClock || !s.history.known) {
            c.gap = BaselineComparison::Gap::HistoryTooShort;
        }
        // The change is estimated for every step, but only steps without a gap enter the joint
        // decision.
        c.change = stats::EstimateApart({mine.mean, mine.se, mine.df}, {theirs.mean, theirs.se, theirs.df},
                                        s.history.tau2, s.history.df);
        if (c.gap == BaselineComparison::Gap::None) {
            changes.push_back(c.change);
            judged.push_back(comparisons.size());
        }
        comparisons.push_back(c);
    }
    // All gap-free steps are decided together, so each step's sigmaNeeded depends on how many were
    // judged.
    const auto decisions = stats::Decide(changes, rule);
    for (std::size_t k = 0; k < judged.size(); ++k) {
        BaselineComparison& c = comparisons[judged[k]];
        c.decision = decisions[k];
        c.sigmaNeeded = stats::SigmaNeeded(rule, judged.size(), c.change.df);
        // Not measured to the error needed: no "no slowdown" on it.
        if (c.decision.decision == stats::Decision::NoChange && c.change.se > c.sigmaNeeded) {
            c.decision.decision = stats::Decision::Undecided;
        }
    }
    return comparisons;
}

std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound) {
    std::vector<std::string> lines;
    // Each differing field gives one line, with both values cut to 80 characters; equal fields
    // give no line.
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
            // Every baseline entry with the step's name and a nonzero count gives its own
            // comparison; a zero count is treated as no count.
            if (b.name != s.step->name || !b.instructions || b.instructions->ir == 0) continue;
            comparisons.push_back(JudgeInstructions(*s.step, counted->ir, b.instructions->ir, threshold));
        }
    }
    return comparisons;
}

}  // namespace zandrel::engine
