// What an adversarial user found in the runner's newer commands: hostile
// baselines, files that must not be lost, a gate that must not pass by
// mistake, and options that must not be read loosely. Each case: the exit
// code, what standard error says, and what happened to the files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "RunProgram.h"

namespace zandrel::test {
namespace {

std::string Dir() { return ::testing::TempDir(); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

ProgramResult Cli(const std::string& args) {
    return RunCapturingErrors(std::string("cd ") + Dir() + " && LC_ALL=C " + ZANDREL_CLI + " " + args);
}

TEST(Attack, OptionsTheGateAndHostileFiles) {
    WriteAll(Dir() + "/keep.json", "good");
    WriteAll(Dir() + "/marker.json", R"({"zandrel_cli_result":"1","kind":"compare","steps":[]})");
    WriteAll(
        Dir() + "/other.json",
        R"({"zandrel_cli_result":2,"kind":"compare","bound":"1000","steps":[{"step":"7","samples":[{"clock_ms":1}]}]})");
    WriteAll(
        Dir() + "/nobound.json",
        R"({"zandrel_cli_result":2,"kind":"compare","bound":1000,"steps":[{"step":"8","samples":[{"clock_ms":1}]}]})");
    WriteAll(Dir() + "/at1000.json",
             R"({"zandrel_cli_result":2,"kind":"compare","bound":"1000","steps":[{"step":"8","samples":[{"clock_ms":1}]}]})");
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        const char* error;  // on standard error
    };
    const Case cases[] = {
        {"a marker that is text", "compare 8 --bound 10 --baseline marker.json", 2, "is not a result saved"},
        {"a folder as baseline", "compare 8 --bound 10 --baseline .", 2, "the baseline"},
        {"an endless baseline", "compare 8 --bound 10 --baseline /dev/zero", 2, "larger than a saved result"},
        {"nan as threshold", "compare 8 --baseline keep.json --threshold nan", 2, "not a finite number"},
        {"nan as budget", "compare 8 --max-time nan", 2, "not a finite number"},
        {"nan as precision", "compare 8 --precision nan", 2, "not a finite number"},
        {"an empty baseline name", "compare 8 --baseline ''", 2, "needs a file name"},
        {"the gate without a baseline", "compare 8 --fail-on-slower", 2, "needs --baseline"},
        {"a threshold without a baseline", "compare 8 --threshold 3", 2, "needs --baseline"},
        {"a negative seed", "compare 8 --seed -1", 2, "not a whole number"},
        {"a seed beyond 64 bits", "compare 8 --seed 99999999999999999999", 2, "outside"},
        {"hexadecimal repeats", "run 5 --repeat 0x10", 2, "not a whole number"},
        {"a blank before a number", "sweep 5 --from ' 5' --to 10", 2, "not a whole number"},
        {"two outputs on one path", "compare 8 --bound 10 --save same.json --html same.json", 2,
         "the same file"},
        {"a prediction from one bound", "sweep 8 --from 5 --to 5 --predict 100 --check", 2, "two bounds"},
        // Nothing in common with the baseline: the gate cannot tell, and says so.
        {"nothing to judge", "compare 8 --bound 1000 --max-runs 6 --baseline other.json --fail-on-slower", 5,
         "nothing to judge"},
        // What cannot be judged or written is said before the budget is spent measuring.
        {"a baseline at another bound", "compare 8 --bound 20000 --baseline at1000.json --fail-on-slower", 2,
         "at another bound"},
        {"a baseline whose bound is no text", "compare 8 --bound 1000 --baseline nobound.json", 2,
         "names no bound"},
        {"a file in no folder", "compare 8 --bound 10 --html nowhere/x.html", 4, "there is no folder"},
        // A refused bound measures nothing: the file already there stays.
        {"a refused run keeps the file", "compare 8 --bound abc --save keep.json", 2, "not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadAll(Dir() + "/keep.json"), "good");
    EXPECT_FALSE(std::ifstream(Dir() + "/same.json").good());
}

// A one-run baseline cannot show a change of 5 %, however large the change:
// the gate says it cannot tell rather than pass.
TEST(Attack, AOneRunBaselineCannotPassTheGate) {
    ASSERT_EQ(Cli("run 5 --bound 20000 --save one.json").exitCode, 0);
    nlohmann::json baseline = nlohmann::json::parse(ReadAll(Dir() + "/one.json"));
    for (auto& step : baseline["steps"]) {
        for (auto& ms : step["samples"]["clock_ms"]) ms = ms.get<double>() / 7.78;
    }
    WriteAll(Dir() + "/one.json", baseline.dump());
    const ProgramResult r =
        Cli("compare 5 --bound 20000 --max-runs 9 --format json --fail-on-slower --baseline one.json");
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["baseline"]["steps"][0]["verdict"], "undecided");
}

// Files are written whole or not at all, and before the report, so a closed
// pipe or a file size limit loses nothing already there.
TEST(Attack, FilesAreWrittenWholeOrNotAtAll) {
    WriteAll(Dir() + "/limited.json", "good");
    // Through a pipe: the size limit would cut a file that held the messages too.
    const ProgramResult small =
        RunShell(std::string("cd ") + Dir() + " && (ulimit -f 1; " + ZANDREL_CLI +
                 " compare 5 --bound 20000 --max-runs 6 --save limited.json >/dev/null; "
                 "echo \"exit $?\") 2>&1 | cat");
    EXPECT_NE(small.out.find("exit 4"), std::string::npos) << small.out;
    EXPECT_NE(small.out.find("File too large"), std::string::npos) << small.out;
    EXPECT_EQ(ReadAll(Dir() + "/limited.json"), "good");

    const ProgramResult piped = RunCapturingErrors(std::string("cd ") + Dir() + " && " + ZANDREL_CLI +
                                                   " compare 5 6 --bound 20000 --max-runs 6 --format json "
                                                   "--save piped.json | head -c 10");
    EXPECT_EQ(piped.out.size(), 10u);
    EXPECT_TRUE(nlohmann::json::accept(ReadAll(Dir() + "/piped.json")));
    EXPECT_NE(piped.err.find("result saved to piped.json"), std::string::npos) << piped.err;
}

// A cache that cannot be used (a link to an endless device, a FIFO, a
// folder others can write to) neither hangs the comparison nor reads without
// end: it goes on without the memory and says so once.
TEST(Attack, AnUnusableCacheIsSaidOnce) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // given $XDG_CACHE_HOME
        const char* warning;
    };
    const Case cases[] = {
        {"a link to an endless device",
         [](const fs::path& cache) { fs::create_symlink("/dev/zero", cache / "zandrel" / "yardstick"); },
         "is a link or not a regular file"},
        {"a FIFO", [](const fs::path& cache) { ::mkfifo((cache / "zandrel" / "yardstick").c_str(), 0600); },
         "is a link or not a regular file"},
        {"a folder shared with others", [](const fs::path& cache) { ::chmod(cache.c_str(), 01777); },
         "others can write to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cache = fs::path(Dir()) / "hostile-cache";
        fs::remove_all(cache);
        fs::create_directories(cache / "zandrel");
        c.make(cache);
        const ProgramResult r =
            RunCapturingErrors("cd " + Dir() + " && XDG_CACHE_HOME=" + cache.string() +
                               " LC_ALL=C timeout 60 " + ZANDREL_CLI + " compare 8 --bound 100 --max-runs 5");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto first = r.err.find(c.warning);
        EXPECT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.warning, first + 1), std::string::npos) << r.err;
    }
}

