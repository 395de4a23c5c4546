#pragma once

#include <optional>
#include <string>

#include "engine/Sweep.h"
#include "reports/CompareReport.h"

namespace zandrel::reports {

/// One self-contained HTML page (inline SVG charts, inline style, no script,
/// nothing from the network): a comparison's chart, its tables (steps with
/// speedups and verification, counts, the baseline with its verdicts
/// highlighted by their tone) and the machine's context.
std::string CompareHtml(const CompareReport& report, const std::optional<std::string>& chartSvg);

/// The same for a sweep: the growth plot with its models, the tables and the context.
std::string SweepHtml(const engine::SweepResult& sweep, const std::optional<std::string>& plotSvg);

}  // namespace zandrel::reports
