#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace zandrel::cli {

/// The machine and build a measurement ran on, saved with it so a result can
/// be read (and compared) later.
struct MachineContext {
    std::string cpu;                    ///< CPU model, from /proc/cpuinfo
    unsigned cores = 0;                 ///< hardware threads
    std::string kernel;                 ///< system name and kernel release
    std::string compiler;               ///< compiler and version
    std::string buildType;              ///< CMake build type
    std::string version;                ///< zandrel-cli's version
    std::string date;                   ///< start of the measurement, UTC, ISO 8601
    double loadAverage[3] = {0, 0, 0};  ///< 1, 5 and 15 minutes, at the start
};

/// Reads the context now.
MachineContext ReadContext();

/// The context as JSON, and back (fields missing from the JSON stay empty).
nlohmann::json ContextJson(const MachineContext& context);
MachineContext ContextFromJson(const nlohmann::json& json);

}  // namespace zandrel::cli
