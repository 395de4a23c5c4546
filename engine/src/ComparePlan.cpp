/*
 * Decides, between the stages of a comparison, how many rounds each measuring process runs, which
 * steps stay measured and when to stop. The expected order of calls per process is
 * ProcessStarting, then ChooseClocks and ChooseRepeats after warm-up (both do nothing once
 * m_planned is set by the first process), ProcessReady, RoundsForProcess, then RoomForRound and
 * RoundTook each round, and Judge at the end. The costs that ProcessReady and RoundTook record
 * feed the round count and the budget checks. Judge keeps m_withinBefore, so a step must be within
 * the precision at two judgements in a row before it is dropped or counts toward a precision stop.
 */
#include "ComparePlan.h"

#include <algorithm>
#include <cmath>

#include "RoundPlan.h"
#include "stats/AcrossProcesses.h"
#include "stats/RoundsPlan.h"

namespace zandrel::engine {

namespace {

// The width the stop rule judges: the interval at Policy::stopQuantile rather
// than the shown one's.
double StopWidth(const ComparedStep& s) {
    // With fewer than two processes there are no degrees of freedom for a t quantile, so the shown
    // width is judged as it is.
    if (s.processes < 2) return s.measured.RelativeHalfWidth();
    const double df = static_cast<double>(s.processes) - 1;
    // Rescales the shown half-width by the ratio of the two t quantiles at processes − 1 degrees
    // of freedom, so a stop quantile above the shown one judges a wider interval.
    return s.measured.RelativeHalfWidth() * stats::StudentTQuantile(kPolicy.stopQuantile, df) /
           stats::StudentTQuantile(kPolicy.shownQuantile, df);
}

// The rounds that buy the most precision per second (stats::PlanRoundsForMedians),
// judged on the step farthest from its precision.
int MostPreciseRounds(const CompareResult& r, const std::vector<std::size_t>& active, double processCost,
                      double roundCost) {
    if (r.processes < 3 || roundCost <= 0) {  // the one starting now and fewer than two before it
        // Without enough data to plan, the minimum rounds are split over the minimum processes,
        // rounded up: minRounds 10 and minProcesses 3 give (10 + 2) / 3 = 4, or
        // kPolicy.minRoundsPerProcess if that is larger.
        return std::max(kPolicy.minRoundsPerProcess,
                        (r.settings.minRounds + r.settings.minProcesses - 1) / r.settings.minProcesses);
    }
    const ComparedStep* widest = nullptr;
    for (std::size_t i : active) {
        const ComparedStep& s = r.steps[i];
        // The step with the widest relative half-width decides the plan, being the farthest from
        // its precision.
        if (widest == nullptr || s.measured.RelativeHalfWidth() > widest->measured.RelativeHalfWidth()) {
            widest = &s;
        }
    }
    if (widest == nullptr) return kPolicy.minRoundsPerProcess;
    stats::RoundsPlanInput input{{}, processCost, roundCost};
    for (const auto& process : widest->RoundValues()) {
        std::vector<double> logs;
        for (double v : process) {
            // NaN rounds (none measured) and non-positive values have no log and are skipped, so a
            // process row may end up empty.
            if (std::isfinite(v) && v > 0) logs.push_back(std::log(v));
        }
        input.logRounds.push_back(std::move(logs));
    }
    const double best = stats::PlanRoundsForMedians(input).rounds;
    // Also catches a NaN result, which fails every comparison.
    if (!(best > 0)) return kPolicy.minRoundsPerProcess;
    return static_cast<int>(std::clamp(std::round(best), static_cast<double>(kPolicy.minRoundsPerProcess),
                                       static_cast<double>(kPolicy.maxRoundsPerProcess)));
}

}  // namespace

bool MinimumRun(const CompareSettings& settings, int processes, int rounds) {
    return processes >= settings.minProcesses && rounds >= settings.minRounds;
}

bool MinimumSteady(const CompareSettings& settings, int processes, int slowedProcesses, int rounds) {
    // Processes that ended because every run was slowed do not count toward the minimum a
    // precision stop needs.
    return MinimumRun(settings, processes - slowedProcesses, rounds);
}

bool MaximumReached(const CompareSettings& settings, int processes, int rounds) {
    return rounds >= settings.maxRounds || processes >= settings.maxProcesses;
}

StopCheck CheckStop(const std::vector<bool>& withinNow, const std::vector<bool>& withinBefore, int processes,
                    int slowedProcesses, int rounds, double elapsedSeconds, const CompareSettings& settings) {
    StopCheck check;
    bool confirmed = true;
    for (std::size_t i = 0; i < withinNow.size(); ++i) {
        if (!withinNow[i]) check.notReached.push_back(i);
        // Confirmation needs each step within the precision both now and at the judgement before;
        // a missing earlier entry counts as not within.
        confirmed = confirmed && withinNow[i] && i < withinBefore.size() && withinBefore[i];
    }
    // Precision is checked first, then the maximum, and the time budget only once the minimum has
    // run.
    if (confirmed && MinimumSteady(settings, processes, slowedProcesses, rounds)) {
        check.stop = true;
        check.rule = StopRule::Precision;
    } else if (MaximumReached(settings, processes, rounds)) {
        check.stop = true;
        check.rule = StopRule::MaxRounds;
    } else if (MinimumRun(settings, processes, rounds) && elapsedSeconds >= settings.maxSeconds) {
        check.stop = true;
        check.rule = StopRule::TimeBudget;
    }
    return check;
}

ComparePlan::ComparePlan(const CompareSettings& settings, std::size_t steps)
    : m_settings(settings), m_dropped(steps, false), m_withinBefore(steps, false), m_warmMs(steps, 0) {}

double ComparePlan::Elapsed() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

std::vector<std::size_t> ComparePlan::Active(const CompareResult& r) const {
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        if (!r.steps[i].failure && !m_dropped[i]) active.push_back(i);
    }
    return active;
}

