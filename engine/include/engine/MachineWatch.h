#pragma once

// The machine's state while measuring, in one place: the yardstick (a fixed
// piece of work whose time shows a machine slowed from outside), its best
// and the memory of it across comparisons, the machine's load, and the rules
// that call a run disturbed, slowed or off in its own time.

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/Context.h"
#include "engine/Policy.h"
#include "engine/UserCache.h"

namespace zandrel::engine {

// The machine's thresholds, by the names the reports know (Policy says why).
inline constexpr double kSlowedFactor = kPolicy.slowedFactor;
inline constexpr double kSlowThroughoutFactor = kPolicy.slowThroughoutFactor;
inline constexpr double kYardstickPlausibleFactor = kPolicy.yardstickPlausibleFactor;

/// The yardstick's best over readings (ms): their tenth percentile, 0 for
/// fewer than ten.
double YardstickBest(std::vector<double> readings);

/// Whether two yardstick bests (ms) are both known and within
/// kYardstickPlausibleFactor of each other.
bool YardsticksComparable(double a, double b);

/// How many times slower `nowMs` is than `thenMs` (two yardstick bests); 1
/// where they are not comparable (YardsticksComparable).
double YardstickSlowdown(double nowMs, double thenMs);

/// Whether a run's time (ms) is far off the step's other kept times in this
/// process, slower: by the modified Z-score (stats::RobustSpreadOf, the
/// spread at least Policy::outlierMinSpread of their median), or, with too
/// few to judge a spread, by Policy::outlierFewFactor over their median.
bool OffInItsOwnTime(double timeMs, const std::vector<double>& othersMs);

/// The yardstick as one measuring process reads it: its readings, its best
/// (here, or in earlier processes where lower) and whether a run was slowed.
class MachineWatch {
public:
    /// `yardstick` reads it once, in ms (RunProbe::Yardstick; a test's fake
    /// machine gives its own).
    explicit MachineWatch(std::function<double()> yardstick);

    /// The best seen in earlier processes, ms (0: none).
    void KnowBest(double ms) { m_knownBestMs = ms; }
    /// Reads the yardstick now.
    void Read();
    /// Whether a run that reads the last reading needs a fresh one: none
    /// yet, or Policy::yardstickEveryMs of runs since the last.
    bool ReadingDue() const;
    /// A run of this many ms went by since the last reading.
    void Ran(double wallMs) { m_sinceReadingMs += wallMs; }
    /// The last reading, ms.
    double Last() const { return m_lastMs; }
    /// The yardstick's best: its tenth percentile here (ten readings at
    /// least), or the earlier processes' where that is lower.
    double Best() const;
    /// Whether a run around which the yardstick took `yardstickMs` ran on a
    /// slowed machine (over Policy::slowedFactor times the best).
    bool Slowed(double yardstickMs) const;

private:
    std::function<double()> m_yardstick;
    std::vector<double> m_readings;
    double m_lastMs = 0;
    double m_sinceReadingMs = 0;
    double m_knownBestMs = 0;
};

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
YardstickMemory RecallYardstick(const MachineContext& context);
/// Remembers bestMs among the latest comparisons, marked as slowed unless
/// steady (one on a slowed machine says nothing of its usual drift, but
/// keeps the best from sticking); remembered values more than
/// Policy::yardstickPlausibleFactor away from it are forgotten. Best effort: what
/// kept it from the cache is returned, for a front end to say once.
CacheProblem RememberYardstick(const MachineContext& context, double bestMs, bool steady);

/// What the machine did during a comparison.
struct Load {
    double maxLoadAverage = 0;  ///< the 1-minute load average, sampled every round
    double stealPercent = 0;    ///< CPU time the hypervisor took, of the whole
    /// Busier than a comparison can stand: more runnable programs, on
    /// average, than cores beside the measuring one.
    bool busy = false;
};

/// Samples the machine's load between rounds: the load average, the runnable
/// programs and the time the hypervisor stole.
class LoadSampler {
public:
    LoadSampler();
    void Sample();
    /// What the samples since construction show.
    Load Result() const;

private:
    unsigned m_cores;
    double m_maxLoad = 0;
    double m_runnable = 0;
    int m_samples = 0;
    double m_startSteal = 0;
    double m_startTotal = 0;
};

}  // namespace zandrel::engine
