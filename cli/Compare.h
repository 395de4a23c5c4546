#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Context.h"
#include "NumberFormat.h"
#include "Saved.h"
#include "Statistics.h"
#include "StepCatalog.h"
#include "zandrel/Counting.h"

namespace zandrel::cli {

/// A step taking part in a comparison, and how one run of it goes.
struct Contender {
    const StepDef* step;
    std::function<Timing(Panel&)> run;
};

struct CompareSettings {
    std::string bound = "1000";  ///< the bound text, as typed
    double precision = 1.0;      ///< percent: stop once every median's 95 % CI is within ± this
    double maxSeconds = 60;      ///< time budget for the whole comparison
    int minRounds = 5;           ///< never fewer rounds
    int maxRounds = 1000;        ///< never more rounds
    std::uint64_t seed = 0;      ///< of the shuffled order in each round
};

/// Which rule ended the rounds.
enum class StopRule { Precision, TimeBudget, MaxRounds };
const char* Describe(StopRule rule);

/// Whether to stop after `rounds` rounds of samples (one vector of times per
/// step) taking `elapsedSeconds`: at least minRounds, then when every median's
/// CI is within the precision, the time budget is used up, or maxRounds are
/// reached. notReached lists the steps whose CI is still wider.
struct StopCheck {
    bool stop = false;
    StopRule rule = StopRule::Precision;
    std::vector<std::size_t> notReached;
};
StopCheck CheckStop(const std::vector<std::vector<double>>& samples, int rounds, double elapsedSeconds,
                    const CompareSettings& settings);

/// One step's part of a comparison.
struct ComparedStep {
    std::string name;
    std::string caption;
    std::string error;                      ///< why the step could not run at this bound; empty when it ran
    int errorExitCode = 0;                  ///< the exit code that reason calls for
    std::size_t items = 0;                  ///< items listed by one run
    std::vector<double> clockMs;            ///< steady clock per round, in round order
    std::vector<double> programMs;          ///< the program's own timing per round
    std::vector<int> position;              ///< its place in each round's order, 0 first
    bool verified = true;                   ///< every measured run listed what its rule asks for
    std::string firstDifference;            ///< where a run first differed, when one did
    std::optional<OperationCounts> counts;  ///< from a separate counted run

    MedianInterval Clock() const { return MedianWithInterval(clockMs); }
    double ProgramMedian() const { return Summarise(programMs).median; }
    std::vector<bool> Outliers() const { return OutlierFlags(clockMs); }
};

struct CompareResult {
    CompareSettings settings;
    int rounds = 0;
    StopRule stoppedBy = StopRule::Precision;
    std::vector<std::string> notReached;  ///< steps whose CI stayed wider than the precision
    double seconds = 0;                   ///< the whole comparison, warm-up and counting included
    std::vector<ComparedStep> steps;      ///< in the order given
    MachineContext context;
    std::string baselineFile;                  ///< compared against, when given
    std::vector<BaselineComparison> baseline;  ///< per step present in both

    /// Index of the reference step, when it takes part.
    std::optional<std::size_t> Reference() const;
    /// How many times faster step `index` ran than step `base`, paired by round.
    MedianInterval SpeedupOver(std::size_t base, std::size_t index) const;
};

/// Compares the contenders at the bound: one warm-up run of each, then rounds
/// in which each runs once into a fresh panel, in an order shuffled anew per
/// round from the seed, until CheckStop says so. After every measured run,
/// outside the timed interval, its listing is checked against libprimesieve
/// under the step's rule; at the end each step is counted once in its
/// counted build. A step that refuses the bound is recorded with its error
/// and left out of the rounds.
CompareResult RunCompare(const std::vector<Contender>& contenders, const CompareSettings& settings,
                         const bench::NumberFormat& format);

}  // namespace zandrel::cli
