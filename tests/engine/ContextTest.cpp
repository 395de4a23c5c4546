// The yardstick's best of all and of the latest comparisons, remembered across comparisons in the user's cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/Context.h"
#include "engine/MachineWatch.h"

namespace zandrel::engine {
namespace {

TEST(YardstickMemory, KeepsALowQuantileOfTheLatestPerCpuAndBuildAndSurvivesADamagedFile) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "yardstick-cache";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", dir.c_str(), 1), 0);
    MachineContext machine;
    machine.cpu = "CPU A";
    machine.buildType = "RelWithDebInfo";
    MachineContext debug = machine;
    debug.buildType = "Debug";
    MachineContext other = machine;
    other.cpu = "CPU B";
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ(RecallYardstick(machine).bestMs, 0);  // nothing remembered yet, not even a folder
    EXPECT_EQ(RecallYardstick(machine).problem, CacheProblem::None);
    struct Step {
        const char* name;
        double best;
        bool steady;
        double recalledBest;
        std::vector<double> recalledLatest;
    };
    const Step steps[] = {
        {"the first", 0.021, true, 0.021, {0.021}},
        {"a slower one is not the best, but among the latest", 0.0215, true, 0.021, {0.021, 0.0215}},
        {"a faster one is", 0.0205, true, 0.0205, {0.021, 0.0215, 0.0205}},
        {"a slowed machine's is not among the steady latest", 0.03, false, 0.0205, {0.021, 0.0215, 0.0205}},
        {"nothing measured", 0, true, 0.0205, {0.021, 0.0215, 0.0205}},
        {"not a number", nan, true, 0.0205, {0.021, 0.0215, 0.0205}},
        {"a denormal", 1e-300, true, 0.0205, {0.021, 0.0215, 0.0205}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(RememberYardstick(machine, s.best, s.steady), CacheProblem::None);
        EXPECT_EQ(RecallYardstick(machine).bestMs, s.recalledBest);
        EXPECT_EQ(RecallYardstick(machine).latestMs, s.recalledLatest);
    }
    for (int i = 0; i < 30; ++i) RememberYardstick(machine, 0.021 + i * 1e-5, true);
    const YardstickMemory full = RecallYardstick(machine);
    ASSERT_EQ(full.latestMs.size(), kPolicy.rememberedComparisons);  // the latest only
    EXPECT_DOUBLE_EQ(full.latestMs.back(), 0.021 + 29 * 1e-5);
    // The best of old has aged out: the third lowest of the latest twenty.
    EXPECT_DOUBLE_EQ(full.bestMs, 0.021 + 12 * 1e-5);

    EXPECT_EQ(RecallYardstick(debug).bestMs, 0);  // another build gauges another yardstick
    EXPECT_EQ(RecallYardstick(other).bestMs, 0);
    RememberYardstick(other, 0.05, true);
    EXPECT_EQ(RecallYardstick(other).bestMs, 0.05);

    // A line of the earlier layout (the best alone) still reads, as no
    // comparison's drift; damaged ones are as none.
    std::ofstream(dir / "zandrel" / "yardstick")
        << "garbage\n-1\tCPU A | RelWithDebInfo\n0.022\tCPU B | RelWithDebInfo\n0.02 x\tCPU A | Debug\n\x01\x02";
    EXPECT_EQ(RecallYardstick(machine).bestMs, 0);
    EXPECT_EQ(RecallYardstick(other).bestMs, 0.022);
    EXPECT_TRUE(RecallYardstick(other).latestMs.empty());
    EXPECT_EQ(RecallYardstick(debug).bestMs, 0);
    RememberYardstick(machine, 0.022, true);
    EXPECT_EQ(RecallYardstick(machine).bestMs, 0.022);
    EXPECT_EQ(RecallYardstick(machine).latestMs, std::vector<double>{0.022});
    ::unsetenv("XDG_CACHE_HOME");
}

// A memory that is wrong must wear off: a front end remembers every
// comparison, a slowed one too (as not steady), so a best edited too small
// ages out, and one beyond a factor of today's is forgotten at once.
TEST(YardstickMemory, AWrongBestWearsOff) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "yardstick-poison";
    MachineContext machine;
    machine.cpu = "CPU A";
    machine.buildType = "RelWithDebInfo";
    const std::string key = "\tCPU A | RelWithDebInfo\n";
    std::string twiceTooFast = "0.0105";
    for (int i = 0; i < 20; ++i) twiceTooFast += " 0.0105";
    struct Case {
        const char* name;
        std::string file;
        int comparisonsToHeal;  // at most
    };
    const Case cases[] = {
        {"ten times too small", "0.0021 0.0021" + key, 1},
        {"1e-300 (read as damage)", "1e-300 1e-300" + key, 0},
        {"999999 ms", "999999 999999" + key, 1},
        {"twice too small, twenty times over", twiceTooFast + key, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "zandrel");
        ASSERT_EQ(::setenv("XDG_CACHE_HOME", dir.c_str(), 1), 0);
        std::ofstream(dir / "zandrel" / "yardstick") << c.file;
        int comparisons = 0;
        // Today's machine takes 0.021 ms; a comparison judged slowed against
        // the memory is remembered as such.
        while (comparisons < 40 && RecallYardstick(machine).bestMs != 0.021 &&
               RecallYardstick(machine).bestMs != 0) {
            const double known = RecallYardstick(machine).bestMs;
            const bool slowed = YardsticksComparable(known, 0.021) && 0.021 / known > kSlowThroughoutFactor;
            RememberYardstick(machine, 0.021, !slowed);
            ++comparisons;
        }
        EXPECT_LE(comparisons, c.comparisonsToHeal);
    }
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace zandrel::engine
