#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/Instructions.h"
#include "engine/Session.h"
#include "engine/StepTable.h"
#include "stats/Decision.h"

namespace zandrel::engine {

/// This build against another, measured in the same session so both see the
/// same machine at the same time: a pair is one measuring process of each
/// build, both alive, started in alternating order; they run their rounds
/// in blocks A B B A, so a machine that drifts during the pair slows both
/// alike. Each step's change is the mean over pairs of log(this build's
/// process median / the other's), with a t interval across pairs, judged by
/// the decision rule (stats::Decide).
struct AgainstSettings {
    std::string bound = "1000";
    stats::DecisionRule rule = {};
    double maxSeconds = 300;   ///< the budget, all pairs together
    int minPairs = 6;          ///< never fewer: an error from fewer rests on too few degrees of freedom
    int maxPairs = 200;
    int roundsPerProcess = 8;  ///< in blocks A B B A, so even
    std::uint64_t seed = 0;    ///< of the shuffled order in each round
};

/// How the measuring ended.
enum class AgainstEnd {
    Precision,   ///< every step's error at or below the error needed
    TimeBudget,  ///< the budget ran out first: steps not yet precise stay undecided
    MaxPairs,
    Cancelled,
    Lost,     ///< a measuring process of either build was lost
    Refused,  ///< the other build did not take this build's job: its protocol or steps differ
};

struct AgainstStep {
    const StepDef* step = nullptr;
    std::optional<Failure> failure = {};  ///< the step refused the bound (in either build)
    Measure measure = Measure::Cpu;
    int repeats = 1;
    std::vector<double> thisMs = {};   ///< per pair, this build's process median
    std::vector<double> otherMs = {};  ///< per pair, the other build's
    bool verified = true;              ///< every run of both builds listed what its rule asks for
    std::string firstDifference = {};  ///< where a run first differed ("other build: ..." for the other's)
    stats::LogChange change = {};      ///< log(this / other)
    stats::StepDecision decision = {};
    /// --instructions: the step's search counted under Valgrind in each
    /// build, and the exact change where both were counted.
    std::optional<StepInstructions> thisInstructions = {};
    std::optional<StepInstructions> otherInstructions = {};
    std::optional<InstructionComparison> instructionChange = {};
    /// The step's time in this build: the median over pairs.
    double ThisMedianMs() const;
};

struct AgainstResult {
    AgainstSettings settings;
    std::string otherProgram;  ///< as the user named it
    std::vector<AgainstStep> steps = {};
    int pairs = 0;
    double seconds = 0;
    double sigmaNeeded = 0;  ///< the error of the log ratio the rule decides at
    AgainstEnd end = AgainstEnd::Precision;
    std::string problem = {};  ///< why a process was lost or the other build refused
    stats::Decision overall = stats::Decision::Undecided;
    std::optional<InstructionRunInfo> instructionRun = {};  ///< --instructions

    /// The steps that were measured (not refused) in both builds.
    std::vector<std::size_t> Measured() const;
};

using AgainstProgress = std::function<void(const AgainstResult& soFar)>;

/// Measures pairs until every measured step's error is at most the error
/// needed (after minPairs), the budget or maxPairs runs out, or cancel asks;
/// then decides each step. `self` and `other` start the two builds'
/// measuring processes over the same steps and bound.
AgainstResult RunAgainst(SessionSource& self, SessionSource& other, const std::vector<const StepDef*>& steps,
                         const AgainstSettings& settings, const AgainstProgress& progress = {},
                         const CancelToken* cancel = nullptr);

/// Decides every measured step from its pairs so far (also called between pairs).
void DecideAgainst(AgainstResult& result);

/// After the pairs: counts every measured step's instructions in this build
/// (`self`) and the other (`other`) under Valgrind, both runs of a step
/// within the settings' budget or neither, and judges each change against
/// threshold (a fraction). Exact, so no neighbour on the machine moves it.
/// Sets the result's instructionRun.
void CountInstructionsAgainst(AgainstResult& result, const std::string& self, const std::string& other,
                              const InstructionSettings& settings, double threshold,
                              const bench::NumberFormat& format, const CancelToken* cancel = nullptr);

}  // namespace zandrel::engine
