#include "engine/Session.h"

#include <algorithm>
#include <cmath>

#include "engine/ConsolePanel.h"
#include "engine/TestSlowdown.h"
#include "engine/Verify.h"
#include "stats/Summary.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

namespace {

// Where a panel's listing first differs from the step's rule, or "".
std::string CheckListing(const ConsolePanel& panel, const StepDef& step, std::int64_t bound) {
    VerifyPanel check(panel.BoundText(), step, bound);
    panel.Items().ForEach([&](std::string_view item) { check.AppendItem(item); });
    check.Finish();
    const auto& d = check.FirstDifference();
    if (!d) return {};
    const std::string end = Tr("the end of the listing");
    return Say("item {}: expected {}, got {}", d->item, d->expected.empty() ? end : d->expected,
               d->got.empty() ? end : d->got);
}

// Runs in this process: the measuring process's own session, and the tests'.
class MeasuringSession final : public Session {
public:
    MeasuringSession(const std::vector<Contender>& contenders, const std::string& bound,
                     const bench::NumberFormat& format, const CancelToken* cancel, RunTimer timer,
                     RunSink sink)
        : m_timer(std::move(timer)),
          m_sink(std::move(sink)),
          m_contenders(contenders),
          m_bound(bound),
          m_format(format),
          m_cancel(cancel),
          m_watch(m_timer ? std::function<double()>([] { return 0.0; })  // a fake clock has no machine to gauge
                          : std::function<double()>([this] { return m_probe.Yardstick(); })),
          m_bounds(contenders.size(), 0),
          m_boundRead(contenders.size(), false),
          m_times(contenders.size()) {}

    std::vector<WarmUpRecord> WarmUp(const std::vector<std::size_t>& steps) override {
        std::vector<WarmUpRecord> records(m_contenders.size());
        for (std::size_t i : steps) {
            if (i >= m_contenders.size()) continue;
            WarmUpRecord& record = records[i];
            record.failure = ReadBound(i);
            while (!record.failure && !WarmedUp(record.timesMs) && !Cancelled()) {
                ConsolePanel panel(m_bound);
                RunCost cost;
                m_watch.Read();
                record.failure = CatchFailure([&] { cost = Time(i, [&] { m_contenders[i].run(panel); }); });
                if (record.failure) break;
                record.timesMs.push_back(cost.wallMs);
                if (record.difference.empty())
                    record.difference = CheckListing(panel, *m_contenders[i].step, m_bounds[i]);
            }
        }
        return records;
    }

    std::optional<std::vector<RunRecord>> Round(const std::vector<std::size_t>& order) override {
        std::vector<RunRecord> runs;
        std::vector<int> repeats(m_contenders.size(), 0);
        for (std::size_t place = 0; place < order.size(); ++place) {
            const std::size_t i = order[place];
            for (;;) {
                if (Cancelled()) {
                    m_partial = std::move(runs);
                    return std::nullopt;
                }
                // Long runs are bracketed by the yardstick; short ones read the
                // last one, taken anew after every 2 ms of runs.
                const bool timedByCpu = MeasureOf(i) == Measure::Cpu;
                // A run tried again for a slowed machine reads a fresh one, so
                // its try is judged on the machine as it is now.
                if (timedByCpu || m_watch.ReadingDue() || m_retrySlowed) m_watch.Read();
                const double before = m_watch.Last();
                RunRecord run = RunOnce(i, static_cast<int>(place));
                m_watch.Ran(run.cost.wallMs);
                if (timedByCpu) m_watch.Read();
                run.yardstickMs = std::max(before, m_watch.Last());
                run.slowed = m_watch.Slowed(run.yardstickMs);
                // A run on a slowed machine is slower by as much, whatever clock reads it.
                if (run.slowed) run.leftOut = true;
                // Run again at most Policy::retriesPerRound times a round. The
                // last try of a disturbed run is kept (flagged): its CPU time
                // still holds, and a machine busy throughout still gives values.
                // A run on a slowed machine never is: its round goes without its value.
                const bool again = run.leftOut && repeats[i]++ < kPolicy.retriesPerRound;
                m_retrySlowed = again && run.slowed;
                if (run.leftOut && !again && !run.slowed) run.leftOut = false;
                if (!run.leftOut && !run.failure) m_times[i].push_back(run.Time(MeasureOf(i)));
                if (m_sink) m_sink(run);
                runs.push_back(std::move(run));
                if (!again) break;
            }
        }
        return runs;
    }

