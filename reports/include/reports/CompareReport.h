#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Baseline.h"
#include "engine/Compare.h"
#include "reports/Format.h"
#include "reports/Table.h"

namespace zandrel::reports {

/// A comparison and, when it was measured against one, the baseline's verdicts.
struct CompareReport {
    const engine::CompareResult& result;
    std::string baselineFile = {};                          ///< empty: no baseline
    std::vector<engine::BaselineComparison> baseline = {};  ///< per step present in both
    double threshold = stats::DecisionRule{}.threshold;     ///< of the verdicts, a fraction
    double machineSlowdown = 1;  ///< engine::MachineSlowdown against the baseline
    double baselineYardstickMs = 0;  ///< the baseline's yardstick best, 0 where it kept none
    /// Instruction counts now against the baseline's, where both were counted.
    std::vector<engine::InstructionComparison> instructionBaseline = {};
    double instructionThreshold = engine::kInstructionThreshold;  ///< a fraction
};

/// What made a step's pass dearer or cheaper than the step before's, from
/// Valgrind's counts and the counted operations: "1.9× more instructions per
/// pass (more square roots); 0.9 cache misses per sieve element with a 2 MB
/// array". Empty where the step's instructions were not counted.
std::string PassCostText(const engine::ComparedStep& step, const engine::CompareResult& result);

/// A step's speedup over the step before split into work and cost per
/// pass, neither read below 1: "9.4× fewer passes, 1.2× cheaper each", "680×
/// more passes, 3.3× dearer each", and PassCostText where Valgrind counted.
/// Empty where the step has no such split.
std::string WhyText(const engine::ComparedStep& step, const engine::CompareResult& result);

/// Why a step's instructions were not counted, in a line; "" where they were.
std::string InstructionStatusText(const engine::StepInstructions& instructions);

/// A step's Valgrind counts as a sentence, per pass where its passes were
/// counted, and what made its pass dearer or cheaper than the step before's;
/// or why they were not counted. "" where counting was not asked for.
std::string InstructionLine(const engine::ComparedStep& step, const engine::CompareResult& result);

/// The keys JSON and CSV give a counting run's status ("too_long") and an
/// instruction verdict ("more").
const char* InstructionStatusKey(engine::InstructionStatus status);
const char* InstructionVerdictKey(engine::InstructionVerdict verdict);

/// The key JSON and CSV give a verdict ("slower", "no_change").
const char* DecisionKey(stats::Decision decision);

/// How a verdict reads: slower and more instructions bad, faster and fewer good.
Tone ToneOf(stats::Decision decision);
Tone ToneOf(engine::InstructionVerdict verdict);

/// What it means when the time's verdict and the instructions' disagree.
std::string InstructionAgreementNote();

/// An instruction verdict in words: "more instructions, +1.2 %", "fewer
/// instructions, −3.0 %", "the same instructions".
std::string InstructionVerdictText(const engine::InstructionComparison& comparison);

/// A number as a plain decimal in the output language, never in exponent
/// form: `digits` significant digits ("0.0000116", "2932", "1.25"), "< 0.0000001"
/// below that.
std::string Plain(double value, int digits = 3);

/// A count with the output language's thousands separator: "199,970,001",
/// "199.970.001".
std::string Grouped(std::uint64_t count);

/// A step's name in the output language: the command line's key ("dialog",
/// "3"), or its German word ("Dialog", "Referenz").
std::string StepLabel(const std::string& name);

/// A step as the windows title it: "3 Berechnen mit Break", "Dialog:
/// Berechen in C++", "primesieve (Referenz)".
std::string StepTitle(const engine::StepDef& step);

/// The comparison's one-line summary: bound, processes, rounds, time, seed, stop rule.
std::string StopLine(const engine::CompareResult& result);

/// The level of the shown intervals as a text states it: "95".
std::string ShownLevelText();

/// How much was measured: "11 processes, 33 rounds in 75.6 s" (the stop
/// line's, and the window's while it measures).
std::string CountsLine(const engine::CompareResult& result);

/// How the numbers were made, in one line: which clock, processes, intervals.
std::string MethodLine(const engine::CompareResult& result);

/// The busy machine with its load, CompareWarnings' first line when
/// `result.load.busy`; a window says it already while the comparison runs.
std::string BusyWarning(const engine::CompareResult& result);

/// The kinds of what a reader should know before trusting a comparison's
/// numbers.
enum class WarningKind {
    Busy,                  ///< the load average rose (figures: load, cores)
    HypervisorSteal,       ///< the hypervisor took CPU time (figures: percent)
    SlowThroughout,        ///< the yardstick's best above the known best (figures: factor)
    MemoryNotBelieved,     ///< the remembered best is implausible (figures: remembered, limit, today's)
    CacheProblem,          ///< the user's cache could not be used (detail: why)
    BaselineNotBelieved,   ///< the baseline's yardstick is implausible (figures: baseline's, limit, today's)
    SlowerThanBaseline,    ///< the machine ran slower than for the baseline (figures: factor)
    SlowedProcesses,       ///< processes ended early (figures: ended, processes)
    Disturbed,             ///< runs lost time to others (figures: share; steps: count of runs)
    SlowedRuns,            ///< runs while the yardstick was slow (figures: factor; steps: count of runs)
    LeftOutRuns,           ///< runs left out and run again (steps: count)
    ManyOutliers,          ///< over a fifth of a step's kept runs stood out (steps: count of kept)
    OneProcess,            ///< steps measured in one process only (steps)
    Lost,                  ///< a measuring process was lost (detail: what happened)
    ValgrindMissing,       ///< no instructions counted: no Valgrind
    NotCounted,            ///< a step's instructions were not counted (steps: the step; detail: why)
};

/// A step a warning names, with its figure ("3 of 20"; `of` 0 where the
/// figure stands alone).
struct StepFigure {
    const engine::StepDef* step = nullptr;
    std::size_t count = 0;
    std::size_t of = 0;
};

/// One warning as data: its kind and the figures its words state, so a test
/// asserts those and every front end words them the same (WarningText).
struct Warning {
    WarningKind kind;
    std::vector<double> figures = {};
    std::vector<StepFigure> steps = {};
    std::string detail = {};
};

/// What a reader should know before trusting the numbers: a busy machine,
/// disturbed runs, many outliers, a lost measuring process, steps not
/// counted. One warning a kind (a step's counting one a step), naming
/// every step it touched.
std::vector<Warning> FindWarnings(const CompareReport& report);

/// A warning in the output language, in a line.
std::string WarningText(const Warning& warning);

/// The key JSON gives a warning's kind ("disturbed_runs").
const char* WarningKey(WarningKind kind);

/// FindWarnings in words, one line each; the front end shows them (stderr,
/// the HTML page, a window).
std::vector<std::string> CompareWarnings(const CompareReport& report);

/// A verdict in words, e.g. "slower", "significant, +1.3 % (within ±5 %)".
std::string VerdictText(const engine::BaselineComparison& comparison, double threshold);

/// What a learner reads first: per step its title, time, speedups over the
/// step before (with why), the first step and the reference.
Table LeadTable(const engine::CompareResult& result);

/// The comparison's tables: steps with speedups, counts, and the baseline's
/// verdicts when there is one.
std::vector<Table> CompareTables(const CompareReport& report);

/// Writes a comparison: per step its items, median with 95 % CI, the
/// program's own time, runs, outliers, verification and its speedups over the
/// step before it, the first step and the reference; then the operation
/// counts with the time per dominant operation. CSV and JSON also carry every
/// raw sample, the seed, the stop rule and the machine's context.
/// The aligned table (Format::Table) is laid out by `layout`: brief, only the
/// columns a learner reads, wrapped to its width, or every column.
void WriteCompare(const CompareReport& report, Format format, std::ostream& out,
                  const TextLayout& layout = {});

/// The speedup chart's data: every step's speedup over the first step that ran.
struct SpeedupBar {
    std::string caption;
    stats::MedianInterval speedup;
};
struct SpeedupChartData {
    std::string baseCaption;
    std::vector<SpeedupBar> bars;                    ///< the reference excluded
    std::optional<stats::MedianInterval> reference;  ///< the reference's speedup, drawn as a line
};
SpeedupChartData ChartData(const engine::CompareResult& result);

}  // namespace zandrel::reports
