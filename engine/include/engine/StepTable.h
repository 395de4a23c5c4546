#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/NumberFormat.h"
#include "zandrel/Counting.h"
#include "zandrel/ListingRule.h"
#include "zandrel/Panel.h"

namespace zandrel::engine {

/// One run's times in milliseconds: by the program's own timing (the dialog's
/// whole-millisecond ticks, the workbench's stopwatch; for the reference, the
/// steady clock) and by the steady clock around the whole search.
struct Timing {
    double programMs = 0;
    double clockMs = 0;
};

/// The pass that dominates a step's time (one trip through its innermost
/// loop), for the time per pass and the growth model: what it is, what one
/// pass holds, and how to read their count from a counted run.
struct DominantOperation {
    std::string_view name;   ///< e.g. "divisor tried"
    std::string_view holds;  ///< what one pass does, e.g. "a 32-bit remainder and the loop's step"
    std::uint64_t (*count)(const OperationCounts&);
};

/// Everything the runner knows about one search it can run: the dialog's, a
/// workbench step, or the reference generator. Read these facts from here,
/// never from a step's name.
struct StepDef {
    std::string name;     ///< "dialog", "1" ... "8", "reference": what the command line accepts
    std::string caption;  ///< the button's caption (German), or the reference's
    ListingRule listing;  ///< which numbers it lists
    /// Above this bound "all" leaves the step out (0: never): its time grows
    /// with the square of the bound.
    std::int64_t allLimit = 0;
    bool isReference = false;  ///< libprimesieve for comparison, not one of the programs' searches
    bool isDialog = false;     ///< the dialog's search, not a workbench step
    /// The resolution of the program's own timing, ms (the dialog's ticks: 1; 0: fine).
    double programResolutionMs = 0;
    DominantOperation dominant = {};

    /// The bound the step reads from a bound text: the dialog's leading
    /// integer, or the workbench's number reading. Throws bench::RunError
    /// where the step refuses the text.
    std::function<std::int64_t(const std::string& boundText, const bench::NumberFormat&)> readBound = {};
    /// Runs the step once on the panel. Throws bench::RunError for a bound
    /// the step cannot take, and whatever the panel throws.
    std::function<Timing(Panel&, const bench::NumberFormat&)> run = {};
    /// Runs the counted build of the step's search once (the same sources
    /// compiled with counting on) and returns what it did; empty for a step
    /// without one (the reference). Never call it inside a timed run.
    /// stopAsked (may be empty) is asked at every item listed; true ends the
    /// run by throwing SearchStopped (zandrel/CountingPanel.h).
    std::function<OperationCounts(const std::string& boundText, const bench::NumberFormat&,
                                  const std::function<bool()>& stopAsked)>
        count = {};
    /// The bytes of the array a run allocates at a bound (the sieve's two
    /// bytes a number); empty for steps whose memory does not grow so.
    std::function<std::size_t(long long bound)> arrayBytes = {};
    /// What the step changes against the one before it in the ladder, and
    /// why that pays here or does not: one sentence for a learner (English;
    /// Tr gives the German the windows, the CLI and the reports show).
    std::string_view changes = {};
    /// What one pass of `dominant` is, so that counts of passes of different
    /// steps are read for what they are: "one pass = one trial division ..."
    /// (English; Tr gives the German).
    std::string_view onePass = {};
};

/// Called right outside the clock around each run's search, so a counting
/// process can bracket the search alone with Valgrind's client requests;
/// nothing is called while none is set (timed runs pay one test of a null
/// pointer, outside their clock).
struct SearchBracket {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
    /// The step's own clock (the dialog's ticks, the workbench's stopwatch)
    /// reads as standing still: a search formats the time it took into its
    /// result text, and the digits of a different time take a few other
    /// instructions, which would make a count differ from run to run.
    bool stillClocks = false;
};
void SetSearchBracket(SearchBracket bracket);

/// The name that selects every step.
inline constexpr std::string_view kAllSteps = "all";

/// Every step in the order "all" runs them: dialog, 1 ... 8, reference.
const std::vector<StepDef>& AllSteps();

/// The step named name, or nullptr.
const StepDef* FindStep(std::string_view name);

/// Names accepted on the command line: the steps and "all".
std::vector<std::string> StepNames();

}  // namespace zandrel::engine