    std::vector<RunRecord> Partial() override { return std::move(m_partial); }

    void SetPlan(const std::vector<Measure>& measures, double yardstickBestMs) override {
        m_measures = measures;
        m_watch.KnowBest(yardstickBestMs);
    }

private:
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->Cancelled(); }

    Measure MeasureOf(std::size_t i) const { return i < m_measures.size() ? m_measures[i] : Measure::Cpu; }

    // The bound a step reads, once (a step that was not warmed reads it here).
    std::optional<Failure> ReadBound(std::size_t i) {
        if (m_boundRead[i]) return std::nullopt;
        auto failure =
            CatchFailure([&] { m_bounds[i] = m_contenders[i].step->readBound(m_bound, m_format); });
        m_boundRead[i] = !failure;
        return failure;
    }

    RunCost Time(std::size_t i, const std::function<void()>& run) {
        if (m_timer) return m_timer(i, run);
        return m_probe.Measure(run);
    }

    RunRecord RunOnce(std::size_t i, int position) {
        RunRecord run;
        run.step = i;
        run.position = position;
        ConsolePanel panel(m_bound);
        Timing timing;
        run.failure = ReadBound(i);
        if (run.failure) return run;
        run.failure = CatchFailure([&] { run.cost = Time(i, [&] { timing = m_contenders[i].run(panel); }); });
        if (run.failure) return run;
        run.programMs = timing.programMs;
        run.items = panel.Items().Size();
        // Outside the timed run: is the listing what the rule asks for?
        run.difference = CheckListing(panel, *m_contenders[i].step, m_bounds[i]);
        // A disturbed run is left out when its own time shows it: a run timed
        // by the wall clock always, one timed by its CPU time when even that
        // is far off (cache lost to a neighbour).
        if (run.cost.Disturbed()) {
            const Measure measure = MeasureOf(i);
            run.leftOut = measure == Measure::Wall || OffInItsOwnTime(run.Time(measure), m_times[i]);
        }
        return run;
    }

    RunTimer m_timer;
    RunSink m_sink;
    std::vector<Contender> m_contenders;
    std::string m_bound;
    bench::NumberFormat m_format;
    const CancelToken* m_cancel;
    RunProbe m_probe;
    MachineWatch m_watch;  // after the probe it reads
    std::vector<std::int64_t> m_bounds;
    std::vector<bool> m_boundRead;
    std::vector<std::vector<double>> m_times;  // kept runs' times, per step
    std::vector<Measure> m_measures;
    bool m_retrySlowed = false;
    std::vector<RunRecord> m_partial;
};

}  // namespace

std::vector<Contender> ContendersFor(const std::vector<const StepDef*>& steps,
                                     const bench::NumberFormat& format) {
    std::vector<Contender> contenders;
    for (const StepDef* step : steps) {
        contenders.push_back(
            {step, WithTestSlowdown(*step, [step, format](Panel& panel) { return step->run(panel, format); })});
    }
    return contenders;
}

bool WarmedUp(const std::vector<double>& timesMs) {
    const std::size_t n = timesMs.size();
    if (n == 0) return false;
    double total = 0;
    for (double t : timesMs) total += t;
    const Policy& p = kPolicy;
    if (timesMs.back() >= p.selfWarmingMs || total >= p.warmUpMaxMs ||
        n >= static_cast<std::size_t>(p.warmUpMaxRuns))
        return true;
    const auto k = static_cast<std::size_t>(p.warmUpSteadyRuns);
    if (n < 2 * k) return false;
    const auto end = timesMs.end();
    const double recent = stats::Median(std::vector<double>(end - static_cast<long>(k), end));
    const double before =
        stats::Median(std::vector<double>(end - static_cast<long>(2 * k), end - static_cast<long>(k)));
    return recent >= p.warmUpSteadyShare * before;
}

InProcessSource::InProcessSource(std::vector<Contender> contenders, std::string boundText,
                                 bench::NumberFormat format, const CancelToken* cancel, RunTimer timer)
    : m_contenders(std::move(contenders)),
      m_bound(std::move(boundText)),
      m_format(std::move(format)),
      m_cancel(cancel),
      m_timer(std::move(timer)) {}

std::unique_ptr<Session> InProcessSource::Start(std::string&) {
    return std::make_unique<MeasuringSession>(m_contenders, m_bound, m_format, m_cancel, m_timer, m_sink);
}

}  // namespace zandrel::engine
