#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/NumberFormat.h"
#include "engine/Failure.h"
#include "engine/RunProbe.h"
#include "engine/StepTable.h"

namespace zandrel::engine {

/// A step taking part in a comparison, and how one run of it goes (tests
/// give their own run to inject faults).
struct Contender {
    const StepDef* step = nullptr;
    std::function<Timing(Panel&)> run = {};
};

/// The contenders for steps, each run as its table entry says.
std::vector<Contender> ContendersFor(const std::vector<const StepDef*>& steps,
                                     const bench::NumberFormat& format);

/// Runs shorter than this are timed by the wall clock (the CPU clock, a
/// system call of a few microseconds here, cannot resolve them, and a run
/// this short that nothing disturbed had its CPU throughout); longer ones by
/// the thread's CPU time, which a busy machine does not inflate.
inline constexpr double kWallClockBelowMs = 0.5;

/// Which clock a step's statistics read.
enum class Measure { Wall, Cpu };

/// The measure for a step whose warm runs take `warmMs`.
inline Measure MeasureFor(double warmMs) { return warmMs < kWallClockBelowMs ? Measure::Wall : Measure::Cpu; }

/// One measured run, as a measuring session reports it.
struct RunRecord {
    std::size_t step = 0;  ///< index into the session's steps
    int position = 0;      ///< its place in the round's order, 0 first
    RunCost cost = {};
    double programMs = 0;  ///< the program's own timing
    std::size_t items = 0;
    std::string difference = {};  ///< where its listing first differs from the rule; "" when right
    /// The yardstick around the run (the slower of before and after), ms.
    double yardstickMs = 0;
    /// The yardstick ran over kSlowedFactor times its best: the machine was
    /// slower than it can be (a neighbour outside this system).
    bool slowed = false;
    bool leftOut = false;  ///< disturbed or slowed, and off in its own time too: not used, run again
    std::optional<Failure> failure = {};

    /// The time the statistics use, by the step's measure.
    double Time(Measure measure) const { return measure == Measure::Wall ? cost.wallMs : cost.cpuMs; }
};

/// A step's warm-up in one session.
struct WarmUpRecord {
    std::vector<double> timesMs = {};  ///< every warm-up run, by the wall clock
    std::string difference = {};       ///< a warm-up run's listing differed from the rule
    std::optional<Failure> failure = {};
};

/// A run at least this long warms itself: what a cold start costs (caches,
/// page faults, branch predictors) is over in its first milliseconds. Steps
/// known to run this long are not warmed in later processes.
inline constexpr double kSelfWarmingMs = 200;

/// Whether a step is warm: its recent runs stopped falling (the median of
/// the last three not 2 % below the median of the three before), or a run
/// took kSelfWarmingMs, or warming took 250 ms or 50 runs.
bool WarmedUp(const std::vector<double>& timesMs);

/// One measuring process (or, for tests, the calling one): warms the steps,
/// then runs rounds in the order it is given.
class Session {
public:
    virtual ~Session() = default;
    /// Warms the given steps until each is steady (WarmedUp), checking each
    /// warm-up run's listing; a step that refuses the bound reports its
    /// failure. One record per step of the session (empty for the others).
    virtual std::vector<WarmUpRecord> WarmUp(const std::vector<std::size_t>& steps) = 0;
    /// The clock each step is judged by when a disturbed run is weighed, and
    /// the yardstick's best time seen so far in earlier processes (0: none).
    virtual void SetPlan(const std::vector<Measure>& measures, double yardstickBestMs) = 0;
    /// Runs the steps in `order` (indexes, a step repeated for several runs),
    /// each into a fresh panel, its listing checked outside the timed run. A
    /// disturbed run whose own time is an outlier is left out and run again
    /// (at most three times a round; the last try is kept, flagged, unless the
    /// yardstick says the machine was slowed). Nothing when the session ended before
    /// the round did: cancelled (the runs done so far come from Partial) or lost.
    virtual std::optional<std::vector<RunRecord>> Round(const std::vector<std::size_t>& order) = 0;
    /// The runs of a round cut short by a cancel.
    virtual std::vector<RunRecord> Partial() { return {}; }
    /// Why a session was lost ("the measuring process ended: ..."), or "".
    virtual std::string Lost() const { return {}; }
};

/// Asked for by a front end, checked between runs: Cancel stops after the
/// current run and keeps what was measured; Abandon ends at once (a window
/// closing), killing a measuring process mid-run.
class CancelToken {
public:
    void Cancel() { m_cancelled.store(true); }
    void Abandon() {
        m_abandoned.store(true);
        m_cancelled.store(true);
    }
    bool Cancelled() const { return m_cancelled.load(); }
    bool Abandoned() const { return m_abandoned.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_abandoned{false};
};

/// Starts measuring sessions: each a fresh process, or in the calling one.
class SessionSource {
public:
    virtual ~SessionSource() = default;
    /// A new session over the steps; nothing, with the reason, when it cannot start.
    virtual std::unique_ptr<Session> Start(std::string& error) = 0;
};

/// How a session times one run of step `step`: runs it and returns its cost.
/// The measuring process uses a RunProbe; tests give a fake clock.
using RunTimer = std::function<RunCost(std::size_t step, const std::function<void()>& run)>;

/// A run whose yardstick took more than this times the yardstick's best
/// (its tenth percentile) ran on a slowed machine.
inline constexpr double kSlowedFactor = 1.3;

/// Sessions in the calling process over the given contenders (tests, and
/// the measuring process itself).
class InProcessSource final : public SessionSource {
public:
    /// A timer replaces the RunProbe (and then the yardstick, which reads
    /// a constant, so no run counts as slowed unless the timer's costs say so).
    InProcessSource(std::vector<Contender> contenders, std::string boundText, bench::NumberFormat format,
                    const CancelToken* cancel = nullptr, RunTimer timer = {});
    std::unique_ptr<Session> Start(std::string& error) override;

private:
    std::vector<Contender> m_contenders;
    std::string m_bound;
    bench::NumberFormat m_format;
    const CancelToken* m_cancel;
    RunTimer m_timer;
};

/// Sessions each in a fresh process: `command` (a program and its
/// arguments) is started with exec, not fork alone, so a multi-threaded
/// program can use it too; it must run MeasuringProcessMain. Steps go by name.
class ProcessSource final : public SessionSource {
public:
    ProcessSource(std::vector<std::string> command, std::vector<const StepDef*> steps, std::string boundText,
                  bench::NumberFormat format, const CancelToken* cancel = nullptr);
    std::unique_ptr<Session> Start(std::string& error) override;

private:
    std::vector<std::string> m_command;
    std::vector<const StepDef*> m_steps;
    std::string m_bound;
    bench::NumberFormat m_format;
    const CancelToken* m_cancel;
};

/// The argument a front end's main() looks for first: when argv[1] is this,
/// it calls MeasuringProcessMain and returns what that returns.
inline constexpr const char* kMeasuringProcessArgument = "--measuring-process";

/// The command that starts the running program again as a measuring process.
std::vector<std::string> SelfAsMeasuringProcess();

/// The main of a measuring process: reads its job and its rounds from
/// standard input and writes every run to standard output. Returns the exit code.
int MeasuringProcessMain();

}  // namespace zandrel::engine
