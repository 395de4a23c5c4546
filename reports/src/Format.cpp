/*
 * Maps a format name to a Format; matching is exact and case-sensitive, and an unknown name gives
 * no value.
 */
#include "reports/Format.h"

namespace zandrel::reports {

std::optional<Format> FormatNamed(std::string_view name) {
    if (name == "table") return Format::Table;
    if (name == "csv") return Format::Csv;
    if (name == "json") return Format::Json;
    if (name == "markdown") return Format::Markdown;
    return std::nullopt;
}

}  // namespace zandrel::reports
