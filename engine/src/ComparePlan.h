#pragma once

// How a comparison spends its processes, rounds and time: RunCompare's plan.

#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/Compare.h"

namespace zandrel::engine {

/// Owns what a comparison decides between its stages: each step's repeats a
/// round, how many rounds the next process runs, what the time budget
/// allows, and when to stop. It reads the result; RunCompare fills it.
class ComparePlan {
public:
    ComparePlan(const CompareSettings& settings, std::size_t steps);

    /// Seconds since the comparison started, counting included.
    double Elapsed() const;

    /// The steps still measured: not failed, and not left out once precise.
    std::vector<std::size_t> Active(const CompareResult& r) const;
    /// Of the active steps, those the next process warms: all in the first
    /// process, later only those too short to warm themselves.
    std::vector<std::size_t> ToWarm(const std::vector<std::size_t>& active) const;
    /// The budget has no room for another process and a round, once the
    /// minimum is run.
    bool BudgetSpent(const CompareResult& r) const;

    /// A process starts now (its start and warm-up count as its cost).
    void ProcessStarting();
    /// The first process's warm runs set each step's clock.
    void ChooseClocks(CompareResult& r, const std::vector<std::size_t>& active,
                      const std::vector<WarmUpRecord>& warm) const;
    /// The first process's warm runs set each step's repeats a round; later
    /// processes keep them.
    void ChooseRepeats(CompareResult& r, const std::vector<std::size_t>& active,
                       const std::vector<WarmUpRecord>& warm);
    /// The process is warm: its cost is known.
    void ProcessReady();
    /// Rounds for the process now ready: what buys the most precision per
    /// second, the processes still owed to the minimum given their share of
    /// the rounds and the budget.
    int RoundsForProcess(const CompareResult& r, const std::vector<std::size_t>& active) const;
    /// Whether round `round` of this process (0 first) may start.
    bool RoomForRound(const CompareResult& r, int round) const;
    /// A round took this long (seconds): the cost the next plans expect.
    void RoundTook(double seconds);

    /// After a process: whether to stop (CheckStop), and which precise steps
    /// leave the later processes.
    StopCheck Judge(const CompareResult& r);

private:
    using Clock = std::chrono::steady_clock;

    const CompareSettings& m_settings;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_processStart = m_start;
    std::vector<bool> m_dropped;       // within the precision, confirmed: left out of later processes
    std::vector<bool> m_withinBefore;  // within the precision at the judgement before
    std::vector<double> m_warmMs;      // a warm run of each step, from the first process
    bool m_planned = false;            // the first process has set the clocks and repeats
    double m_processCost = 0;          // a process's start and warm-up, seconds (the last one's)
    double m_roundCost = 0;            // a round, seconds (smoothed)
};

}  // namespace zandrel::engine
