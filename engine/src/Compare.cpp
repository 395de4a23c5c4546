#include "engine/Compare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include "ComparePlan.h"
#include "RoundPlan.h"
#include "stats/AcrossProcesses.h"
#include "stats/Outliers.h"
#include "stats/RoundsPlan.h"
#include "stats/Summary.h"
#include "zandrel/CountingPanel.h"
#include "zandrel/Language.h"

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A process's round values without the rounds it has none for (NaN).
std::vector<double> Finite(const std::vector<double>& values) {
    std::vector<double> kept;
    std::copy_if(values.begin(), values.end(), std::back_inserter(kept), [](double v) { return std::isfinite(v); });
    return kept;
}

}  // namespace

std::optional<Failure> CompareResult::ProcessFailure() const {
    if (stoppedBy != StopRule::Lost) return std::nullopt;
    return Failure{FailureKind::Lost, lost};
}

double CompareResult::MachineSlowdown() const {
    return YardstickSlowdown(yardstickBestMs, settings.knownYardstickBestMs);
}

bool CompareResult::MemoryImplausible() const {
    return yardstickBestMs > 0 && settings.knownYardstickBestMs > 0 &&
           !YardsticksComparable(yardstickBestMs, settings.knownYardstickBestMs);
}

const char* Describe(StopRule rule) {
    switch (rule) {
        case StopRule::Precision: return N_("precision reached");
        case StopRule::TimeBudget: return N_("time budget used up");
        case StopRule::MaxRounds: return N_("maximum rounds reached");
        case StopRule::Cancelled: return N_("stopped early");
        case StopRule::Lost: return N_("a measuring process was lost");
        case StopRule::NothingRan: return N_("no step could run");
    }
    return "";
}

std::optional<double> ComparedStep::NsPerPass() const {
    if (!counts || !Ran()) return std::nullopt;
    const std::uint64_t passes = step->dominant.count(*counts);
    if (passes == 0) return std::nullopt;
    return time.median * 1e6 / static_cast<double>(passes);
}

std::optional<double> ComparedStep::Passes() const {
    if (!counts) return std::nullopt;
    const std::uint64_t passes = step->dominant.count(*counts);
    if (passes == 0) return std::nullopt;
    return static_cast<double>(passes);
}

const InstructionCounts* ComparedStep::Counted() const {
    return instructions && instructions->status == InstructionStatus::Counted ? &instructions->counts
                                                                              : nullptr;
}

std::optional<double> ComparedStep::PerPass(std::uint64_t (InstructionCounts::*count)() const) const {
    const auto passes = Passes();
    if (!passes || Counted() == nullptr) return std::nullopt;
    return static_cast<double>((Counted()->*count)()) / *passes;
}

std::optional<double> ComparedStep::PerPass(std::uint64_t InstructionCounts::*count) const {
    const auto passes = Passes();
    if (!passes || Counted() == nullptr) return std::nullopt;
    return static_cast<double>(Counted()->*count) / *passes;
}

std::vector<std::vector<double>> ComparedStep::RoundValues() const {
    std::map<int, std::map<int, std::vector<double>>> byProcess;
    for (const MeasuredRun& run : runs) {
        if (!run.leftOut) byProcess[run.process][run.round].push_back(run.Time(measure));
    }
    int processesSeen = 0;
    for (const MeasuredRun& run : runs) processesSeen = std::max(processesSeen, run.process + 1);
    std::vector<std::vector<double>> values(static_cast<std::size_t>(processesSeen));
    for (auto& [process, rounds] : byProcess) {
        auto& row = values[static_cast<std::size_t>(process)];
        for (auto& [round, times] : rounds) {
            if (row.size() <= static_cast<std::size_t>(round))
                row.resize(static_cast<std::size_t>(round) + 1, kNaN);
            row[static_cast<std::size_t>(round)] = stats::Median(times);
        }
    }
    return values;
}

std::optional<std::size_t> CompareResult::Reference() const {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].step->isReference) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CompareResult::First() const {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Ran()) return i;
    }
    return std::nullopt;
}

