#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NumberFormat.h"
#include "zandrel/ListingRule.h"
#include "zandrel/Panel.h"

namespace zandrel::cli {

/// One search the runner can run: the dialog's, a workbench step, or the
/// reference generator.
struct StepDef {
    std::string name;     ///< "dialog", "1" ... "8", "reference"
    std::string caption;  ///< the button's caption (German), or the reference's
    ListingRule listing;  ///< which numbers it lists, from the step's own table
    /// Above this bound "all" leaves the step out (0: never), from the step's own table.
    std::int64_t allLimit;
    /// How it reads a bound text: the dialog's leading integer, or the
    /// workbench's number reading (which may refuse the text).
    bool readsLeadingInteger;
};

/// The bound a step reads from a bound text. Throws bench::RunError where the
/// step refuses the text.
std::int64_t ReadBound(const StepDef& step, const std::string& boundText, const bench::NumberFormat& format);

/// Every step in the order "all" runs them.
const std::vector<StepDef>& AllSteps();

/// The step named name, or nullptr.
const StepDef* FindStep(std::string_view name);

/// Names accepted on the command line: the steps and "all".
std::vector<std::string> StepNames();

/// One run's times in milliseconds: by the program's own timing (the dialog's
/// whole-millisecond ticks, the workbench's stopwatch; for the reference, the
/// steady clock) and by the steady clock around the whole search.
struct Timing {
    double programMs = 0;
    double clockMs = 0;
};

/// Runs a step once on the panel. Throws bench::RunError for a bound the step
/// cannot take, and whatever the panel throws.
Timing RunStep(const StepDef& step, Panel& panel, const bench::NumberFormat& format);

}  // namespace zandrel::cli
