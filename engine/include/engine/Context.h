#pragma once

#include <string>

namespace zandrel::engine {

/// The machine and build a measurement ran on, kept with it so a result can
/// be read (and compared) later.
struct MachineContext {
    std::string cpu;                    ///< CPU model, from /proc/cpuinfo
    unsigned cores = 0;                 ///< hardware threads
    std::string kernel;                 ///< system name and kernel release
    std::string compiler;               ///< compiler and version
    std::string buildType;              ///< CMake build type
    std::string version;                ///< the project's version
    std::string date;                   ///< start of the measurement, UTC, ISO 8601
    double loadAverage[3] = {0, 0, 0};  ///< 1, 5 and 15 minutes, at the start; -1 when unknown

    bool operator==(const MachineContext&) const = default;
};

/// Reads the context now.
MachineContext ReadContext();

}  // namespace zandrel::engine