namespace {

// A step's time: per process the median of its round values, across them
// Student's t; one process alone gives its own interval of the rounds.
// Per process the median of its round values.
std::vector<double> ProcessMedians(const std::vector<std::vector<double>>& values) {
    std::vector<double> perProcess;
    for (const auto& process : values) {
        const std::vector<double> kept = Finite(process);
        if (!kept.empty()) perProcess.push_back(stats::Median(kept));
    }
    return perProcess;
}

stats::MedianInterval TimeOf(const std::vector<std::vector<double>>& values) {
    const std::vector<double> perProcess = ProcessMedians(values);
    if (perProcess.size() >= 2) return stats::AcrossProcesses(perProcess);
    std::vector<double> all;
    for (const auto& process : values) {
        const std::vector<double> kept = Finite(process);
        all.insert(all.end(), kept.begin(), kept.end());
    }
    return stats::MedianWithInterval(all);
}

// How many times faster `step` ran than `base`: per process the median of the
// ratios of their values in the same rounds, then across processes.
stats::MedianInterval SpeedupOf(const std::vector<std::vector<double>>& base,
                                const std::vector<std::vector<double>>& step) {
    std::vector<double> perProcess;
    std::vector<double> all;
    for (std::size_t p = 0; p < std::min(base.size(), step.size()); ++p) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < std::min(base[p].size(), step[p].size()); ++r) {
            if (base[p][r] > 0 && step[p][r] > 0) ratios.push_back(base[p][r] / step[p][r]);
        }
        if (ratios.empty()) continue;
        perProcess.push_back(stats::Median(ratios));
        all.insert(all.end(), ratios.begin(), ratios.end());
    }
    if (perProcess.size() >= 2) return stats::AcrossProcesses(perProcess);
    return stats::MedianWithInterval(all);
}

std::optional<PassCost> CostOf(const ComparedStep& s) {
    if (!s.PerPass(&InstructionCounts::ir)) return std::nullopt;
    return PassCost{*s.PerPass(&InstructionCounts::ir), *s.PerPass(&InstructionCounts::FirstLevelMisses),
                    *s.PerPass(&InstructionCounts::LastLevelMisses),
                    *s.PerPass(&InstructionCounts::Mispredicted)};
}

std::uint64_t VariantOperations(const OperationCounts& c) {
    return c.variantAdds + c.variantSubtracts + c.variantRemainders + c.variantCompares +
           c.variantConversions;
}

// What a pass holds more or less of than the step before's. The candidate
// loop's share is judged per pass; what a candidate does (square roots,
// Variant operations) per candidate, so that a step whose candidates
// do the same work is not said to do more of it just because its inner loop
// got shorter; the misses per pass, where Valgrind counted both steps.
void ExplainPasses(const ComparedStep& before, const ComparedStep& now, WorkSplit& split) {
    split.cost = CostOf(now);
    split.costBefore = CostOf(before);
    const double passesBefore = *before.Passes();
    const double passesNow = *now.Passes();
    const OperationCounts& cb = *before.counts;
    const OperationCounts& cn = *now.counts;
    const auto changed = [](double b, double n) {
        const double larger = std::max(b, n);
        const double smaller = std::min(b, n);
        return larger >= kPolicy.reasonFactor * smaller && larger > 0;
    };
    const auto perPass = [&](PassChange change, double countBefore, double countNow) {
        const double b = countBefore / passesBefore;
        const double n = countNow / passesNow;
        if (std::abs(n - b) >= kPolicy.reasonPerPass && changed(b, n)) split.reasons.push_back({change, b, n});
    };
    // A candidate's work changed, and a pass holds more (or less) of it too:
    // leaving a loop early does less a candidate but as much a pass.
    const auto perCandidate = [&](PassChange change, double countBefore, double countNow) {
        if (cb.candidates == 0 || cn.candidates == 0) return;
        const double b = countBefore / static_cast<double>(cb.candidates);
        const double n = countNow / static_cast<double>(cn.candidates);
        const double pb = countBefore / passesBefore;
        const double pn = countNow / passesNow;
        const bool sameWay = (n > b) == (pn > pb);
        if (std::abs(pn - pb) >= kPolicy.reasonPerPass && changed(b, n) && changed(pb, pn) && sameWay) {
            split.reasons.push_back({change, pb, pn});
        }
    };
    const auto d = [](std::uint64_t v) { return static_cast<double>(v); };
    perCandidate(PassChange::SquareRoots, d(cb.squareRoots), d(cn.squareRoots));
    perCandidate(PassChange::VariantOperations, d(VariantOperations(cb)), d(VariantOperations(cn)));
    perPass(PassChange::CandidateLoop, d(cb.candidates), d(cn.candidates));
    if (const InstructionCounts* ib = before.Counted(), *in = now.Counted(); ib != nullptr && in != nullptr) {
        perPass(PassChange::Mispredicted, d(ib->Mispredicted()), d(in->Mispredicted()));
        perPass(PassChange::CacheMisses, d(ib->LastLevelMisses()), d(in->LastLevelMisses()));
    }
}

}  // namespace

