#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Baseline.h"
#include "engine/Compare.h"
#include "engine/Context.h"
#include "engine/Measure.h"
#include "engine/Sweep.h"
#include "zandrel/Counting.h"

namespace zandrel::saved {

/// The layout a result is saved in: the value of its "zandrel_cli_result"
/// field. 1: this release's first files (the JSON report, two layouts of
/// samples); 2: one layout for every kind, the samples as columns (one
/// array a field). Both are read.
inline constexpr int kFormatVersion = 2;

/// Files larger than this are refused before they are parsed.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

/// One measured run.
struct SavedSample {
    double clockMs = 0;                ///< the steady clock around the search
    double programMs = 0;              ///< the program's own timing
    std::optional<int> position = {};  ///< its place in its round (comparisons)
    // Comparisons: where and how undisturbed it ran.
    std::optional<double> cpuMs = {};  ///< the measuring thread's CPU time
    int process = 0;
    int round = 0;
    long involuntarySwitches = 0;
    double waitMs = -1;
    bool disturbed = false;
    double yardstickMs = 0;
    bool slowed = false;
    bool leftOut = false;

    bool operator==(const SavedSample&) const = default;
};

/// One step's part of a saved result (in a sweep, one step at one bound).
struct SavedStep {
    std::string name = {};
    std::string caption = {};
    std::string bound = {};  ///< the bound text; empty where the result has one bound for all
    std::string error = {};  ///< why it did not run; a step with an error has no samples
    std::size_t items = 0;
    std::vector<SavedSample> samples = {};
    std::optional<OperationCounts> counts = {};  ///< comparisons: from the counted run
    /// comparisons with --instructions: Valgrind's counts of its search
    std::optional<engine::InstructionCounts> instructions = {};
    std::optional<double> operations = {};       ///< sweeps: the dominant operation's count
    bool verified = true;                        ///< comparisons: every run listed what its rule asks
    std::string firstDifference = {};
    std::string measure = {};  ///< comparisons: the clock its statistics read ("wall" or "cpu")

    bool operator==(const SavedStep&) const = default;
};

/// A result of `run`, `compare` or `sweep` as it is saved with --save: the
/// raw measurements (statistics are computed again when it is read), the
/// machine's context and the command line.
struct SavedResult {
    int version = kFormatVersion;
    std::string kind;  ///< "run", "compare" or "sweep"
    std::vector<std::string> commandLine;
    std::string bound;                  ///< run and compare: the bound text
    std::optional<std::uint64_t> seed;  ///< compare
    engine::MachineContext context;
    std::vector<SavedStep> steps;

    bool operator==(const SavedResult&) const = default;
};

SavedResult FromRun(const std::vector<engine::StepRecord>& records, const engine::MachineContext& context,
                    const std::string& bound, std::vector<std::string> commandLine);
SavedResult FromCompare(const engine::CompareResult& result, std::vector<std::string> commandLine);
SavedResult FromSweep(const engine::SweepResult& result, std::vector<std::string> commandLine);

/// The file's text: JSON, every text valid UTF-8.
std::string Save(const SavedResult& result);

/// Reads a saved result from text. Nothing, with the reason in error
/// ("is not a JSON file", "is damaged: ..."), when it is not one; `name` names
/// the file in that reason.
std::optional<SavedResult> Parse(std::string_view text, const std::string& name, std::string& error);

/// Reads the file at path (at most kMaxFileBytes) and parses it.
std::optional<SavedResult> Load(const std::string& path, std::string& error);

/// A saved run or compare read as a baseline to compare against; a sweep, a
/// result that names no bound (as a text) or whose steps have no valid
/// samples is refused with the reason.
std::optional<engine::Baseline> LoadBaseline(const std::string& path, std::string& error);

/// A saved comparison as the comparison it was: its runs, counts and
/// listings' checks, the statistics computed again from the runs (the
/// settings it does not keep at their defaults), so a report can be written
/// from it without measuring. Nothing, with the reason in error, for another
/// kind of result or a step this build does not know.
std::optional<engine::CompareResult> CompareOf(const SavedResult& result, std::string& error);

/// The same for a result already read; path names it.
std::optional<engine::Baseline> BaselineOf(const SavedResult& result, const std::string& path,
                                           std::string& error);

}  // namespace zandrel::saved
