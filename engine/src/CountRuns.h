#pragma once

#include <functional>
#include <string>

#include "bench/NumberFormat.h"
#include "zandrel/Counting.h"

// The counting runs, compiled against the counted builds of the searches only
// (see CMakeLists.txt); the rest of the engine sees the timed builds.
namespace zandrel::engine::detail {

/// The dialog's search, counted; stopAsked as CountingPanel takes it.
OperationCounts CountDialog(const std::string& boundText, const std::function<bool()>& stopAsked);

/// The workbench's button Command<command>, counted.
OperationCounts CountWorkbench(int command, const std::string& boundText, const bench::NumberFormat& format,
                               const std::function<bool()>& stopAsked);

}  // namespace zandrel::engine::detail
