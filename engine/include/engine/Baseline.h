#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Compare.h"
#include "engine/Context.h"
#include "stats/Decision.h"

namespace zandrel::engine {

/// A side of a comparison: the value of each process (its median; none
/// with fewer than two processes) and every run's value.
struct Timings {
    std::vector<double> perProcess;
    std::vector<double> runs;
};

/// One step of an earlier result: its times by the clock it was judged by,
/// per process and per run.
struct BaselineStep {
    std::string name;
    Measure measure = Measure::Wall;  ///< results of the first format kept only the steady clock
    Timings timings;
    double disturbedShare = 0;  ///< of its runs, the share that was disturbed
    std::optional<InstructionCounts> instructions = {};  ///< where they were counted under Valgrind
};

/// An earlier run or comparison to measure against (read by the saved-file reader).
struct Baseline {
    std::string path;
    std::string kind;  ///< "run" or "compare"
    std::string bound;
    MachineContext context;
    std::vector<BaselineStep> steps;
    double yardstickBestMs = 0;  ///< YardstickBest over its runs' yardsticks; 0 where it kept none
};

/// How many times slower the machine ran now than when the baseline was
/// measured, by the two yardsticks' bests; 1 where either is unknown or they
/// are too far apart to be believed (YardsticksComparable).
double MachineSlowdown(const CompareResult& now, const Baseline& baseline);

/// One step now against the baseline: the change log(now / baseline) with
/// an error that holds both sides' errors and, twice, how far the step's time
/// moves between comparisons here (its history: a baseline was measured
/// minutes or days ago), judged by the decision rule.
struct BaselineComparison {
    /// Why a step cannot be judged at all.
    enum class Gap {
        None,
        OneProcess,       ///< a side was measured in one process: its error between processes is unknown
        HistoryTooShort,  ///< fewer than stats::kHistoryFrom earlier comparisons of the step here
    };
    const StepDef* step = nullptr;
    double nowMs = 0;
    double baselineMs = 0;
    stats::LogChange change = {};
    stats::StepDecision decision = {};
    double sigmaNeeded = 0;  ///< the error at which the rule decides
    Gap gap = Gap::None;
    std::size_t historyComparisons = 0;  ///< earlier comparisons of the step here
};

/// A kept run's time and where it ran.
struct RoundTime {
    int process = 0;
    int round = 0;
    double ms = 0;
};

/// Timings from kept runs: per process the median of its rounds (each the
/// median of its runs; only with two processes or more), and every run.
Timings TimingsOf(const std::vector<RoundTime>& kept);

/// A step's timings by a measure, from its kept runs.
Timings TimingsOf(const ComparedStep& step, Measure measure);

/// Whether times now at `bound` can be judged against the baseline's: at
/// another bound a step does other work, and any verdict would be wrong. A
/// baseline that names no bound matches none (the reader refuses it).
bool SameBound(const Baseline& baseline, const std::string& bound);

/// Judges every step that ran now and is in the baseline, in the order of
/// the comparison, each by the clock the baseline kept for it, with Holm's
/// correction across the steps judged; none where the bounds differ
/// (SameBound). The steps' histories must have been recalled (RecallHistory).
std::vector<BaselineComparison> CompareWithBaseline(const CompareResult& now, const Baseline& baseline,
                                                    const stats::DecisionRule& rule);

/// Judges every step whose instructions were counted now and in the
/// baseline, in the order of the comparison: more (or fewer) where they
/// changed by more than threshold (a fraction), else the same. Exact: no
/// interval, no test, whatever the machine's load.
std::vector<InstructionComparison> CompareInstructions(const CompareResult& now, const Baseline& baseline,
                                                       double threshold);

/// Lines naming what differs between the baseline's context and now's: CPU
/// model, compiler, build type, bound.
std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound);

}  // namespace zandrel::engine
