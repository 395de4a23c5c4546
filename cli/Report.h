#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Context.h"
#include "Statistics.h"
#include "TextTable.h"

namespace zandrel::cli {

/// The measurements of one step at one bound.
struct StepRecord {
    std::string step;
    std::string caption;
    std::string bound;  // the bound text as given
    std::size_t items = 0;
    Summary program;  ///< the program's own timing, ms
    Summary clock;    ///< the steady clock around the search, ms
    /// Why the step did not run (a bound it cannot take, memory running
    /// out); empty when it ran. A record with an error has no measurements.
    std::string error = {};
    std::vector<double> programSamples = {};  ///< every measured run, in order
    std::vector<double> clockSamples = {};
    /// Sweeps: the step's dominant operation and how often a counted run did it.
    std::string operation = {};
    std::optional<double> operations = {};
};

/// What the two growth models say a step takes at a bound beyond the sweep,
/// and (with --check) what it took.
struct Prediction {
    long long bound = 0;
    double powerLawMs = 0;
    std::optional<double> costModelMs;  ///< where the step has a counted build
    std::optional<double> measuredMs;   ///< --check
};

/// The growth exponent of one step over a sweep.
struct GrowthRecord {
    std::string step;
    std::string caption;
    GrowthFit fit;
    std::optional<CostFit> cost = {};  ///< time = a + b * operations
    std::string operation = {};        ///< the operation counted for it
    std::optional<Prediction> prediction = {};
};

/// What a run or a sweep reports: plain records, written by any reporter.
struct Report {
    std::vector<StepRecord> steps;
    std::vector<GrowthRecord> growth;            ///< sweeps only
    std::optional<MachineContext> context = {};  ///< written to JSON when set
};

enum class Format { Table, Csv, Json, Markdown };

/// The report's tables (steps, growth), as the table and Markdown reporters
/// show them: optional columns left out where every value is empty.
std::vector<TextTable> ReportTables(const Report& report);

/// Writes the report in the given format. Texts from the command line (the
/// bound, messages) may hold any bytes: JSON gets them as valid UTF-8, the
/// other formats with control characters escaped.
void WriteReport(const Report& report, Format format, std::ostream& out);

}  // namespace zandrel::cli
