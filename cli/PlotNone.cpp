/*
 * Gives the plotting entry points for a build without Qt Charts: each writer returns false with a
 * reason in error, and each SVG function returns nothing, so callers can report the reason.
 */
#include "Plot.h"

namespace zandrel::cli {

bool WritePlot(const Report&, const std::string&, std::string& error) {
    error = "this build of zandrel-cli has no plotting (Qt Charts was not found)";
    return false;
}

bool WriteSpeedupChart(const SpeedupChartData&, const std::string&, std::string& error) {
    error = "this build of zandrel-cli has no charts (Qt Charts was not found)";
    return false;
}

std::optional<std::string> PlotSvg(const Report&) { return std::nullopt; }
std::optional<std::string> SpeedupChartSvg(const SpeedupChartData&) { return std::nullopt; }

}  // namespace zandrel::cli
