// Programs started as measuring processes that are none of this build: each
// is refused when it starts, with the reason, before it measures anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Session.h"

namespace zandrel::engine {
namespace {

const bench::NumberFormat kFormat{"."};

std::string Script(const std::string& name, const std::string& body) {
    const std::string path = ::testing::TempDir() + "/" + name + ".sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(ProcessSource, RefusesWhatIsNoMeasuringProcessOfTheBuildExpected) {
    struct Case {
        const char* name;
        const char* body;      // of the shell script started as the measuring process
        const char* identity;  // the build expected ("": the first process's)
        const char* said;
    };
    const Case cases[] = {
        {"another-build", "echo hello 2 other", "ours",
         "another build (other) than the comparison started with (ours)"},
        {"another-protocol", "echo hello 1 ours", "ours", "no measuring process of this version"},
        {"exits", "exit 7", "", "ended with exit code 7"},
        {"killed", "kill -9 $$", "", "ended by signal 9 (killed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessSource source(MeasuringProgram::At(Script(c.name, c.body), c.identity), {FindStep("5")},
                             "1000", kFormat);
        std::string error;
        EXPECT_EQ(source.Start(error), nullptr);
        EXPECT_NE(error.find("cannot start a measuring process: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    // No program at all: said, and no NULL path reaches exec.
    ProcessSource missing(MeasuringProgram::At(::testing::TempDir() + "/no-such-program"), {FindStep("5")},
                          "1000", kFormat);
    std::string error;
    EXPECT_EQ(missing.Start(error), nullptr);
    EXPECT_NE(error.find("cannot open the program"), std::string::npos) << error;
}

// Another build's program is pinned by its first process: a later one that
// greets as yet another build is refused.
TEST(ProcessSource, EveryProcessMustBeTheBuildOfTheFirst) {
    const std::string id = ::testing::TempDir() + "/identity";
    std::ofstream(id) << "first";
    ProcessSource source(
        MeasuringProgram::At(Script("greets", "echo hello 2 $(cat " + id + "); cat >/dev/null")),
        {FindStep("5")}, "1000", kFormat);
    std::string error;
    EXPECT_NE(source.Start(error), nullptr) << error;
    EXPECT_NE(source.Start(error), nullptr) << error;
    std::ofstream(id) << "second";
    EXPECT_EQ(source.Start(error), nullptr);
    EXPECT_NE(error.find("another build (second) than the comparison started with (first)"),
              std::string::npos)
        << error;
}

// The running program's identity is its build's, the same each time it is read.
TEST(BuildIdentity, IsOneWordThatStaysTheSame) {
    const std::string identity = BuildIdentity();
    EXPECT_FALSE(identity.empty());
    EXPECT_EQ(identity.find_first_of(" \t\n"), std::string::npos);
    EXPECT_EQ(BuildIdentity(), identity);
}

}  // namespace
}  // namespace zandrel::engine
