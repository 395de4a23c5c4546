#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/StepTable.h"

namespace zandrel::engine {

class CancelToken;
struct CompareResult;

/// What Callgrind counted over one search: instructions, data accesses, the
/// simulated caches' misses and the simulated branch predictor's misses.
/// Exact: the same build at the same bound counts the same instructions in
/// every run, whatever else the machine does.
struct InstructionCounts {
    std::uint64_t ir = 0;    ///< instructions executed
    std::uint64_t dr = 0;    ///< data reads
    std::uint64_t dw = 0;    ///< data writes
    std::uint64_t i1mr = 0;  ///< first-level misses: instruction fetches
    std::uint64_t d1mr = 0;  ///< first-level misses: data reads
    std::uint64_t d1mw = 0;  ///< first-level misses: data writes
    std::uint64_t ilmr = 0;  ///< last-level misses: instruction fetches
    std::uint64_t dlmr = 0;  ///< last-level misses: data reads
    std::uint64_t dlmw = 0;  ///< last-level misses: data writes
    std::uint64_t bc = 0;    ///< conditional branches
    std::uint64_t bcm = 0;   ///< of those, mispredicted
    std::uint64_t bi = 0;    ///< indirect branches (calls through pointers, switch tables)
    std::uint64_t bim = 0;   ///< of those, mispredicted

