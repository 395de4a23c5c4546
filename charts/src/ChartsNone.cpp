/*
 * Gives both chart functions bodies that never draw: each ignores its data and format, writes into
 * error that Qt Charts was not found, and returns nullopt.
 */
#include "charts/Charts.h"

namespace zandrel::charts {

std::optional<std::string> GrowthPlot(const engine::SweepResult&, ImageFormat, std::string& error) {
    error = "this build of zandrel-cli has no plotting (Qt Charts was not found)";
    return std::nullopt;
}

std::optional<std::string> SpeedupChart(const reports::SpeedupChartData&, ImageFormat, std::string& error) {
    error = "this build of zandrel-cli has no charts (Qt Charts was not found)";
    return std::nullopt;
}

}  // namespace zandrel::charts
