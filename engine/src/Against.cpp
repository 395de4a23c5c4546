/*
 * Compares this build with another by running them as pairs of processes that alternate which
 * build starts first, and keeps measuring until one of these happens: every step's paired change
 * is precise enough, a pair or time limit is reached, it is cancelled, or a side fails. RunAgainst
 * drives the loop. PairRunner starts both sessions, warms them up, plans repeats from the first
 * pair's warm-up, then runs rounds in A B B A blocks and adds one value per build and step.
 * DecideAgainst turns the paired log ratios into decisions after every pair, and
 * CountInstructionsAgainst can add both builds' instruction counts afterwards.
 */
#include "engine/Against.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

#include "RoundPlan.h"
#include "stats/Summary.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One build's process in a pair: its session and, per step, the value of
// each of its rounds (the median of the round's kept runs).
struct Side {
    // Lives only as long as one Run, so each pair starts fresh processes.
    std::unique_ptr<Session> session;
    // Indexed by position in result.steps, one median per completed round; sized in Run before any
    // round.
    std::vector<std::vector<double>> roundValues;
    // a and b swap builds from pair to pair, so this flag, not the position, tells which build a
    // side is.
    bool isSelf = true;
};

class PairRunner {
public:
    PairRunner(AgainstResult& result, std::mt19937_64& random) : m_result(result), m_random(random) {}

