#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Context.h"
#include "engine/Failure.h"
#include "engine/StepTable.h"
#include "stats/MedianInterval.h"
#include "zandrel/Counting.h"

namespace zandrel::engine {

/// A step taking part in a comparison, and how one run of it goes (tests
/// give their own run to inject faults).
struct Contender {
    const StepDef* step = nullptr;
    std::function<Timing(Panel&)> run;
};

/// The contenders for steps, each run as its table entry says.
std::vector<Contender> ContendersFor(const std::vector<const StepDef*>& steps,
                                     const bench::NumberFormat& format);

struct CompareSettings {
    std::string bound = "1000";  ///< the bound text, as typed
    double precision = 1.0;      ///< percent: stop once every median's 95 % CI is within ± this
    double maxSeconds = 60;      ///< time budget for the whole comparison
    int minRounds = 5;           ///< never fewer rounds
    int maxRounds = 1000;        ///< never more rounds
    std::uint64_t seed = 0;      ///< of the shuffled order in each round
};

/// Which rule ended the rounds.
enum class StopRule { Precision, TimeBudget, MaxRounds, Cancelled };
const char* Describe(StopRule rule);

/// Whether to stop after `rounds` rounds of samples (one vector of times per
/// step) taking `elapsedSeconds`: at least minRounds, then when every median's
/// CI is within the precision, the time budget is used up, or maxRounds are
/// reached. notReached lists the steps whose CI is still wider.
struct StopCheck {
    bool stop = false;
    StopRule rule = StopRule::Precision;
    std::vector<std::size_t> notReached = {};
};
StopCheck CheckStop(const std::vector<std::vector<double>>& samples, int rounds, double elapsedSeconds,
                    const CompareSettings& settings);

/// One step's part of a comparison.
struct ComparedStep {
    const StepDef* step = nullptr;
    std::optional<Failure> failure = {};         ///< why the step could not run at this bound
    std::size_t items = 0;                       ///< items listed by one run
    std::vector<double> clockMs = {};            ///< steady clock per round, in round order
    std::vector<double> programMs = {};          ///< the program's own timing per round
    std::vector<int> position = {};              ///< its place in each round's order, 0 first
    bool verified = true;                        ///< every measured run listed what its rule asks for
    std::string firstDifference = {};            ///< where a run first differed, when one did
    std::optional<OperationCounts> counts = {};  ///< from a separate counted run

    /// How many times faster than the step before it that ran, the first
    /// step that ran and the reference, paired by round; set by the comparison.
    std::optional<stats::MedianInterval> overPrevious = {}, overFirst = {}, overReference = {};

    bool Ran() const { return !failure && !clockMs.empty(); }
    stats::MedianInterval Clock() const { return stats::MedianWithInterval(clockMs); }
    double ProgramMedian() const;
    std::vector<bool> Outliers() const;
    /// The median time per dominant operation in nanoseconds, when counted.
    std::optional<double> NsPerOperation() const;
};

struct CompareResult {
    CompareSettings settings = {};
    int rounds = 0;
    StopRule stoppedBy = StopRule::Precision;
    std::vector<std::string> notReached = {};  ///< steps whose CI stayed wider than the precision
    double seconds = 0;                        ///< the whole comparison, warm-up and counting included
    std::vector<ComparedStep> steps = {};      ///< in the order given
    MachineContext context = {};

    /// Index of the reference step, when it takes part.
    std::optional<std::size_t> Reference() const;
    /// Index of the first step that ran.
    std::optional<std::size_t> First() const;
};

/// Sets every step's speedups over the step before it, the first step and
/// the reference (computed here once, read by every report).
void ComputeSpeedups(CompareResult& result);

/// Asked for by a front end, checked between runs.
class CancelToken {
public:
    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

/// Called after every round with the result so far (speedups computed).
using CompareProgress = std::function<void(const CompareResult& soFar)>;

/// Compares the contenders at the bound: one warm-up run of each, then rounds
/// in which each runs once into a fresh panel, in an order shuffled anew per
/// round from the seed, until CheckStop says so or cancel is asked for (the
/// rounds done so far are kept). After every measured run, outside the timed
/// interval, its listing is checked against libprimesieve under the step's
/// rule; at the end each step is counted once in its counted build. A step
/// that refuses the bound is recorded with its failure and left out of the
/// rounds.
CompareResult RunCompare(const std::vector<Contender>& contenders, const CompareSettings& settings,
                         const bench::NumberFormat& format, const CompareProgress& progress = {},
                         const CancelToken* cancel = nullptr);

}  // namespace zandrel::engine
