#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/UserCache.h"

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
/// left of the yardstick. Kept in the user's cache (UserCache.h); a file that
/// cannot be read is as none, and `problem` says why.
struct YardstickMemory {
    /// A low quantile of the latest comparisons' bests (slowed ones too), so
    /// a value edited or measured too small ages out; 0 where none is known.
    double bestMs = 0;
    std::vector<double> latestMs{};  ///< the latest steady comparisons' bests, oldest first
    CacheProblem problem = CacheProblem::None;
};
/// How many comparisons' bests are kept: enough to see the machine's
/// drift, few enough that it is today's machine.
inline constexpr std::size_t kRememberedComparisons = 20;
/// Two yardstick bests further apart than this factor are not of one
/// machine in one state: a remembered or saved one is not believed.
inline constexpr double kYardstickPlausibleFactor = 3;
/// Whether two yardstick bests (ms) are both known and within
/// kYardstickPlausibleFactor of each other.
bool YardsticksComparable(double a, double b);
YardstickMemory RecallYardstick(const MachineContext& context);
/// Remembers bestMs among the latest comparisons, marked as slowed unless
/// steady (one on a slowed machine says nothing of its usual drift, but
/// keeps the best from sticking); remembered values more than
/// kYardstickPlausibleFactor away from it are forgotten. Best effort: what
/// kept it from the cache is returned, for a front end to say once.
CacheProblem RememberYardstick(const MachineContext& context, double bestMs, bool steady);

/// A cache of the machine's first CPU.
struct CacheLevel {
    int level = 0;          ///< 1, 2, 3; 0 where only a size is known
    std::size_t bytes = 0;  ///< data or unified cache
};

/// The data and unified caches the kernel reports in sysfs, smallest first;
/// where sysfs says nothing, the one size /proc/cpuinfo gives.
std::vector<CacheLevel> ReadCaches();

}  // namespace zandrel::engine
