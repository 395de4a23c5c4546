#pragma once

#include <cstddef>
#include <string>
#include <vector>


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

/// A cache of the machine's first CPU.
struct CacheLevel {
    int level = 0;          ///< 1, 2, 3; 0 where only a size is known
    std::size_t bytes = 0;  ///< data or unified cache
};

/// The data and unified caches the kernel reports in sysfs, smallest first;
/// where sysfs says nothing, the one size /proc/cpuinfo gives.
std::vector<CacheLevel> ReadCaches();

}  // namespace zandrel::engine
