// Counting under the real Valgrind (labelled slow): a fixture of a few
// machine instructions against a count by hand, and a step's search counted
// twice. Skipped where Valgrind is not installed.
#include <gtest/gtest.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Against.h"
#include "engine/Instructions.h"
#include "engine/StepTable.h"

namespace {

// 64-byte lines, none touched before the instrumentation starts (which
// starts the simulated caches empty).
alignas(64) unsigned char g_lines[1024 * 64];

// Reads `lines` lines, one 64-byte step apart: each iteration is four
// instructions (a read, an add, a decrement, a conditional branch) and a
// cold line. x86-64 only, so the hand count is the machine's.
void ReadLines(int lines) {
#if defined(__x86_64__)
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    const unsigned char* at = g_lines;
    __asm__ __volatile__(
        "1:\n\t"
        "movl (%0), %%eax\n\t"
        "addq $64, %0\n\t"
        "decl %1\n\t"
        "jnz 1b\n\t"
        : "+r"(at), "+r"(lines)
        :
        : "eax", "cc", "memory");
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
#else
    (void)lines;
#endif
}

std::string g_self;

zandrel::engine::InstructionCounts Fixture(int lines) {
    zandrel::engine::InstructionSettings settings = zandrel::engine::DefaultInstructionSettings();
    const auto run =
        zandrel::engine::RunUnderValgrind(settings, {g_self, "--fixture", std::to_string(lines)}, 120);
    EXPECT_TRUE(run.counts) << run.message;
    return run.counts.value_or(zandrel::engine::InstructionCounts{});
}

TEST(CallgrindFixture, CountsWhatAHandCountSays) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the fixture is x86-64 code";
#endif
    if (zandrel::engine::FindValgrind().empty()) GTEST_SKIP() << "Valgrind is not installed";
#ifdef ZANDREL_SANITIZED
    GTEST_SKIP() << "Valgrind cannot run a sanitized program";
#endif
    // The bracket's own instructions are the same in both: the difference
    // is 999 iterations of the loop.
    const auto one = Fixture(1);
    const auto many = Fixture(1000);
    EXPECT_EQ(many.ir - one.ir, 4u * 999);
    EXPECT_EQ(many.dr - one.dr, 999u);
    EXPECT_EQ(many.dw, one.dw);
    EXPECT_EQ(many.bc - one.bc, 999u);
    // Every line is read once, cold: a miss in the first level and the last.
    EXPECT_EQ(many.d1mr - one.d1mr, 999u);
    EXPECT_EQ(many.dlmr - one.dlmr, 999u);
    // The loop's branch is taken every time but the last: learned while the
    // simulated predictor's history fills (ten here), never missed after.
    EXPECT_LE(many.bcm - one.bcm, 20u);
}

TEST(CountStepInstructions, TheSameSearchCountsTheSameEveryRun) {
    const zandrel::engine::InstructionSettings settings = zandrel::engine::DefaultInstructionSettings();
    if (settings.valgrind.empty()) GTEST_SKIP() << "Valgrind is not installed";
#ifdef ZANDREL_SANITIZED
    GTEST_SKIP() << "Valgrind cannot run a sanitized program";
#endif
    const zandrel::bench::NumberFormat format{","};
    const auto count = [&](const char* step) {
        const auto counted = zandrel::engine::CountStepInstructions(
            ZANDREL_CLI, *zandrel::engine::FindStep(step), "1000", format, settings, 120);
        EXPECT_EQ(counted.status, zandrel::engine::InstructionStatus::Counted) << counted.message;
        return counted.counts;
    };
    const auto five = count("5");
    EXPECT_GT(five.ir, 0u);
    // Exact: instructions, misses and branches alike.
    EXPECT_EQ(count("5"), five);
    // Odd candidates only: fewer instructions.
    EXPECT_LT(count("6").ir, five.ir);
}

// Against another build, a step is counted in both or in neither: the same
// build counts exactly the same, and a budget too small for the two runs
// starts neither.
TEST(CountInstructionsAgainst, CountsBothBuildsOrNeither) {
    zandrel::engine::InstructionSettings settings = zandrel::engine::DefaultInstructionSettings();
    if (settings.valgrind.empty()) GTEST_SKIP() << "Valgrind is not installed";
#ifdef ZANDREL_SANITIZED
    GTEST_SKIP() << "Valgrind cannot run a sanitized program";
#endif
    using zandrel::engine::InstructionStatus;
    struct Case {
        const char* name;
        double budgetSeconds;
        InstructionStatus status;
    };
    for (const Case& c : {Case{"room for both", 600, InstructionStatus::Counted},
                          Case{"no room", 0, InstructionStatus::TooLong}}) {
        SCOPED_TRACE(c.name);
        zandrel::engine::AgainstResult result;
        result.settings.bound = "1000";
        for (const char* step : {"5", "6"}) {
            zandrel::engine::AgainstStep s;
            s.step = zandrel::engine::FindStep(step);
            s.thisMs = s.otherMs = {0.01, 0.01};
            result.steps.push_back(s);
        }
        settings.budgetSeconds = c.budgetSeconds;
        zandrel::engine::CountInstructionsAgainst(result, ZANDREL_CLI, ZANDREL_CLI, settings, 0.005,
                                                  zandrel::bench::NumberFormat{","});
        ASSERT_TRUE(result.instructionRun.has_value());
        for (const zandrel::engine::AgainstStep& s : result.steps) {
            ASSERT_TRUE(s.thisInstructions && s.otherInstructions);
            EXPECT_EQ(s.thisInstructions->status, c.status) << s.thisInstructions->message;
            EXPECT_EQ(s.otherInstructions->status, c.status) << s.otherInstructions->message;
            ASSERT_EQ(s.instructionChange.has_value(), c.status == InstructionStatus::Counted);
            if (s.instructionChange) {
                EXPECT_EQ(s.thisInstructions->counts, s.otherInstructions->counts);
                EXPECT_EQ(s.instructionChange->verdict, zandrel::engine::InstructionVerdict::Same);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--fixture") == 0) {
        ReadLines(std::atoi(argv[2]));
        return 0;
    }
    g_self = zandrel::engine::SelfExecutable();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
