#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Baseline.h"
#include "engine/Compare.h"
#include "reports/Format.h"
#include "reports/Table.h"

namespace zandrel::reports {

/// A comparison and, when it was measured against one, the baseline's verdicts.
struct CompareReport {
    const engine::CompareResult& result;
    std::string baselineFile = {};                          ///< empty: no baseline
    std::vector<engine::BaselineComparison> baseline = {};  ///< per step present in both
};

/// The comparison's one-line summary: bound, rounds, time, seed, stop rule.
std::string StopLine(const engine::CompareResult& result);

/// The comparison's tables: steps with speedups, counts, and the baseline's
/// verdicts when there is one.
std::vector<Table> CompareTables(const CompareReport& report);

/// Writes a comparison: per step its items, median with 95 % CI, the
/// program's own time, runs, outliers, verification and its speedups over the
/// step before it, the first step and the reference; then the operation
/// counts with the time per dominant operation. CSV and JSON also carry every
/// raw sample, the seed, the stop rule and the machine's context.
void WriteCompare(const CompareReport& report, Format format, std::ostream& out);

/// The speedup chart's data: every step's speedup over the first step that ran.
struct SpeedupBar {
    std::string caption;
    stats::MedianInterval speedup;
};
struct SpeedupChartData {
    std::string baseCaption;
    std::vector<SpeedupBar> bars;                    ///< the reference excluded
    std::optional<stats::MedianInterval> reference;  ///< the reference's speedup, drawn as a line
};
SpeedupChartData ChartData(const engine::CompareResult& result);

}  // namespace zandrel::reports