void ComputeStatistics(CompareResult& r) {
    std::vector<std::vector<std::vector<double>>> values(r.steps.size());
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        ComparedStep& s = r.steps[i];
        values[i] = s.RoundValues();
        s.processes = s.rounds = 0;
        for (const auto& process : values[i]) {
            const auto n = static_cast<std::size_t>(
                std::count_if(process.begin(), process.end(), [](double v) { return std::isfinite(v); }));
            s.rounds += n;
            s.processes += n > 0 ? 1 : 0;
        }
        s.measured = TimeOf(values[i]);
        s.time = s.measured;
        s.logTime = stats::LogMeanOf(ProcessMedians(values[i]));
        std::vector<double> wall, cpu, program;
        std::map<int, std::vector<double>> byProcess;
        s.disturbed = s.slowed = s.leftOut = 0;
        for (const MeasuredRun& run : s.runs) {
            s.disturbed += run.disturbed ? 1 : 0;
            s.slowed += run.slowed ? 1 : 0;
            s.leftOut += run.leftOut ? 1 : 0;
            if (run.leftOut) continue;
            wall.push_back(run.wallMs);
            cpu.push_back(run.cpuMs);
            program.push_back(run.programMs);
            byProcess[run.process].push_back(run.Time(s.measure));
        }
        s.wallMedianMs = stats::Median(wall);
        s.cpuMedianMs = stats::Median(cpu);
        s.programMedianMs = stats::Median(program);
        // Outliers are judged within a process, on the times the statistics use.
        s.outliers = 0;
        for (const auto& [process, times] : byProcess) {
            const auto flags = stats::OutlierFlags(times);
            s.outliers += static_cast<std::size_t>(std::count(flags.begin(), flags.end(), true));
        }
    }
    const auto first = r.First();
    const auto reference = r.Reference();
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        ComparedStep& s = r.steps[i];
        s.overPrevious = s.overFirst = s.overReference = std::nullopt;
        s.why = std::nullopt;
        if (!s.Ran()) continue;
        if (previous) {
            s.overPrevious = SpeedupOf(values[*previous], values[i]);
            const ComparedStep& before = r.steps[*previous];
            if (s.counts && before.counts) {
                const double mine = static_cast<double>(s.step->dominant.count(*s.counts));
                const double theirs = static_cast<double>(before.step->dominant.count(*before.counts));
                if (mine > 0 && theirs > 0) {
                    WorkSplit split{theirs / mine, *s.overPrevious};
                    split.cheaperWork.median /= split.lessWork;
                    split.cheaperWork.low /= split.lessWork;
                    split.cheaperWork.high /= split.lessWork;
                    ExplainPasses(before, s, split);
                    s.why = split;
                }
            }
        }
        if (first && *first != i) s.overFirst = SpeedupOf(values[*first], values[i]);
        if (reference && *reference != i && r.steps[*reference].Ran()) {
            s.overReference = SpeedupOf(values[*reference], values[i]);
        }
        previous = i;
    }
}

namespace {

// A run's listing differed from its step's rule: the step is not verified,
// and the first difference met is the one kept.
void NoteListing(ComparedStep& s, const std::string& difference) {
    if (difference.empty()) return;
    if (s.verified) s.firstDifference = difference;
    s.verified = false;
}

CompareResult NewResult(const std::vector<const StepDef*>& steps, const CompareSettings& settings) {
    CompareResult result;
    result.settings = settings;
    result.memoryProblem = settings.memoryProblem;
    result.context = ReadContext();
    for (const StepDef* step : steps) result.steps.push_back({step});
    return result;
}

// One comparison under way: the result it fills, and the stages RunCompare
// calls in turn, each reading and changing that result. What to run next
// and when to stop is the plan's to say.
class Comparison {
public:
    Comparison(SessionSource& source, const std::vector<const StepDef*>& steps,
               const CompareSettings& settings, const bench::NumberFormat& format,
               const CompareProgress& progress, const CancelToken* cancel)
        : m_result(NewResult(steps, settings)),
          m_plan(settings, steps.size()),
          m_source(source),
          m_settings(settings),
          m_format(format),
          m_progress(progress),
          m_cancel(cancel),
          m_random(settings.seed) {}

