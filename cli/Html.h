#pragma once

#include <optional>
#include <string>

#include "Compare.h"
#include "Report.h"

namespace zandrel::cli {

/// One self-contained HTML page (inline SVG charts, inline style, no script,
/// nothing from the network): a comparison's chart, its tables (steps with
/// speedups and verification, counts, the baseline with its verdicts
/// highlighted) and the machine's context.
std::string CompareHtml(const CompareResult& result, const std::optional<std::string>& chartSvg);

/// The same for a sweep: the growth plot with its models, the tables and the context.
std::string SweepHtml(const Report& report, const std::optional<std::string>& plotSvg);

}  // namespace zandrel::cli
