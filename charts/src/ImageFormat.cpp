/*
 * Picks an image format from a path's suffix, matched case-sensitively: ".svg" or ".png",
 * otherwise none.
 */
#include "charts/Charts.h"

namespace zandrel::charts {

std::optional<ImageFormat> ImageFormatOf(const std::string& path) {
    if (path.ends_with(".svg")) return ImageFormat::Svg;
    if (path.ends_with(".png")) return ImageFormat::Png;
    return std::nullopt;
}

}  // namespace zandrel::charts
