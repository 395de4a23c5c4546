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
#include "engine/MachineWatch.h"
#include "engine/Policy.h"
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

/// Runs shorter than this are timed by the wall clock (Policy says why);
/// longer ones by the thread's CPU time, which a busy machine does not inflate.
inline constexpr double kWallClockBelowMs = kPolicy.wallClockBelowMs;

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
    /// The yardstick ran over Policy::slowedFactor times its best: the machine was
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

/// Whether a step is warm: its recent runs stopped falling (the median of
/// the last three not 2 % below the median of the three before), or a run
/// took Policy::selfWarmingMs, or warming took Policy::warmUpMaxMs or
/// Policy::warmUpMaxRuns runs.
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
    /// (at most Policy::retriesPerRound times a round; the last try is kept, flagged, unless the
    /// yardstick says the machine was slowed). Nothing when the session ended before
    /// the round did: cancelled (the runs done so far come from Partial) or lost.
    virtual std::optional<std::vector<RunRecord>> Round(const std::vector<std::size_t>& order) = 0;
    /// The runs of a round cut short by a cancel.
    virtual std::vector<RunRecord> Partial() { return {}; }
    /// Why a session was lost ("the measuring process ended: ..."), or "".
    virtual std::string Lost() const { return {}; }
    /// The slowest run known so far, in ms (counting runs included; 0: none
    /// yet): a measuring process that stays silent far longer than that is
    /// hung or stopped, and is ended.
    virtual void ExpectRunsUpTo(double /*slowestMs*/) {}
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

/// Called with every run of a round as soon as it is done (outside its
/// timing), before the round ends.
using RunSink = std::function<void(const RunRecord&)>;

/// Sessions in the calling process over the given contenders (tests, and
/// the measuring process itself).
class InProcessSource final : public SessionSource {
public:
    /// A timer replaces the RunProbe (and then the yardstick, which reads
    /// a constant, so no run counts as slowed unless the timer's costs say so).
    InProcessSource(std::vector<Contender> contenders, std::string boundText, bench::NumberFormat format,
                    const CancelToken* cancel = nullptr, RunTimer timer = {});
    std::unique_ptr<Session> Start(std::string& error) override;
    /// Every run of the sessions started after this goes to sink too.
    void ReportEachRun(RunSink sink) { m_sink = std::move(sink); }

private:
    std::vector<Contender> m_contenders;
    std::string m_bound;
    bench::NumberFormat m_format;
    const CancelToken* m_cancel;
    RunTimer m_timer;
    RunSink m_sink;
};

/// The program a comparison's measuring processes run, opened once: every
/// process runs the file the comparison started with, even when its path is
/// replaced or removed meanwhile. Copies share the open file.
class MeasuringProgram {
public:
    /// The running program itself; its processes must greet with this build's identity.
    static MeasuringProgram Self();
    /// The program at path (another build). Its processes must greet with
    /// `identity`; where that is "", with the first one's.
    static MeasuringProgram At(const std::string& path, std::string identity = {});

    /// Why it cannot be started, or "".
    const std::string& Error() const { return m_error; }
    /// The open file (-1 where Error() says why not).
    int Fd() const { return m_file ? *m_file : -1; }
    /// The path it was opened by, for messages.
    const std::string& Path() const { return m_path; }
    /// The identity its processes must greet with; "" until the first one has.
    const std::string& Identity() const { return m_identity; }

private:
    std::shared_ptr<const int> m_file;
    std::string m_path;
    std::string m_identity;
    std::string m_error;
};

/// This build's identity: its GNU build id (hex), which any change of code
/// changes; the version and build type where the linker wrote none.
std::string BuildIdentity();

/// Sessions each in a fresh process of `program`, started with exec, not
/// fork alone, so a multi-threaded program can use it too; it must run
/// MeasuringProcessMain (kMeasuringProcessArgument). Steps go by name. A
/// process that greets with another build's identity is refused.
class ProcessSource final : public SessionSource {
public:
    ProcessSource(MeasuringProgram program, std::vector<const StepDef*> steps, std::string boundText,
                  bench::NumberFormat format, const CancelToken* cancel = nullptr);
    std::unique_ptr<Session> Start(std::string& error) override;

private:
    MeasuringProgram m_program;
    std::string m_identity;  // the processes' build, pinned by the first greeting where not known
    std::vector<const StepDef*> m_steps;
    std::string m_bound;
    bench::NumberFormat m_format;
    const CancelToken* m_cancel;
};

/// The argument a front end's main() looks for first: when argv[1] is this,
/// it calls MeasuringProcessMain and returns what that returns.
inline constexpr const char* kMeasuringProcessArgument = "--measuring-process";

/// A signal's name in the output language ("killed", "segmentation fault").
std::string SignalName(int signal);

/// The main of a measuring process: greets with its build's identity, reads
/// its job and its rounds from standard input and writes every run to
/// standard output, at least every second while a round lasts. It ends with
/// the process that started it, ignores SIGINT (that process ends it) and
/// stops after its current run on SIGTERM. Returns the exit code.
int MeasuringProcessMain();

}  // namespace zandrel::engine
