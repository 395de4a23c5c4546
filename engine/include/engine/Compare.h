#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Context.h"
#include "engine/Failure.h"
#include "engine/Instructions.h"
#include "engine/MachineWatch.h"
#include "engine/Policy.h"
#include "engine/Session.h"
#include "engine/StepTable.h"
#include "stats/AcrossProcesses.h"
#include "stats/History.h"
#include "stats/MedianInterval.h"
#include "zandrel/Counting.h"

namespace zandrel::engine {

struct CompareSettings {
    std::string bound = "1000";                   ///< the bound text, as typed
    double precision = kPolicy.precisionPercent;  ///< percent: stop once every step's 95 % interval is within ± this
    double maxSeconds = kPolicy.budgetSeconds;    ///< the whole comparison, counting included (Policy says why)
    int minRounds = kPolicy.minRounds;            ///< never fewer rounds, all processes together
    int maxRounds = kPolicy.maxRounds;            ///< never more rounds, all processes together
    int minProcesses = kPolicy.minProcesses;      ///< never fewer measuring processes (Policy says why)
    int maxProcesses = kPolicy.maxProcesses;      ///< never more
    std::uint64_t seed = 0;   ///< of the shuffled order in each round
    /// The yardstick's best in earlier comparisons on this machine and build
    /// (RecallYardstickBest), 0 where none is known: a machine slowed
    /// throughout shows only against it.
    double knownYardstickBestMs = 0;
    /// The yardstick's best in each of the latest earlier comparisons here
    /// (RecallYardstick): how far the machine's speed drifts between them.
    std::vector<double> knownYardstickLatestMs = {};
    /// What kept RecallMachine from the memory, for the warnings.
    CacheProblem memoryProblem = CacheProblem::None;
};

/// What earlier comparisons here left of the yardstick (its best and the
/// latest), into the settings; and this comparison's, remembered for the
/// next (marked as slowed where the machine was: that is warned about, and
/// is no measure of the usual drift). A cache that could not be used is
/// kept in the result's memoryProblem (the first problem met, said once).
void RecallMachine(CompareSettings& settings);
void RememberMachine(struct CompareResult& result);

/// Which rule ended the comparison.
enum class StopRule { Precision, TimeBudget, MaxRounds, Cancelled, Lost, NothingRan };
const char* Describe(StopRule rule);

/// One measured run as the comparison keeps it.
struct MeasuredRun {
    int process = 0;   ///< which measuring process, 0 first
    int round = 0;     ///< which round of the comparison, 0 first
    int position = 0;  ///< its place in its round's order, 0 first
    double wallMs = 0;
    double cpuMs = 0;
    double programMs = 0;
    long involuntarySwitches = 0;
    double waitMs = -1;
    bool disturbed = false;  ///< switched out or kept waiting
    double yardstickMs = 0;  ///< the yardstick around it (RunProbe::Yardstick)
    bool slowed = false;     ///< the yardstick says the machine was slower than its best
    bool leftOut = false;    ///< disturbed or slowed, and off in its own time too: not used, run again

