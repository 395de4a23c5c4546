#pragma once

namespace zandrel::reports {

/// The formats every report is written in.
enum class Format { Table, Csv, Json, Markdown };

}  // namespace zandrel::reports
