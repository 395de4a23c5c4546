#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NumberFormat.h"
#include "Report.h"
#include "StepCatalog.h"

namespace zandrel::cli {

/// A step to run, and whether it came from "all" (which may leave it out).
struct Selected {
    const StepDef* step;
    bool fromAll;
};

/// Expands "all" (dialog, 1 ... 8, reference) and keeps the order given,
/// each step once.
std::vector<Selected> SelectSteps(const std::vector<std::string>& names);

/// Steps 1 to 4 try every divisor (or every divisor up to the first): their
/// time grows with the square of the bound. "all" leaves each out above the
/// bound where it would take several seconds; named explicitly it always runs.
/// Returns the reason when it is left out.
std::string LeftOutOfAll(const Selected& selected, const std::string& boundText);

/// Runs a step `warmup` times unmeasured and `repeat` times measured, each
/// into a fresh panel that keeps its items. Throws bench::RunError for a
/// bound the step cannot take.
StepRecord MeasureStep(const StepDef& step, const std::string& boundText, int warmup, int repeat,
                       const bench::NumberFormat& format);

/// Warns on stderr when the measured runs spread widely (a busy machine).
void WarnIfNoisy(const StepRecord& record);

/// Why a step could not run.
struct StepFailure {
    int exitCode;  ///< kExitRefused, or kExitOutOfMemory
    /// The reason: bare from CatchRefusal ("out of memory"), naming step and
    /// bound from TryStep ("step 8: bound \"-5\": subscript out of range: ...").
    std::string message;
};

/// Runs fn(). A bound a step cannot take, or memory running out, is returned
/// with its exit code and the bare reason ("out of memory"); nothing when
/// fn() returned.
std::optional<StepFailure> CatchRefusal(const std::function<void()>& fn);

/// "step <name>: bound "<bound>": <reason>", the bound quoted by its start.
std::string StepFailureMessage(const std::string& step, const std::string& boundText,
                               std::string_view reason);

/// CatchRefusal for a step, its message naming the step and the bound, and
/// printed on stderr as the runner's error.
std::optional<StepFailure> TryStep(const StepDef& step, const std::string& boundText,
                                   const std::function<void()>& fn);

/// The more serious of two exit codes: out of memory over a refused bound
/// over a differing listing over success.
int WorseExit(int a, int b);

}  // namespace zandrel::cli
