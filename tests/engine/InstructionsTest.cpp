// The counting runs' plumbing without Valgrind: Callgrind's output read
// back, caches made simulable, and a comparison counted by a stand-in for
// Valgrind (a script that writes what Callgrind would), so the budget's
// refusal and a missing Valgrind are seen on any machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakeValgrind.h"
#include "engine/Compare.h"
#include "engine/Instructions.h"
#include "engine/Session.h"

namespace zandrel::engine {
namespace {

TEST(ParseCallgrindOutput, ReadsTheTotalsByTheirEventNames) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<InstructionCounts> expected;
    };
    const Case cases[] = {
        {"totals over the summary Callgrind writes as 0 when collection starts late",
         "events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw Bc Bcm Bi Bim\nsummary: 0\nfn=(1) f\n0 3\n"
         "totals: 5000000001 2 3 4 5 6 7 8 9 10 11 12 13\n",
         InstructionCounts{5'000'000'001, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"the summary where there are no totals", "events: Ir Dr\nsummary: 40 7\n", InstructionCounts{40, 7}},
        {"events in another order, trailing ones left out as zero", "events: Bc Ir Bcm\ntotals: 9 100\n",
         InstructionCounts{100, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
        {"no instructions among the events", "events: Dr\ntotals: 4\n", std::nullopt},
        {"more numbers than events", "events: Ir\ntotals: 4 5\n", std::nullopt},
        {"a number that is not one", "events: Ir\ntotals: 4x\n", std::nullopt},
        {"no totals at all", "events: Ir\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCallgrindOutput(c.text), c.expected);
    }
}

TEST(Simulable, SetsArePowersOfTwoAsValgrindRequires) {
    struct Case {
        std::size_t bytes;
        unsigned ways, line;
        std::optional<SimulatedCache> expected;
    };
    const Case cases[] = {
        {1 << 20, 8, 64, SimulatedCache{1 << 20, 8, 64}},
        {48 << 10, 12, 64, SimulatedCache{48 << 10, 12, 64}},
        // 36 MB, 12 ways: 49152 sets; as 32768 sets of 18 ways it keeps its size.
        {36u << 20, 12, 64, SimulatedCache{36u << 20, 18, 64}},
        // 24.75 MB, 11 ways: no whole number of ways fits 32768 sets; rounded down.
        {25952256, 11, 64, SimulatedCache{32768u * 11 * 64, 11, 64}},
        {1 << 20, 8, 48, std::nullopt},
        {0, 8, 64, std::nullopt},
        {1 << 20, 0, 64, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Simulable(c.bytes, c.ways, c.line), c.expected);
    }
}

std::string FakeValgrind(const std::filesystem::path& folder, const std::string& counts) {
    return test::WriteFakeValgrind(folder, counts);
}

// Steps 4 and 5 measured at 1000 ms and 0.01 ms a run, the yardstick at 1 ms.
CompareResult Measured() {
    CompareResult result;
    result.settings.bound = "1000";
    result.yardstickBestMs = 1;
    for (const auto& [name, ms] : {std::pair{"4", 1000.0}, std::pair{"5", 0.01}}) {
        ComparedStep step{FindStep(name)};
        for (int p = 0; p < 3; ++p) step.runs.push_back({p, p, 0, ms, ms, ms});
        step.counts = OperationCounts{1000, 0, 1000, 0};
        result.steps.push_back(std::move(step));
    }
    ComputeStatistics(result);
    return result;
}

class CountInstructionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            std::filesystem::temp_directory_path() / ("zandrel-fake-valgrind-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

// Step 4's run would take 2 × 1 s × 100 (the slowdown) = 200 s; the budget
// has 10: it is not started, and says by how much. Step 5 fits and counts.
TEST_F(CountInstructionsTest, AStepThatWouldOverrunTheBudgetIsNotStarted) {
    InstructionSettings settings;
    settings.valgrind = FakeValgrind(m_folder, "2000 2 3 4 5 6 7 8 9 10 11 12 13");
    settings.budgetSeconds = 10;
    CompareResult result = Measured();
    CountInstructions(result, "/bin/false", settings, bench::NumberFormat{","});
    ASSERT_TRUE(result.instructionRun);
    EXPECT_NEAR(result.instructionRun->calibration.slowdown, 100, 1e-9);

    const StepInstructions& four = *result.steps[0].instructions;
    EXPECT_EQ(four.status, InstructionStatus::TooLong);
    EXPECT_NEAR(four.estimatedSeconds, 200, 2);
    EXPECT_LE(four.budgetSeconds, 10);
    EXPECT_GT(four.budgetSeconds, 5);

    const StepInstructions& five = *result.steps[1].instructions;
    ASSERT_EQ(five.status, InstructionStatus::Counted) << five.message;
    EXPECT_EQ(five.counts, (InstructionCounts{2000, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // Per pass (1000 32-bit remainders): 2 instructions.
    EXPECT_EQ(result.steps[1].PerPass(&InstructionCounts::ir), 2.0);
}

TEST_F(CountInstructionsTest, WithoutValgrindNothingIsStartedAndEveryStepSaysSo) {
    InstructionSettings settings;  // no Valgrind
    CompareResult result = Measured();
    const auto before = result.steps[1].time;
    CountInstructions(result, "/bin/false", settings, bench::NumberFormat{","});
    ASSERT_TRUE(result.instructionRun);
    EXPECT_TRUE(result.instructionRun->valgrindMissing);
    for (const ComparedStep& s : result.steps) {
        ASSERT_TRUE(s.instructions);
        EXPECT_EQ(s.instructions->status, InstructionStatus::NoValgrind);
        EXPECT_EQ(s.Counted(), nullptr);
    }
    // What was measured stays.
    EXPECT_EQ(result.steps[1].time.median, before.median);
}

TEST_F(CountInstructionsTest, ACountingRunThatWritesNoCountsFailsWithItsReason) {
    InstructionSettings settings;
    settings.valgrind = FakeValgrind(m_folder, "nonsense");
    CompareResult result = Measured();
    CountInstructions(result, "/bin/false", settings, bench::NumberFormat{","});
    const StepInstructions& five = *result.steps[1].instructions;
    EXPECT_EQ(five.status, InstructionStatus::Failed);
    EXPECT_FALSE(five.message.empty());
}

// A Valgrind that leaves a process of its own behind holding the output
// open: a cancel or an overrun ends the run when Valgrind is killed, not
// when that process lets go.
TEST_F(CountInstructionsTest, AKilledRunEndsThoughAChildHoldsItsOutput) {
    const auto script = m_folder / "valgrind";
    const auto ready = m_folder / "ready";
    std::ofstream(script) << "#!/bin/sh\nsleep 60 &\ntouch '" << ready.string() << "'\nwait\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    InstructionSettings settings;
    settings.valgrind = script.string();
    struct Case {
        const char* name;
        bool cancel;
        double limitSeconds;
    };
    for (const Case& c : {Case{"cancelled", true, 120}, Case{"over its limit", false, 0.5}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ready);
        CancelToken cancel;
        std::atomic<bool> done = false;
        std::thread canceller([&] {
            while (!done && !std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.cancel) cancel.Cancel();
        });
        const ValgrindRun run = RunUnderValgrind(settings, {"/bin/true"}, c.limitSeconds, &cancel);
        done = true;
        canceller.join();
        EXPECT_EQ(run.cancelled, c.cancel);
        EXPECT_LT(run.seconds, 30);
        EXPECT_FALSE(run.counts);
    }
}

// The why: a pass of step 5 holds a square root and the candidate loop's
// share that step 4's did not; the instructions per pass come from Valgrind.
TEST(ComputeStatistics, SaysWhatMadeAPassDearerFromTheCounts) {
    CompareResult result;
    result.settings.bound = "20000";
    const auto add = [&result](const char* name, double ms, OperationCounts counts,
                               std::uint64_t instructions) {
        ComparedStep step{FindStep(name)};
        for (int p = 0; p < 3; ++p) step.runs.push_back({p, 0, 0, ms, ms, ms});
        step.counts = counts;
        StepInstructions counted{InstructionStatus::Counted};
        counted.counts.ir = instructions;
        step.instructions = counted;
        result.steps.push_back(std::move(step));
    };
    // Figures as counted at 20,000.
    add("4", 36.2, OperationCounts{20000, 0, 21267570, 0, 62267}, 172579708);
    add("5", 0.849, OperationCounts{20000, 0, 302350, 20000, 62267}, 5333394);
    ComputeStatistics(result);
    const auto& why = result.steps[1].why;
    ASSERT_TRUE(why);
    ASSERT_TRUE(why->cost && why->costBefore);
    EXPECT_NEAR(why->cost->instructions / why->costBefore->instructions, 2.17, 0.01);
    std::vector<PassChange> changes;
    for (const PassReason& r : why->reasons) changes.push_back(r.change);
    // The Variant operations per candidate did not change: not a reason.
    EXPECT_EQ(changes, (std::vector<PassChange>{PassChange::SquareRoots, PassChange::CandidateLoop}));
}

}  // namespace
}  // namespace zandrel::engine
