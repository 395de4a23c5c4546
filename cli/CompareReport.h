#pragma once

#include <ostream>

#include "Compare.h"
#include "Report.h"

namespace zandrel::cli {

/// Writes a comparison: per step its items, median with 95 % CI, the
/// program's own time, runs, outliers, verification and its speedups over the
/// step before it, the first step and the reference; then the operation
/// counts with the time per dominant operation. CSV and JSON also carry every
/// raw sample, the seed, the stop rule and the machine's context.
void WriteCompare(const CompareResult& result, Format format, std::ostream& out);

/// The speedup chart's data: every step's speedup over the first listed step.
struct SpeedupBar {
    std::string caption;
    MedianInterval speedup;
};
struct SpeedupChartData {
    std::string baseCaption;
    std::vector<SpeedupBar> bars;             ///< the reference excluded
    std::optional<MedianInterval> reference;  ///< the reference's speedup, drawn as a line
};
SpeedupChartData ChartData(const CompareResult& result);

/// The comparison's one-line summary (bound, rounds, seed, stop rule).
std::string CompareSummary(const CompareResult& result);

/// The comparison's tables: steps with speedups, counts, and the baseline.
std::vector<TextTable> CompareTables(const CompareResult& result);

}  // namespace zandrel::cli
