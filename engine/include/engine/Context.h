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

/// What earlier comparisons on this machine's CPU model and this build type
/// left of the yardstick. Kept in $XDG_CACHE_HOME/zandrel (else
/// ~/.cache/zandrel); a file that cannot be read is as none.
struct YardstickMemory {
    double bestMs = 0;                ///< the lowest best of any, 0 where none is known
    std::vector<double> latestMs{};  ///< the latest steady comparisons' bests, oldest first
};
/// How many comparisons' bests are kept: enough to see the machine's
/// drift, few enough that it is today's machine.
inline constexpr std::size_t kRememberedComparisons = 20;
YardstickMemory RecallYardstick(const MachineContext& context);
/// Remembers bestMs where it is below the remembered best, and among the
/// latest where the comparison was steady (one on a slowed machine says
/// nothing of its usual drift). Best effort: a cache that cannot be written
/// is left as it is.
void RememberYardstick(const MachineContext& context, double bestMs, bool steady);

/// A cache of the machine's first CPU.
struct CacheLevel {
    int level = 0;          ///< 1, 2, 3; 0 where only a size is known
    std::size_t bytes = 0;  ///< data or unified cache
};

/// The data and unified caches the kernel reports in sysfs, smallest first;
/// where sysfs says nothing, the one size /proc/cpuinfo gives.
std::vector<CacheLevel> ReadCaches();

}  // namespace zandrel::engine
