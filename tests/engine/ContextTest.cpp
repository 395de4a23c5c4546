// The yardstick's best, remembered across comparisons in the user's cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/Context.h"

namespace zandrel::engine {
namespace {

TEST(YardstickMemory, KeepsTheLowestPerCpuAndBuildAndSurvivesADamagedFile) {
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

    EXPECT_EQ(RecallYardstickBest(machine), 0);  // nothing remembered yet, not even a folder
    struct Step {
        const char* name;
        double remember;
        double recalled;
    };
    const Step steps[] = {
        {"the first", 0.021, 0.021},
        {"a slower one is not the best", 0.034, 0.021},
        {"a faster one is", 0.0205, 0.0205},
        {"nothing measured", 0, 0.0205},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0205},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        RememberYardstickBest(machine, s.remember);
        EXPECT_EQ(RecallYardstickBest(machine), s.recalled);
    }
    EXPECT_EQ(RecallYardstickBest(debug), 0);  // another build gauges another yardstick
    EXPECT_EQ(RecallYardstickBest(other), 0);
    RememberYardstickBest(other, 0.05);
    EXPECT_EQ(RecallYardstickBest(other), 0.05);
    EXPECT_EQ(RecallYardstickBest(machine), 0.0205);

    std::ofstream(dir / "zandrel" / "yardstick") << "garbage\n-1\tCPU A | RelWithDebInfo\n\x01\x02";
    EXPECT_EQ(RecallYardstickBest(machine), 0);
    RememberYardstickBest(machine, 0.022);
    EXPECT_EQ(RecallYardstickBest(machine), 0.022);
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace zandrel::engine