// A file to write is what the shell's `>` would write: a link's target, a
// device, a file keeping its mode; and what cannot be written is refused
// before anything is measured (nothing on standard output).
TEST(Attack, FileTargetsAreWhatTheShellWouldWrite) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(Dir()) / "targets";
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    fs::create_directory(dir / "adir");
    fs::create_symlink("real/result.json", dir / "link.json");
    WriteAll((dir / "private.json").string(), "old");
    ::chmod((dir / "private.json").c_str(), 0600);
    const std::string longName(250, 'n');
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        const char* error;  // on standard error
    };
    const Case cases[] = {
        {"a link", "run 8 --bound 100 --save targets/link.json", 0, "result saved to"},
        {"a private file", "run 8 --bound 100 --save targets/private.json", 0, "result saved to"},
        {"a name of 250 bytes", "run 8 --bound 100 --save targets/" + longName, 0, "result saved to"},
        {"run: no such folder", "run 8 --bound 100 --save /nonexistent/x.json", 4, "there is no folder"},
        {"run: a folder", "run 8 --bound 100 --save targets/adir", 4, "names a folder"},
        {"run: a folder with a slash", "run 8 --bound 100 --save targets/adir/", 4, "names a folder"},
        {"sweep: a folder", "sweep 8 --from 10 --to 20 --plot targets/adir", 4, "names a folder"},
        {"compare: a folder", "compare 8 --bound 100 --save targets/adir", 4, "names a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out, "");  // refused before measuring
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_TRUE(nlohmann::json::accept(ReadAll((dir / "real" / "result.json").string())));
    EXPECT_TRUE(nlohmann::json::accept(ReadAll((dir / "private.json").string())));
    EXPECT_EQ(fs::status(dir / "private.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(nlohmann::json::accept(ReadAll((dir / longName).string())));
}

// What an unprivileged user meets: standard output by name, a read-only
// file, another user's file in a folder shared with everyone.
TEST(Attack, AnUnprivilegedUsersTargets) {
    if (::geteuid() != 0 || std::system("command -v runuser >/dev/null") != 0) {
        GTEST_SKIP() << "needs root and runuser to act as nobody";
    }
    // A build under a folder only root may enter (/root) cannot be run as nobody.
    if (std::system((std::string("runuser -u nobody -- test -x ") + ZANDREL_CLI).c_str()) != 0) {
        GTEST_SKIP() << "nobody cannot run " << ZANDREL_CLI;
    }
    namespace fs = std::filesystem;
    const fs::path shared = fs::path(Dir()) / "shared";
    fs::remove_all(shared);
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    WriteAll((shared / "roots.json").string(), "root's");
    ::chmod((shared / "roots.json").c_str(), 0666);
    WriteAll((shared / "readonly.json").string(), "kept");
    ASSERT_EQ(::chown((shared / "readonly.json").c_str(), 65534, 65534), 0);
    ::chmod((shared / "readonly.json").c_str(), 0444);
    const auto asNobody = [&](const std::string& args) {
        return RunCapturingErrors("cd " + shared.string() + " && runuser -u nobody -- env LC_ALL=C " +
                                  ZANDREL_CLI + " " + args);
    };
    const ProgramResult out = asNobody("run 8 --bound 100 --save /dev/stdout | head -c 1");
    EXPECT_EQ(out.out, "{") << out.err;
    struct Case {
        const char* name;
        std::string file;
        const char* error;
        const char* kept;
    };
    const Case cases[] = {
        {"a read-only file", "readonly.json", "ermission denied", "kept"},
        {"another user's file in a sticky folder", "roots.json", "another user's file", "root's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = asNobody("run 8 --bound 100 --save " + c.file);
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadAll((shared / c.file).string()), c.kept);
    }
}

}  // namespace
}  // namespace zandrel::test