std::vector<std::size_t> ComparePlan::ToWarm(const std::vector<std::size_t>& active) const {
    std::vector<std::size_t> toWarm;
    for (std::size_t i : active) {
        if (!m_planned || m_warmMs[i] < kPolicy.selfWarmingMs) toWarm.push_back(i);
    }
    return toWarm;
}

bool ComparePlan::BudgetSpent(const CompareResult& r) const {
    return MinimumRun(m_settings, r.processes, r.rounds) &&
           Elapsed() + m_processCost + m_roundCost > m_settings.maxSeconds;
}

void ComparePlan::ProcessStarting() { m_processStart = Clock::now(); }

void ComparePlan::ChooseClocks(CompareResult& r, const std::vector<std::size_t>& active,
                               const std::vector<WarmUpRecord>& warm) const {
    if (m_planned) return;
    for (std::size_t i : active) {
        if (!warm[i].timesMs.empty()) r.steps[i].measure = MeasureFor(warm[i].timesMs.back());
    }
}

void ComparePlan::ChooseRepeats(CompareResult& r, const std::vector<std::size_t>& active,
                                const std::vector<WarmUpRecord>& warm) {
    if (m_planned) return;
    m_planned = true;
    double slowest = 0;
    for (std::size_t i : active) {
        if (!warm[i].timesMs.empty()) m_warmMs[i] = warm[i].timesMs.back();
        slowest = std::max(slowest, m_warmMs[i]);
    }
    for (std::size_t i : active) r.steps[i].repeats = RepeatsFor(m_warmMs[i], slowest);
}

void ComparePlan::ProcessReady() {
    m_processCost = std::chrono::duration<double>(Clock::now() - m_processStart).count();
}

int ComparePlan::RoundsForProcess(const CompareResult& r, const std::vector<std::size_t>& active) const {
    int rounds = MostPreciseRounds(r, active, m_processCost, m_roundCost);
    // The processes still owed to the minimum get their share of the budget
    // and of the rounds; the minimum of rounds is shared among them too.
    const int owed = std::max(0, m_settings.minProcesses - r.processes);
    const int roundsOwed = std::max(0, m_settings.minRounds - r.rounds);
    // The rounds still owed are shared among this process and those still owed, rounded up: 10
    // rounds owed with 2 processes owed gives (10 + 2) / 3 = 4 here.
    rounds = std::max(rounds, (roundsOwed + owed) / (owed + 1));
    if (m_roundCost > 0) {
        // The remaining time is shared the same way, less one process's start cost; at least one
        // round is always allowed.
        const double left = (m_settings.maxSeconds - Elapsed()) / (owed + 1) - m_processCost;
        rounds = std::min(rounds, std::max(1, static_cast<int>(left / m_roundCost)));
    }
    // The upper bound keeps one round in reserve for each process still owed, and never drops
    // below 1.
    return std::clamp(rounds, 1, std::max(1, m_settings.maxRounds - r.rounds - owed));
}

bool ComparePlan::RoomForRound(const CompareResult& r, int round) const {
    // The first round of a process always runs: its start is paid for.
    return r.rounds < m_settings.maxRounds && (round == 0 || Elapsed() < m_settings.maxSeconds);
}

void ComparePlan::RoundTook(double seconds) {
    // The first round sets the cost outright; later ones blend in with weight 1 −
    // kPolicy.roundCostKept, so the estimate follows a trend without jumping on one slow round.
    m_roundCost = m_roundCost == 0
                      ? seconds
                      : kPolicy.roundCostKept * m_roundCost + (1 - kPolicy.roundCostKept) * seconds;
}

StopCheck ComparePlan::Judge(const CompareResult& r) {
    const std::size_t n = r.steps.size();
    std::vector<bool> withinNow(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ComparedStep& s = r.steps[i];
        // Failed and dropped steps count as within, so they never hold back a stop.
        withinNow[i] = s.failure.has_value() || m_dropped[i] ||
                       (s.measured.valid && StopWidth(s) <= m_settings.precision / 100.0);
    }
    const StopCheck check =
        CheckStop(withinNow, m_withinBefore, r.processes, r.slowedProcesses, r.rounds, Elapsed(), m_settings);
    // A precise step leaves the later processes, once the minimum is done.
    if (MinimumSteady(m_settings, r.processes, r.slowedProcesses, r.rounds)) {
        // A step is dropped only when it was within at this judgement and the one before it, and
        // only once the minimum is run, so it still measures in the minimum processes.
        for (std::size_t i = 0; i < n; ++i)
            m_dropped[i] = m_dropped[i] || (withinNow[i] && m_withinBefore[i]);
    }
    // Updated after CheckStop, which needs the previous judgement's values.
    m_withinBefore = withinNow;
    return check;
}

}  // namespace zandrel::engine
