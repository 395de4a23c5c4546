#pragma once

#include <optional>
#include <string>

#include "engine/Sweep.h"
#include "reports/CompareReport.h"

namespace zandrel::charts {

/// The picture formats a chart is drawn in.
enum class ImageFormat { Svg, Png };

/// The image format a file name asks for (".svg", ".png"), or nothing.
std::optional<ImageFormat> ImageFormatOf(const std::string& path);

/// Draws time against bound on log-log axes, one line per step with its
/// German caption in the legend, the growth models dashed and dotted, into an
/// image (1000 x 600). Nothing, with the reason in error, when it cannot (no
/// charts in this build).
std::optional<std::string> GrowthPlot(const engine::SweepResult& sweep, ImageFormat format,
                                      std::string& error);

/// Draws each step's speedup over the first step as a horizontal bar on a
/// logarithmic axis, its 95 % interval as whiskers and the reference as a
/// vertical line, with German captions, into an image (1000 x 600).
std::optional<std::string> SpeedupChart(const reports::SpeedupChartData& data, ImageFormat format,
                                        std::string& error);

}  // namespace zandrel::charts
