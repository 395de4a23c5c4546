#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Failure.h"
#include "engine/StepTable.h"
#include "stats/Summary.h"

namespace zandrel::engine {

/// A step to run, and whether it came from "all" (which may leave it out).
struct Selected {
    const StepDef* step = {};
    bool fromAll = {};
};

/// Expands "all" (dialog, 1 ... 8, reference) and keeps the order given,
/// each step once; unknown names are skipped.
std::vector<Selected> SelectSteps(const std::vector<std::string>& names);

/// Steps 1 to 4 try every divisor (or every divisor up to the first): their
/// time grows with the square of the bound. "all" leaves each out above the
/// bound where it would take several seconds; named explicitly it always runs.
/// bound is the bound text's leading integer. Returns the reason when it is
/// left out, empty otherwise.
std::string LeftOutOfAll(const Selected& selected, long long bound);

/// The leading integer of a bound text (blanks, a sign, digits; 0 without
/// digits; clamped to 32 bits): the number "all" compares with its limits.
long long LeadingInteger(const std::string& boundText);

/// The measurements of one step at one bound.
struct StepRecord {
    const StepDef* step = nullptr;
    std::string bound = {};  ///< the bound text as given
    std::size_t items = 0;
    stats::Summary program = {};  ///< the program's own timing, ms
    stats::Summary clock = {};    ///< the steady clock around the search, ms
    /// Why the step did not run; a record with a failure has no measurements.
    std::optional<Failure> failure = {};
    std::vector<double> programSamples = {};  ///< every measured run, in order
    std::vector<double> clockSamples = {};
};

/// Runs a step `warmup` times unmeasured and `repeat` times measured, each
/// into a fresh panel that keeps its items. A bound the step cannot take, or
/// memory running out, gives a record with its failure.
StepRecord MeasureStep(const StepDef& step, const std::string& boundText, int warmup, int repeat,
                       const bench::NumberFormat& format);

/// Spread above which repeated runs count as noisy (a busy machine).
inline constexpr double kNoisySpread = 0.20;

/// True when the measured runs spread widely by the program's own timing (the
/// spread the reports show): at least 3 runs of at least a tenth of a
/// millisecond (below that a single interruption dominates) and 20 steps of
/// the program's clock.
bool IsNoisy(const StepRecord& record);

}  // namespace zandrel::engine
