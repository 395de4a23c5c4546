#pragma once

#include <optional>
#include <string_view>

namespace zandrel::reports {

/// The formats every report is written in.
enum class Format { Table, Csv, Json, Markdown };

/// "table", "csv", "json", "markdown"; nothing for another name.
std::optional<Format> FormatNamed(std::string_view name);

}  // namespace zandrel::reports