    // Runs one pair; false when the measuring ended (result.end says why).
    bool Run(SessionSource& self, SessionSource& other) {
        // The first pair also plans: it picks each step's clock and repeats, and a missing time
        // from the other build there is a refusal.
        const bool first = m_result.pairs == 0;
        // Even pairs start this build first and odd pairs the other, so start-up order favours
        // neither.
        const bool selfFirst = m_result.pairs % 2 == 0;
        Side a{nullptr, {}, selfFirst};
        Side b{nullptr, {}, !selfFirst};
        for (Side* side : {&a, &b}) {
            std::string error;
            side->session = (side->isSelf ? self : other).Start(error);
            if (!side->session) return End(side->isSelf, first, error);
            side->roundValues.assign(m_result.steps.size(), {});
        }
        // After the first pair, steps that have failed are no longer warmed up.
        std::vector<std::size_t> active = first ? All() : m_result.Measured();
        for (Side* side : {&a, &b}) {
            const auto warm = side->session->WarmUp(active);
            if (!side->session->Lost().empty()) return End(side->isSelf, first, side->session->Lost());
            for (std::size_t i : active) {
                if (i >= warm.size()) continue;
                AgainstStep& s = m_result.steps[i];
                if (warm[i].failure && !s.failure) s.failure = warm[i].failure;
                NoteDifference(s, warm[i].difference, side->isSelf);
                // Only this build's first-pair warm-up fixes the step's clock and planning time,
                // so both builds are read by one clock chosen once.
                if (first && side->isSelf && !warm[i].timesMs.empty()) s.measure = MeasureFor(warm[i].timesMs.back());
                if (first && side->isSelf && !warm[i].timesMs.empty()) m_warmMs[i] = warm[i].timesMs.back();
            }
        }
        // Plan needs every step's warm time, so it runs only after both sides have warmed up.
        if (first) Plan();
        // Recomputed so that a step which failed in warm-up enters no round.
        active = m_result.Measured();
        std::vector<Measure> measures;
        for (const AgainstStep& s : m_result.steps) measures.push_back(s.measure);
        a.session->SetPlan(measures, 0);
        b.session->SetPlan(measures, 0);
        // Blocks A B B A: a drift within the pair meets both builds alike.
        const int blocks = std::max(1, m_result.settings.roundsPerProcess / 2);
        for (int block = 0; block < blocks; ++block) {
            for (Side* side : {&a, &b, &b, &a}) {
                if (!Round(*side, active, first)) return false;
            }
        }
        for (std::size_t i : active) {
            AgainstStep& s = m_result.steps[i];
            // Each side's value is the median of its round medians; it is 0 when that side
            // finished no round for the step.
            const double mine = ProcessValue((a.isSelf ? a : b).roundValues[i]);
            const double theirs = ProcessValue((a.isSelf ? b : a).roundValues[i]);
            if (first && !(theirs > 0) && !s.failure) {
                return Refuse(Say("the other build measured no run of step {}", s.step->name));
            }
            // Only a pair in which both sides have a value adds to the samples, so thisMs and
            // otherMs keep the same length.
            if (mine > 0 && theirs > 0) {
                s.thisMs.push_back(mine);
                s.otherMs.push_back(theirs);
            }
        }
        // Counted only after a complete pair; a pair that ended early adds nothing to thisMs or
        // otherMs.
        ++m_result.pairs;
        return true;
    }

private:
    std::vector<std::size_t> All() const {
        std::vector<std::size_t> all(m_result.steps.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }

    // A step with no warm time from this build is planned as 0 ms; all others are planned against
    // the slowest step's warm time.
    void Plan() {
        double slowest = 0;
        for (const auto& [step, ms] : m_warmMs) slowest = std::max(slowest, ms);
        for (std::size_t i = 0; i < m_result.steps.size(); ++i) {
            m_result.steps[i].repeats = RepeatsFor(m_warmMs.count(i) ? m_warmMs[i] : 0, slowest);
        }
    }

    bool Round(Side& side, const std::vector<std::size_t>& active, bool first) {
        // Each round visits the active steps in an order drawn from the generator seeded from the
        // settings, so the same seed repeats the orders.
        const auto runs = side.session->Round(RoundOrder(active, m_result.steps, m_random));
        // No runs and no lost session means the round was stopped, which ends the whole measuring.
        if (!runs) {
            if (!side.session->Lost().empty()) return End(side.isSelf, first, side.session->Lost());
            m_result.end = AgainstEnd::Cancelled;  // the pair is incomplete: left out
            return false;
        }
        std::vector<std::vector<double>> times(m_result.steps.size());
        for (const RunRecord& run : *runs) {
            if (run.step >= m_result.steps.size()) continue;
            AgainstStep& s = m_result.steps[run.step];
            if (run.failure && !s.failure) s.failure = run.failure;
            NoteDifference(s, run.difference, side.isSelf);
            // Left-out and failed runs add no time; the rest are read by the step's chosen clock.
            if (!run.leftOut && !run.failure) times[run.step].push_back(run.Time(s.measure));
        }
        for (std::size_t i : active) {
            if (!times[i].empty()) side.roundValues[i].push_back(stats::Median(times[i]));
        }
        return true;
    }

    static double ProcessValue(const std::vector<double>& rounds) {
        return rounds.empty() ? 0 : stats::Median(rounds);
    }

    // Keeps only the first difference, marked when the other build produced it; any difference
    // makes the step unverified.
    void NoteDifference(AgainstStep& s, const std::string& difference, bool isSelf) {
        if (difference.empty()) return;
        if (s.verified) s.firstDifference = isSelf ? difference : Say("other build: {}", difference);
        s.verified = false;
    }

    // The other build failing in its first pair is a refusal: it did not take this build's job.
    bool End(bool isSelf, bool first, const std::string& why) {
        if (!isSelf && first) return Refuse(why);
        // A process lost at any other time keeps what earlier pairs gave, and that result is still
        // decided.
        m_result.end = AgainstEnd::Lost;
        m_result.problem = why;
        return false;
    }

    bool Refuse(const std::string& why) {
        m_result.end = AgainstEnd::Refused;
        m_result.problem = why;
        return false;
    }

    AgainstResult& m_result;
    std::mt19937_64& m_random;
    std::map<std::size_t, double> m_warmMs;
};

// Holds when every measured step has a valid estimate with standard error at most sigmaNeeded;
// with no measured step it is false, so the loop runs on to its other limits.
bool AllPrecise(const AgainstResult& r) {
    const auto measured = r.Measured();
    return !measured.empty() && std::all_of(measured.begin(), measured.end(), [&](std::size_t i) {
        const stats::LogChange& c = r.steps[i].change;
        return c.valid && c.se <= r.sigmaNeeded;
    });
}

}  // namespace

// Steps with no recorded failure, in step order; the code here never clears a failure, so a failed
// step stays out.
std::vector<std::size_t> AgainstResult::Measured() const {
    std::vector<std::size_t> measured;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].failure) measured.push_back(i);
    }
    return measured;
}

// Each pair contributes log(this/other): 11 ms against 10 ms gives log 1.1 ≈ 0.095, and a positive
// value means this build was slower.
void DecideAgainst(AgainstResult& r) {
    const auto measured = r.Measured();
    std::vector<stats::LogChange> changes;
    for (std::size_t i : measured) {
        AgainstStep& s = r.steps[i];
        std::vector<double> logs;
        for (std::size_t k = 0; k < s.thisMs.size() && k < s.otherMs.size(); ++k) {
            logs.push_back(std::log(s.thisMs[k] / s.otherMs[k]));
        }
        s.change = stats::EstimatePaired(logs);
        changes.push_back(s.change);
    }
    const auto decisions = stats::Decide(changes, r.settings.rule);
    for (std::size_t k = 0; k < measured.size(); ++k) r.steps[measured[k]].decision = decisions[k];
    // The degrees of freedom are pairs - 1, but at least 1, so a single pair still yields a value.
    r.sigmaNeeded = stats::SigmaNeeded(r.settings.rule, measured.size(), std::max(1, r.pairs - 1));
    r.overall = measured.empty() ? stats::Decision::Undecided : stats::Overall(decisions);
}

