#pragma once

#include <optional>
#include <string>

#include "CompareReport.h"
#include "Report.h"

namespace zandrel::cli {

/// Draws time against bound on log-log axes, one line per step with its
/// German caption in the legend, to an .svg or .png file. False with a reason
/// in error when it cannot (no plotting in this build, a file not written).
bool WritePlot(const Report& report, const std::string& path, std::string& error);

/// Draws each step's speedup over the first step as a horizontal bar on a
/// logarithmic axis, its 95 % interval as whiskers and the reference as a
/// vertical line, with German captions, to an .svg or .png file (1000 x 600).
bool WriteSpeedupChart(const SpeedupChartData& data, const std::string& path, std::string& error);

/// The same drawings as SVG text, for an HTML page; nothing in a build without charts.
std::optional<std::string> PlotSvg(const Report& report);
std::optional<std::string> SpeedupChartSvg(const SpeedupChartData& data);

}  // namespace zandrel::cli