    // Counted first: the counts are then known while the rounds come in, and
    // their cost is inside the budget. A counting run that fails leaves the
    // step without counts, not without its times; a cancel stops it at once.
    // A counted run takes longer than a timed one: the slowest tells how long
    // a measuring process may stay silent before it has run anything.
    void CountSteps() {
        const auto cancelled = [this] { return Cancelled(); };
        for (ComparedStep& s : m_result.steps) {
            if (!s.step->count || Cancelled()) continue;
            const auto counting = Clock::now();
            try {
                (void)CatchFailure([&] { s.counts = s.step->count(m_settings.bound, m_format, cancelled); });
            } catch (const SearchStopped&) {
                break;
            }
            NoteSlowest(1000 * Seconds(Clock::now() - counting));
        }
    }

    // Whether another measuring process may start: not cancelled, a step
    // left to measure, and room in the budget (the result says which rule
    // ended it where that is one).
    bool MayStartProcess() {
        m_active = m_plan.Active(m_result);
        if (Cancelled()) return !StopBy(StopRule::Cancelled);
        if (m_active.empty()) return false;
        if (m_plan.BudgetSpent(m_result)) return !StopBy(StopRule::TimeBudget);
        return true;
    }

    // A new measuring process; nothing where it could not start.
    std::unique_ptr<Session> StartProcess() {
        m_plan.ProcessStarting();
        std::string error;
        std::unique_ptr<Session> session = m_source.Start(error);
        if (!session) {
            Lose(error);
            return nullptr;
        }
        session->ExpectRunsUpTo(m_slowestMs);
        ++m_result.processes;
        return session;
    }

    // Warms the active steps that need it, each warm-up run's listing
    // checked; the first process's warm runs choose each step's clock and
    // repeats a round. False where the process was lost.
    bool WarmUp(Session& session) {
        const std::vector<WarmUpRecord> warm = session.WarmUp(m_plan.ToWarm(m_active));
        for (std::size_t i : m_active) {
            ComparedStep& s = m_result.steps[i];
            s.warmUpRuns += warm[i].timesMs.size();
            for (double t : warm[i].timesMs) NoteSlowest(t);
            if (warm[i].failure) s.failure = warm[i].failure;
            NoteListing(s, warm[i].difference);
        }
        m_plan.ChooseClocks(m_result, m_active, warm);
        if (!session.Lost().empty()) {
            Lose(session.Lost());
            return false;
        }
        m_plan.ChooseRepeats(m_result, m_active, warm);
        return true;
    }

    // Tells the process each step's clock and the yardstick's best so far,
    // and says how many rounds it runs.
    int PlanRounds(Session& session) {
        std::vector<Measure> measures;
        for (const ComparedStep& s : m_result.steps) measures.push_back(s.measure);
        session.SetPlan(measures, YardstickBest(m_yardsticks));
        m_plan.ProcessReady();
        m_active = m_plan.Active(m_result);
        return m_plan.RoundsForProcess(m_result, m_active);
    }

    // Runs up to `rounds` rounds, each in an order shuffled anew. A process
    // whose every run of a round was slowed ends early. False where the
    // comparison ended in a round (cancelled, or the process lost).
    bool RunRounds(Session& session, int rounds) {
        for (int r = 0; r < rounds && !m_active.empty(); ++r) {
            if (Cancelled() || !m_plan.RoomForRound(m_result, r)) break;
            const std::vector<std::size_t> order = RoundOrder(m_active, m_result.steps, m_random);
            m_load.Sample();
            const auto roundStart = Clock::now();
            session.ExpectRunsUpTo(m_slowestMs);
            const auto runs = session.Round(order);
            Record(runs ? *runs : session.Partial());
            if (!runs) {
                // A process that could not stop in time after a cancel is
                // said to be lost, but the comparison was cancelled.
                m_result.lost = session.Lost();
                StopBy(!m_result.lost.empty() && !Cancelled() ? StopRule::Lost : StopRule::Cancelled);
                return false;
            }
            m_plan.RoundTook(Seconds(Clock::now() - roundStart));
            ++m_result.rounds;
            m_active = m_plan.Active(m_result);
            ReportProgress();
            if (AllSlowed(*runs)) {
                ++m_result.slowedProcesses;
                break;
            }
        }
        return true;
    }

