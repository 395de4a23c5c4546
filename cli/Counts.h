#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "NumberFormat.h"
#include "zandrel/Counting.h"

namespace zandrel::cli {

/// Runs a step once in the counted build of its search (the same sources as
/// the timed one, compiled with counting on) and returns what it did: dialog
/// and 1 ... 8. Nothing for a step without a counted build (the reference).
/// Never call it inside a timed run. Throws as the step does.
std::optional<OperationCounts> CountStep(std::string_view name, const std::string& boundText,
                                         const bench::NumberFormat& format);

/// The operation that dominates a step's time, for "ns per operation":
/// its name and its count in counts.
struct DominantOperation {
    std::string name;
    std::uint64_t count = 0;
};
DominantOperation Dominant(std::string_view step, const OperationCounts& counts);

}  // namespace zandrel::cli