    double Time(Measure measure) const { return measure == Measure::Wall ? wallMs : cpuMs; }
};

/// What a pass of the dominant operation holds, by Valgrind's counts (each
/// per counted pass).
struct PassCost {
    double instructions = 0;
    double firstLevelMisses = 0;
    double lastLevelMisses = 0;
    double mispredicted = 0;
};

/// Something a pass holds more or less of than the step before's, from the
/// counted build's operations and Valgrind's counts: why a pass got dearer
/// or cheaper.
enum class PassChange {
    SquareRoots,        ///< square roots taken
    VariantOperations,  ///< Variant operations (remainders, loop steps and tests, conversions)
    CandidateLoop,      ///< candidates: the outer loop's own work, shared by fewer or more passes
    Mispredicted,       ///< mispredicted branches
    CacheMisses,        ///< last-level cache misses
};
struct PassReason {
    PassChange change;
    double before = 0;  ///< per pass, the step before
    double now = 0;     ///< per pass, this step
};

/// A speedup split into less work and cheaper work: speedup = lessWork ×
/// cheaperWork, where lessWork is the ratio of the two steps' counted passes
/// of their dominant operation and cheaperWork the ratio of their times per pass.
struct WorkSplit {
    double lessWork = 0;
    stats::MedianInterval cheaperWork;
    /// Where Valgrind counted both steps: their passes' costs (this step's,
    /// the step before's), exact where the time is not.
    std::optional<PassCost> cost = {}, costBefore = {};
    std::vector<PassReason> reasons = {};  ///< what changed per pass, in PassChange's order
};

/// One step's part of a comparison.
struct ComparedStep {
    const StepDef* step = nullptr;
    std::optional<Failure> failure = {};  ///< why the step could not run at this bound
    Measure measure = Measure::Cpu;       ///< the clock its statistics read
    int repeats = 1;                      ///< runs a round (short steps run more often)
    std::size_t items = 0;                ///< items listed by one run
    std::vector<MeasuredRun> runs = {};   ///< every measured run
    std::size_t warmUpRuns = 0;           ///< all processes together
    bool verified = true;                 ///< every run, warm-up included, listed what its rule asks for
    std::string firstDifference = {};     ///< where a run first differed, when one did
    std::optional<OperationCounts> counts = {};  ///< from a separate counted run
    /// From a run under Valgrind after the timed rounds (CountInstructions);
    /// empty where none was asked for.
    std::optional<StepInstructions> instructions = {};

    // Statistics, set by ComputeStatistics from the kept runs.
    /// The step's time: per process the median of its round values (each the
    /// median of the round's runs), then across processes (AcrossProcesses);
    /// with one process, that process's interval alone.
    /// The step's time in this comparison, as measured across its processes:
    /// the stop rule judges it. (How far it moves between comparisons is the
    /// step's history's to say: StepHistory.)
    stats::MedianInterval time = {};
    stats::MedianInterval measured = {};
    /// The same on the logarithmic scale (the mean of the log process
    /// medians, its error and degrees of freedom): what the step's history
    /// and a baseline judge by. Valid with two processes or more.
    stats::LogMean logTime = {};
    /// How far the step's time moved between earlier comparisons here
    /// (RecallHistory), and its time with that added: the interval another
    /// comparison's median falls in. Not valid until the history is known.
    stats::BetweenComparisons history = {};
    stats::MedianInterval acrossComparisons = {};
    double wallMedianMs = 0;     ///< the steady clock, every kept run
    double cpuMedianMs = 0;      ///< the thread's CPU time, every kept run
    double programMedianMs = 0;  ///< the program's own timing, every kept run
    std::size_t processes = 0;   ///< processes it ran in
    std::size_t rounds = 0;      ///< rounds it has a value for
    std::size_t disturbed = 0;   ///< runs switched out or kept waiting
    std::size_t slowed = 0;      ///< runs on a machine slower than its best (the yardstick)
    std::size_t leftOut = 0;     ///< of those, left out and run again
    std::size_t outliers = 0;    ///< kept runs far off their process's median (flagged, not dropped)
    /// How many times faster than the step before it that ran, the first step
    /// that ran and the reference, paired by round within each process.
    std::optional<stats::MedianInterval> overPrevious = {}, overFirst = {}, overReference = {};
    std::optional<WorkSplit> why = {};  ///< overPrevious as less work × cheaper work

    bool Ran() const { return !failure && rounds > 0; }
    /// Whether its interval as measured is within ±precision %.
    bool MeasuredWithin(double precisionPercent) const {
        return measured.valid && measured.RelativeHalfWidth() <= precisionPercent / 100.0;
    }
    /// The median time per counted pass of the dominant operation, in ns.
    std::optional<double> NsPerPass() const;
    /// The dominant operation's counted passes; nothing without counts.
    std::optional<double> Passes() const;
    /// Valgrind's counts, where they were counted.
    const InstructionCounts* Counted() const;
    /// A count per counted pass of the dominant operation, e.g.
    /// PerPass(&InstructionCounts::ir) the instructions a pass takes.
    std::optional<double> PerPass(std::uint64_t (InstructionCounts::*count)() const) const;
    std::optional<double> PerPass(std::uint64_t InstructionCounts::*count) const;
    /// Per process, per round: the round's value (NaN where it has none).
    std::vector<std::vector<double>> RoundValues() const;
};

struct CompareResult {
    CompareSettings settings;
    int rounds = 0;     ///< all processes together
    int processes = 0;  ///< measuring processes started
    /// Of those, ended early because a whole round of theirs ran on a slowed
    /// machine: a process that starts slow stays slow, so its rounds would
    /// give nothing. They do not count towards the minimum for precision.
    int slowedProcesses = 0;
    StopRule stoppedBy = StopRule::Precision;
    std::vector<std::string> notReached = {};  ///< steps whose interval stayed wider than the precision
    double seconds = 0;                        ///< the whole comparison, warm-up and counting included
    std::vector<ComparedStep> steps = {};      ///< in the order given
    MachineContext context = {};
    Load load = {};
    std::string lost = {};  ///< why a measuring process was lost, when one was
    double yardstickBestMs = 0;    ///< YardstickBest over every run's yardstick
    /// What kept the yardstick's memory from the user's cache, recalling or
    /// remembering: the first problem met.
    CacheProblem memoryProblem = CacheProblem::None;