    // After a process: whether the comparison stops, and by which rule.
    bool Judge() {
        if (Cancelled()) return StopBy(StopRule::Cancelled);
        ComputeStatistics(m_result);
        const StopCheck check = m_plan.Judge(m_result);
        return check.stop && StopBy(check.rule);
    }

    CompareResult Finish() {
        // Every step refused the bound or ran out of memory: nothing was measured.
        if (std::all_of(m_result.steps.begin(), m_result.steps.end(),
                        [](const ComparedStep& s) { return s.failure.has_value(); })) {
            m_result.stoppedBy = StopRule::NothingRan;
        }
        ComputeStatistics(m_result);
        for (const ComparedStep& s : m_result.steps) {
            if (!s.failure && !s.MeasuredWithin(m_settings.precision))
                m_result.notReached.push_back(s.step->name);
        }
        m_result.load = m_load.Result();
        m_result.seconds = m_plan.Elapsed();
        return std::move(m_result);
    }

private:
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->Cancelled(); }

    // Always true, for a stage that stops with its return.
    bool StopBy(StopRule rule) {
        m_result.stoppedBy = rule;
        return true;
    }

    void Lose(const std::string& why) {
        m_result.lost = why;
        StopBy(Cancelled() ? StopRule::Cancelled : StopRule::Lost);
    }

    void NoteSlowest(double ms) { m_slowestMs = std::max(m_slowestMs, ms); }

    // Every run slowed, each try with a fresh yardstick: this process is slow
    // throughout (as some start, seen in every step alike); a new one likely
    // is not.
    static bool AllSlowed(const std::vector<RunRecord>& runs) {
        return !runs.empty() &&
               std::all_of(runs.begin(), runs.end(), [](const RunRecord& x) { return x.slowed; });
    }

    void Record(const std::vector<RunRecord>& runs) {
        for (const RunRecord& run : runs) {
            NoteSlowest(run.cost.wallMs);
            ComparedStep& s = m_result.steps[run.step];
            if (run.failure) {
                s.failure = run.failure;  // memory ran out: the step leaves the comparison
                continue;
            }
            s.runs.push_back({m_result.processes - 1, m_result.rounds, run.position, run.cost.wallMs,
                              run.cost.cpuMs, run.programMs, run.cost.involuntarySwitches, run.cost.waitMs,
                              run.cost.Disturbed(), run.yardstickMs, run.slowed, run.leftOut});
            if (run.yardstickMs > 0) m_yardsticks.push_back(run.yardstickMs);
            s.items = run.items;
            NoteListing(s, run.difference);
        }
        m_result.yardstickBestMs = YardstickBest(m_yardsticks);
    }

    void ReportProgress() {
        if (!m_progress) return;
        ComputeStatistics(m_result);
        m_result.seconds = m_plan.Elapsed();
        m_result.load = m_load.Result();
        m_progress(m_result);
    }

    CompareResult m_result;
    ComparePlan m_plan;
    LoadSampler m_load;
    SessionSource& m_source;
    const CompareSettings& m_settings;
    const bench::NumberFormat& m_format;
    const CompareProgress& m_progress;
    const CancelToken* m_cancel;
    std::mt19937_64 m_random;
    std::vector<std::size_t> m_active;  // the steps still measured, as of the last stage that asked
    double m_slowestMs = 0;             // the slowest run yet, counting and warm-up included
    std::vector<double> m_yardsticks;   // every run's, for the yardstick's best
};

}  // namespace

// count → for each process {start, warm up, plan its rounds, run rounds} → judge.
CompareResult RunCompare(SessionSource& source, const std::vector<const StepDef*>& steps,
                         const CompareSettings& settings, const bench::NumberFormat& format,
                         const CompareProgress& progress, const CancelToken* cancel) {
    Comparison comparison(source, steps, settings, format, progress, cancel);
    comparison.CountSteps();
    while (comparison.MayStartProcess()) {
        std::unique_ptr<Session> session = comparison.StartProcess();
        if (!session || !comparison.WarmUp(*session)) break;
        const int rounds = comparison.PlanRounds(*session);
        const bool ended = !comparison.RunRounds(*session, rounds);
        session.reset();  // ends the measuring process
        if (ended || comparison.Judge()) break;
    }
    return comparison.Finish();
}

}  // namespace zandrel::engine