    std::uint64_t FirstLevelMisses() const { return i1mr + d1mr + d1mw; }
    std::uint64_t LastLevelMisses() const { return ilmr + dlmr + dlmw; }
    std::uint64_t Mispredicted() const { return bcm + bim; }
    bool operator==(const InstructionCounts&) const = default;
};

/// The one list of the counts: Callgrind's event name and the key JSON,
/// CSV and the saved file use.
struct InstructionField {
    std::string_view event;
    std::string_view key;
    std::uint64_t InstructionCounts::*member;
};
const std::vector<InstructionField>& InstructionFields();

/// The counts in a Callgrind output file (its "events:" line and its
/// "totals:" or "summary:" line); nothing when it holds none.
std::optional<InstructionCounts> ParseCallgrindOutput(std::string_view text);

/// One simulated cache as Valgrind takes it: its number of sets must be a
/// power of two.
struct SimulatedCache {
    std::size_t bytes = 0;
    unsigned ways = 0;
    unsigned lineBytes = 0;
    bool operator==(const SimulatedCache&) const = default;
};

/// The caches Callgrind simulates, so its misses are this machine's: read
/// from sysfs (size, ways, line), else the one size /proc/cpuinfo gives as
/// the last level (8 ways assumed); a cache left empty is Valgrind's own
/// guess. `source` says where they came from.
struct CacheGeometry {
    std::optional<SimulatedCache> i1, d1, ll;
    std::string source;
    bool operator==(const CacheGeometry&) const = default;
};
CacheGeometry ReadCacheGeometry();

/// A cache as the machine reports it, made one Valgrind accepts: its sets
/// rounded down to a power of two, the ways raised to keep the size where
/// they divide it, else the size rounded down. Nothing for a cache that
/// makes no sense (no size, no ways or a line that is no power of two).
std::optional<SimulatedCache> Simulable(std::size_t bytes, unsigned ways, unsigned lineBytes);

/// "--I1=32768,8,64" and the like, for the caches that are known.
std::vector<std::string> CacheArguments(const CacheGeometry& caches);

/// Instructions rose by more than this (a fraction) count as "more
/// instructions" (--instruction-threshold); counts are exact, so the
/// threshold is the change the user cares about, not noise.
inline constexpr double kInstructionThreshold = 0.005;

/// How a step's instruction count compares with the baseline's.
enum class InstructionVerdict { More, Fewer, Same };

/// One step counted in two builds, or now and in a baseline.
struct InstructionComparison {
    const StepDef* step = nullptr;
    std::uint64_t now = 0;
    std::uint64_t baseline = 0;  ///< the other build's, or the baseline's
    InstructionVerdict verdict = InstructionVerdict::Same;
    double Ratio() const {
        return baseline > 0 ? static_cast<double>(now) / static_cast<double>(baseline) : 0;
    }
};

/// More (or fewer) where the instructions changed by more than threshold
/// (a fraction), else the same.
InstructionComparison JudgeInstructions(const StepDef& step, std::uint64_t now, std::uint64_t baseline,
                                        double threshold);

/// Why a step's instructions were not counted.
enum class InstructionStatus {
    Counted,
    NoValgrind,  ///< Valgrind is not installed
    TooLong,     ///< its run under Valgrind would take longer than the budget left
    Failed,      ///< Valgrind or the counting process failed (message)
    Cancelled,   ///< cancelled before or while it ran
    NotRun,      ///< the step did not run in the comparison
};

/// One step's counting run under Valgrind.
struct StepInstructions {
    InstructionStatus status = InstructionStatus::NotRun;
    InstructionCounts counts = {};  ///< when Counted
    double estimatedSeconds = 0;    ///< its run under Valgrind, as estimated before
    double budgetSeconds = 0;       ///< TooLong: what the budget had left
    double seconds = 0;             ///< what the run took
    std::string message = {};       ///< Failed: why
    bool operator==(const StepInstructions&) const = default;
};

/// What counting instructions needs, and how much time it may take.
struct InstructionSettings {
    std::string valgrind = {};  ///< the program's path; empty: not installed
    /// Seconds for all of a comparison's counting runs together, the
    /// calibration included: a run estimated to overrun what is left is
    /// not started.
    double budgetSeconds = 120;
    CacheGeometry caches = {};
};

/// Valgrind's path from PATH, or "".
std::string FindValgrind();

/// The settings for this machine: Valgrind from PATH, the caches from sysfs.
InstructionSettings DefaultInstructionSettings();

/// How long Valgrind takes here, from one tiny run: the yardstick under
/// Callgrind against its native best.
struct ValgrindCalibration {
    double slowdown = 0;       ///< times slower than a native run
    double startSeconds = 0;   ///< Valgrind's start and end around the search
    std::string message = {};  ///< why it failed; "" when it did not
};

/// A step's run under Valgrind in seconds, from its native time (ms): a warm-up
/// run and the counted one, each slowed by the calibration's factor, plus
/// Valgrind's start.
double EstimateSeconds(double nativeMs, const ValgrindCalibration& calibration);

/// Runs `arguments` (a program and its arguments, started by exec) under
/// Callgrind with the caches simulated and collection off until the program
/// asks for it; returns the counts the program collected and what it wrote
/// to standard output. A failure sets `message`. Killed when cancelled or
/// after limitSeconds.
struct ValgrindRun {
    std::optional<InstructionCounts> counts = {};
    std::string output = {};
    double seconds = 0;
    bool cancelled = false;
    std::string message = {};
};
ValgrindRun RunUnderValgrind(const InstructionSettings& settings, const std::vector<std::string>& arguments,
                             double limitSeconds, const CancelToken* cancel = nullptr);

/// The argument that makes a front end's main() call CountingProcessMain
/// (argv[1]); the counting process's own arguments follow.
inline constexpr const char* kCountingProcessArgument = "--counting-process";

/// The main of a counting process (under Valgrind): `yardstick` runs the
/// yardstick instrumented; `step NAME BOUND SEPARATOR` (hex) runs the step
/// once warm, then once collected, the client requests around its search
/// alone. Writes one line; returns the exit code.
int CountingProcessMain(int argc, char** argv);

/// The calibration: `executable` (a program whose main calls
/// CountingProcessMain) runs the yardstick under Callgrind; nativeYardstickMs
/// is its best without.
ValgrindCalibration CalibrateValgrind(const std::string& executable, const InstructionSettings& settings,
                                      double nativeYardstickMs, const CancelToken* cancel = nullptr);

/// Counts one step's search at the bound in `executable` (this program, or
/// another build of it) under Callgrind; limitSeconds ends a run that
/// overruns.
StepInstructions CountStepInstructions(const std::string& executable, const StepDef& step,
                                       const std::string& boundText, const bench::NumberFormat& format,
                                       const InstructionSettings& settings, double limitSeconds,
                                       const CancelToken* cancel = nullptr);

/// A comparison's counting runs as a whole.
struct InstructionRunInfo {
    ValgrindCalibration calibration = {};
    CacheGeometry caches = {};
    double budgetSeconds = 0;
    double seconds = 0;  ///< all the counting runs took, the calibration included
    bool valgrindMissing = false;
};

/// Counting runs that share one calibration and one budget: a step whose
/// run would overrun what is left of the budget is refused with its
/// estimate, the others counted in whichever build they are asked of.
class InstructionCounter {
public:
    /// Calibrates Valgrind once with `calibrateWith`; nativeYardstickMs is
    /// the yardstick's best without Valgrind (0: timed here).
    InstructionCounter(const std::string& calibrateWith, const InstructionSettings& settings,
                       double nativeYardstickMs, const CancelToken* cancel = nullptr);
    /// Why a step of nativeMs a run cannot be counted `runs` times now
    /// (no Valgrind, cancelled, a failed calibration, over the budget left);
    /// nothing when it can.
    std::optional<StepInstructions> Refusal(double nativeMs, int runs = 1) const;
    /// Counts the step's search in `executable` (this build or another).
    StepInstructions Count(const std::string& executable, const StepDef& step, const std::string& boundText,
                           const bench::NumberFormat& format, double nativeMs);
    /// The counting so far: calibration, caches, budget and time taken.
    InstructionRunInfo Info() const;

private:
    bool Cancelled() const;
    double SecondsLeft() const;

    InstructionSettings m_settings;
    const CancelToken* m_cancel;
    std::chrono::steady_clock::time_point m_start;
    InstructionRunInfo m_info;
};

/// Called before each step's counting run: its index, and how many there are.
using InstructionProgress = std::function<void(std::size_t step, std::size_t steps)>;

/// Counts the instructions of every step that ran in a comparison, in
/// `executable`, after its timed rounds: calibrates Valgrind once, then runs
/// each step whose estimate fits the budget left, and refuses the others
/// with their estimate. Sets every step's `instructions` and the result's
/// `instructionRun`.
void CountInstructions(CompareResult& result, const std::string& executable,
                       const InstructionSettings& settings, const bench::NumberFormat& format,
                       const InstructionProgress& progress = {}, const CancelToken* cancel = nullptr);

/// The executable path of the running program (for CountInstructions).
std::string SelfExecutable();

}  // namespace zandrel::engine
