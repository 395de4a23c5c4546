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

// Far off the step's other times in this session: the modified Z-score
// against them above 3.5, or, with too few to judge a spread, 20 % above
// their median.
bool Outlier(double time, std::vector<double> others) {
    if (others.empty()) return false;
    const double median = stats::Median(others);
    if (others.size() < 5) return time > 1.2 * median;
    for (double& x : others) x = std::abs(x - median);
    const double mad = stats::Median(others);
    const double scale = std::max(mad / 0.6745, 0.005 * median);  // a spread of at least 0.5 %
    return (time - median) / scale > 3.5;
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
                TakeYardstick();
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
                if (timedByCpu || m_sinceYardstickMs >= 2 || m_yardsticks.empty() || m_retrySlowed) {
                    TakeYardstick();
                }
                const double before = m_lastYardstick;
                RunRecord run = RunOnce(i, static_cast<int>(place));
                m_sinceYardstickMs += run.cost.wallMs;
                if (timedByCpu) TakeYardstick();
                run.yardstickMs = std::max(before, m_lastYardstick);
                const double best = YardstickBest();
                run.slowed = best > 0 && run.yardstickMs > kSlowedFactor * best;
                // A run on a slowed machine is slower by as much, whatever clock reads it.
                if (run.slowed) run.leftOut = true;
                // Run again at most three times a round. The last try of a
                // disturbed run is kept (flagged): its CPU time still holds, and
                // a machine busy throughout still gives values. A run on a
                // slowed machine never is: its round goes without its value.
                const bool again = run.leftOut && repeats[i]++ < 3;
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
        m_yardstickBest = yardstickBestMs;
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

    void TakeYardstick() {
        m_lastYardstick = m_timer ? 0.0 : m_probe.Yardstick();  // a fake clock has no machine to gauge
        m_yardsticks.push_back(m_lastYardstick);
        m_sinceYardstickMs = 0;
    }

    // The yardstick's best: its tenth percentile here (ten readings at least),
    // or in earlier processes where that is lower.
    double YardstickBest() const {
        double best = m_yardstickBest;
        if (m_yardsticks.size() >= 10) {
            std::vector<double> sorted = m_yardsticks;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 10),
                             sorted.end());
            const double here = sorted[sorted.size() / 10];
            best = best > 0 ? std::min(best, here) : here;
        }
        return best;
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
            run.leftOut = measure == Measure::Wall || Outlier(run.Time(measure), m_times[i]);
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
    std::vector<std::int64_t> m_bounds;
    std::vector<bool> m_boundRead;
    std::vector<std::vector<double>> m_times;  // kept runs' times, per step
    std::vector<Measure> m_measures;
    std::vector<double> m_yardsticks;
    double m_lastYardstick = 0;
    double m_sinceYardstickMs = 0;
    double m_yardstickBest = 0;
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
    if (timesMs.back() >= kSelfWarmingMs || total >= 250 || n >= 50) return true;
    if (n < 6) return false;
    const double recent = stats::Median({timesMs[n - 3], timesMs[n - 2], timesMs[n - 1]});
    const double before = stats::Median({timesMs[n - 6], timesMs[n - 5], timesMs[n - 4]});
    return recent >= 0.98 * before;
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