double AgainstStep::ThisMedianMs() const { return thisMs.empty() ? 0 : stats::Median(thisMs); }

void CountInstructionsAgainst(AgainstResult& result, const std::string& self, const std::string& other,
                              const InstructionSettings& settings, double threshold,
                              const bench::NumberFormat& format, const CancelToken* cancel) {
    InstructionCounter counter(self, settings, 0, cancel);
    for (std::size_t i : result.Measured()) {
        AgainstStep& s = result.steps[i];
        const double nativeMs = s.ThisMedianMs();
        // Both builds or neither: a count of one build alone compares with nothing.
        if (auto refused = counter.Refusal(nativeMs, 2)) {
            s.thisInstructions = s.otherInstructions = *refused;
            continue;
        }
        s.thisInstructions = counter.Count(self, *s.step, result.settings.bound, format, nativeMs);
        s.otherInstructions = counter.Count(other, *s.step, result.settings.bound, format, nativeMs);
        // An instruction change is judged only when both counts succeeded; otherwise the two
        // statuses stand alone.
        if (s.thisInstructions->status == InstructionStatus::Counted &&
            s.otherInstructions->status == InstructionStatus::Counted) {
            s.instructionChange =
                JudgeInstructions(*s.step, s.thisInstructions->counts.ir, s.otherInstructions->counts.ir, threshold);
        }
    }
    result.instructionRun = counter.Info();
}

AgainstResult RunAgainst(SessionSource& self, SessionSource& other, const std::vector<const StepDef*>& steps,
                         const AgainstSettings& settings, const AgainstProgress& progress,
                         const CancelToken* cancel) {
    AgainstResult result;
    result.settings = settings;
    for (const StepDef* step : steps) result.steps.push_back({step});
    std::mt19937_64 random(settings.seed);
    PairRunner runner(result, random);
    const auto start = Clock::now();
    double pairCost = 0;
    for (;;) {
        if (cancel != nullptr && cancel->Cancelled()) {
            result.end = AgainstEnd::Cancelled;
            break;
        }
        // Precision is tested only after minPairs, so a few early pairs that happen to agree
        // cannot end the measuring.
        if (result.pairs >= settings.minPairs && AllPrecise(result)) {
            result.end = AgainstEnd::Precision;
            break;
        }
        if (result.pairs >= settings.maxPairs) {
            result.end = AgainstEnd::MaxPairs;
            break;
        }
        const double elapsed = Seconds(Clock::now() - start);
        // Stops before a pair that would likely overrun the budget, rather than after it.
        if (elapsed + pairCost > settings.maxSeconds) {
            result.end = AgainstEnd::TimeBudget;
            break;
        }
        const auto pairStart = Clock::now();
        const bool ran = runner.Run(self, other);
        if (ran) {
            const double cost = Seconds(Clock::now() - pairStart);
            // The estimate rises at once to a slower pair but moves only halfway toward a faster
            // one: an estimate of 10 s and a 4 s pair give max(4, 7) = 7 s.
            pairCost = pairCost == 0 ? cost : std::max(cost, 0.5 * (pairCost + cost));
        }
        // Decided after every pair, even a failed one, so the precision test and progress see
        // current estimates.
        DecideAgainst(result);
        result.seconds = Seconds(Clock::now() - start);
        if (!ran) break;
        if (progress) progress(result);
    }
    DecideAgainst(result);
    // What was not measured to the error needed is not decided, whatever its estimate says.
    if (result.end != AgainstEnd::Precision) {
        std::vector<stats::StepDecision> decisions;
        for (std::size_t i : result.Measured()) {
            AgainstStep& s = result.steps[i];
            // The negated comparison also turns a step with a NaN standard error into Undecided.
            if (s.decision.decision == stats::Decision::NoChange && !(s.change.se <= result.sigmaNeeded)) {
                s.decision.decision = stats::Decision::Undecided;
            }
            decisions.push_back(s.decision);
        }
        result.overall = decisions.empty() ? stats::Decision::Undecided : stats::Overall(decisions);
    }
    result.seconds = Seconds(Clock::now() - start);
    return result;
}

}  // namespace zandrel::engine
