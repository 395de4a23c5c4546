#pragma once

// Every threshold the measuring engine decides by, in one record: a number
// here is written nowhere else. Front ends that state one (help texts,
// warnings, the method line) read it from here.

#include <cstddef>

#include "stats/Outliers.h"

namespace zandrel::engine {

struct Policy {
    // --- The comparison's defaults (CompareSettings) ---------------------
    /// Percent: stop once every step's 95 % interval is within ± this.
    double precisionPercent = 1.0;
    /// Seconds for the whole comparison, counting included. At 20,000 steps
    /// 1 and 2 take 2 s a run, and every step of the ladder needs five to six
    /// processes of three or four rounds to come within ±1 % (72 to 110 s).
    /// Two minutes is as long as a user should wait; the budget is checked
    /// between rounds, so it is set a little below them for the last round
    /// that runs past it.
    double budgetSeconds = 115;
    int minRounds = 5;     ///< never fewer rounds, all processes together
    int maxRounds = 1000;  ///< never more rounds, all processes together
    /// Never fewer measuring processes. With three or four, process medians
    /// that happen to fall close together give an interval too narrow to
    /// hold (seen at 20,000 on steps 3 to 5); five keep it honest.
    int minProcesses = 5;
    int maxProcesses = 1000;  ///< never more

    // --- Which clock, and how long to warm ------------------------------
    /// Runs shorter than this (ms) are timed by the wall clock: the CPU
    /// clock, a system call of a few microseconds here, cannot resolve them,
    /// and a run this short that nothing disturbed had its CPU throughout.
    double wallClockBelowMs = 0.5;
    /// A run at least this long (ms) warms itself: what a cold start costs
    /// is over in its first milliseconds. Such steps are not warmed in later
    /// processes.
    double selfWarmingMs = 200;
    double warmUpMaxMs = 250;  ///< warming a step ends after this long (ms) all told
    int warmUpMaxRuns = 50;    ///< or after this many runs
    /// Warm once the median of the last three runs is not below this share
    /// of the median of the three before (they stopped falling).
    double warmUpSteadyShare = 0.98;
    int warmUpSteadyRuns = 3;  ///< the runs in each of those two medians

    // --- Rounds ---------------------------------------------------------
    /// Each step runs about as long a round as the slowest, within these
    /// (ms), and at most maxRepeats times, so a short step's round value is
    /// a median of several runs.
    double roundTargetMinMs = 1;
    double roundTargetMaxMs = 20;
    int maxRepeats = 20;
    /// A process's value is the median of its rounds: with three, one round
    /// slowed by the machine (all steps slower together) does not move it.
    int minRoundsPerProcess = 3;
    int maxRoundsPerProcess = 200;  ///< however cheap its rounds
    /// A round's expected cost keeps this share of the one before and takes
    /// the rest from the latest round.
    double roundCostKept = 0.8;

    // --- Stopping -------------------------------------------------------
    /// The shown intervals' level, as the upper quantile of Student's t
    /// (two-sided 95 %).
    double shownQuantile = 0.975;
    /// The shown intervals' level in percent, as texts state it (95).
    constexpr double ShownLevelPercent() const { return (2 * shownQuantile - 1) * 100; }
    /// The stop rule judges the interval at this stricter quantile (two-sided
    /// 97.5 %), so that stopping at the first narrow interval does not leave
    /// the shown ones covering less than they claim.
    double stopQuantile = 0.9875;

    // --- The machine (MachineWatch) -------------------------------------
    /// A run that lost more than this share of its wall time, and more than
    /// disturbedFloorMs, to others (by its wall time exceeding its CPU time
    /// or by waiting for a CPU) was disturbed.
    double disturbedShare = 0.01;
    double disturbedFloorMs = 0.02;
    /// A disturbed or slowed run is run again at most this many times a round.
    int retriesPerRound = 3;
    /// A disturbed run is off in its own time at a modified Z-score over this
    /// against its step's kept times in the process, the spread taken at
    /// least outlierMinSpread of their median; with fewer than
    /// outlierMinSamples of them, when over outlierFewFactor times their median.
    double outlierScore = stats::kOutlierScore;
    double outlierMinSpread = 0.005;
    std::size_t outlierMinSamples = 5;
    double outlierFewFactor = 1.2;
    /// Short runs read the last yardstick, taken anew after this many ms of runs.
    double yardstickEveryMs = 2;
    /// A run whose yardstick took more than this times the yardstick's best
    /// (its tenth percentile) ran on a slowed machine.
    double slowedFactor = 1.3;
    /// A comparison whose yardstick's best is over this many times the known
    /// best ran on a machine slowed throughout (a quiet machine's stays within
    /// 2 %; a host busy with other machines' work made it 1.6).
    double slowThroughoutFactor = 1.05;
    /// Two yardstick bests further apart than this factor are not of one
    /// machine in one state: a remembered or saved one is not believed.
    double yardstickPlausibleFactor = 3;
    /// How many comparisons' bests are remembered: enough to see the
    /// machine's drift, few enough that it is today's machine.
    std::size_t rememberedComparisons = 20;

    // --- A measuring process ---------------------------------------------
    /// A measuring process silent longer than the larger of hungAfterMs and
    /// hungFactor times the slowest run known is hung (or stopped) and is ended.
    double hungAfterMs = 10'000;
    double hungFactor = 20;

    // --- Why a pass got dearer --------------------------------------------
    /// A rate explains a pass's cost when it changed by at least
    /// reasonPerPass per pass and by at least reasonFactor either way.
    double reasonPerPass = 0.02;
    double reasonFactor = 1.5;
};

/// The policy the engine runs by.
inline constexpr Policy kPolicy{};

}  // namespace zandrel::engine