    /// A measuring process lost (could not start, ended, hung, or ran another
    /// build) as a failure of kind Lost with its reason; nothing otherwise,
    /// and nothing when a cancel ended the comparison.
    std::optional<Failure> ProcessFailure() const;
    /// The counting runs under Valgrind, where they were asked for.
    std::optional<InstructionRunInfo> instructionRun = {};

    /// How many times slower than the known best the machine ran throughout
    /// (the yardstick's best against settings.knownYardstickBestMs); 1 where
    /// either is unknown or they are too far apart to be believed
    /// (YardsticksComparable). For warnings only: never a verdict's reason.
    double MachineSlowdown() const;
    /// The remembered best is known but too far from today's to be believed.
    bool MemoryImplausible() const;

    /// Index of the reference step, when it takes part.
    std::optional<std::size_t> Reference() const;
    /// Index of the first step that ran.
    std::optional<std::size_t> First() const;
};

/// Computes every step's statistics and speedups from its runs: once, here,
/// for every report and every front end.
void ComputeStatistics(CompareResult& result);

/// Whether to stop: at least minProcesses and minRounds, then when every
/// step's interval is within the precision and was at the check before too
/// (a confirmed width: stopping at the first narrow interval would favour
/// the narrow ones), the time budget is used up, or maxRounds are reached.
/// Slowed processes (CompareResult::slowedProcesses) count towards the
/// minimum for the budget, not for the precision.
struct StopCheck {
    bool stop = false;
    StopRule rule = StopRule::Precision;
    std::vector<std::size_t> notReached;  ///< steps (indexes) not within the precision now
};
StopCheck CheckStop(const std::vector<bool>& withinNow, const std::vector<bool>& withinBefore, int processes,
                    int slowedProcesses, int rounds, double elapsedSeconds, const CompareSettings& settings);

/// The minimum is run: minProcesses processes and minRounds rounds, slowed
/// processes included. Until then the time budget stops nothing.
bool MinimumRun(const CompareSettings& settings, int processes, int rounds);
/// The minimum is run by processes that were not slowed: until then the
/// precision stops nothing and no step leaves the later processes.
bool MinimumSteady(const CompareSettings& settings, int processes, int slowedProcesses, int rounds);
/// maxRounds rounds or maxProcesses processes have run.
bool MaximumReached(const CompareSettings& settings, int processes, int rounds);

/// Called after every round with the result so far (statistics computed).
using CompareProgress = std::function<void(const CompareResult& soFar)>;

/// Compares the steps at the bound. Measuring processes (sessions) are
/// started one after another; each warms its steps until they are steady,
/// then runs rounds in which every step runs (short ones several times)
/// into fresh panels, in an order shuffled anew per round from the seed. The
/// number of rounds per process follows the measured variance within and
/// between processes and their costs; steps whose interval is within the
/// precision (confirmed) leave the later processes. It ends by CheckStop, or
/// when cancel asks (what was measured is kept). Every run's listing is
/// checked outside the timed interval; before the rounds each step is counted
/// once in its counted build, in this process. A step that refuses the bound is
/// recorded with its failure.
CompareResult RunCompare(SessionSource& source, const std::vector<const StepDef*>& steps,
                         const CompareSettings& settings, const bench::NumberFormat& format,
                         const CompareProgress& progress = {}, const CancelToken* cancel = nullptr);

}  // namespace zandrel::engine
