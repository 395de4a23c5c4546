#pragma once

#include <array>
#include <string_view>

namespace zandrel::reports {

/// The formats every report is written in.
enum class Format { Table, Csv, Json, Markdown };

/// Each format by the name the command line takes, in the order help lists them.
struct FormatName {
    std::string_view name;
    Format format;
};
inline constexpr std::array<FormatName, 4> kFormatNames{{
    {"table", Format::Table},
    {"csv", Format::Csv},
    {"json", Format::Json},
    {"markdown", Format::Markdown},
}};

}  // namespace zandrel::reports
