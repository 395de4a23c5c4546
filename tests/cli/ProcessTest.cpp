// The comparison's measuring processes under attack: killed, stopped, their
// program file replaced, their starter interrupted or killed. Each case runs
// the real zandrel-cli for a few seconds and checks the exit code, what
// standard error says, the file saved and that no measuring process is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"

extern char** environ;

namespace zandrel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A folder of the running test's own: ctest may run the tests side by side.
std::string Dir() {
    const std::string dir =
        ::testing::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of /proc, read by the system call: a process ending meanwhile
// leaves what was read (a stream would throw).
std::string ReadProc(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// A process's state letter ('R', 'S', 'T', 'Z', ...) and parent; none when it is gone.
std::optional<std::pair<char, long>> StateOf(pid_t pid) {
    const std::string stat = ReadProc("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return std::nullopt;
    return std::make_pair(state, parent);
}

bool Alive(pid_t pid) {
    const auto state = StateOf(pid);
    return state && state->first != 'Z' && state->first != 'X';
}

// The measuring processes `parent` started that still run.
std::vector<pid_t> MeasuringChildren(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ignored;  // a process may end while the folder is read
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        const auto state = StateOf(pid);
        if (!state || state->second != parent || !Alive(pid)) continue;
        if (ReadProc("/proc/" + name + "/cmdline").find("--measuring-process") != std::string::npos) {
            children.push_back(pid);
        }
    }
    return children;
}

// zandrel-cli started in a process group of its own (as a shell starts a
// job), standard output and error into files of the test's folder.
class Cli {
public:
    explicit Cli(const std::string& args, const std::string& program = ZANDREL_CLI,
                 const std::string& limits = "") {
        const std::string line = "cd " + Dir() + " && exec >out.txt 2>err.txt && " + limits +
                                 " exec env LC_ALL=C " + program + " " + args;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        // Only the standard streams: a limit of files then means the same under any test runner.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~Cli() {
        if (!m_ended && m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t Pid() const { return m_pid; }

    // The second measuring process, once it runs: the first one's rounds are most often measured by then.
    pid_t SecondMeasuringProcess() {
        std::optional<pid_t> first;
        for (const auto until = Clock::now() + 60s; Clock::now() < until && !Ended();) {
            for (pid_t child : MeasuringChildren(m_pid)) {
                if (!first) first = child;
                if (child != *first) return child;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Waits up to `limit` for the program to end: its exit code, -signal
    // when a signal ended it, nothing when it still runs.
    std::optional<int> Wait(std::chrono::seconds limit) {
        for (const auto until = Clock::now() + limit; Clock::now() < until;) {
            if (Ended()) return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -WTERMSIG(m_status);
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    std::string Out() const { return ReadAll(Dir() + "/out.txt"); }
    // Standard output with its wrapped lines joined: the brief table wraps
    // its summary to fit the terminal's width.
    std::string OutJoined() const {
        std::string joined;
        for (char c : Out()) {
            const bool blank = c == ' ' || c == '\n';
            if (!blank || joined.empty() || joined.back() != ' ') joined += blank ? ' ' : c;
        }
        return joined;
    }
    std::string Err() const { return ReadAll(Dir() + "/err.txt"); }

private:
    bool Ended() {
        if (!m_ended && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }

    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

// Runs long enough to be attacked (a precision out of reach), and saves.
const std::string kLongCompare = "compare 5 6 --bound 100000 --precision 0.01 --max-time 60 --save kept.json";

// Whether a run ended before anything was kept: on a busy machine every round
// of the first measuring process may run slowed and be left out, and the
// program then rightly saves nothing (and says so). What such a try checks is
// that; the test tries again for one that measured something.
bool NothingMeasured(const Cli& cli) {
    const bool nothing = cli.Err().find("nothing was measured, so") != std::string::npos;
    if (nothing) {
        EXPECT_FALSE(std::filesystem::exists(Dir() + "/kept.json"));
    }
    return nothing;
}
constexpr int kTries = 5;

// What was measured is in the saved file: both steps with samples.
void ExpectSavedWithSamples() {
    const std::string text = ReadAll(Dir() + "/kept.json");
    ASSERT_FALSE(text.empty()) << "nothing saved";
    const auto saved = nlohmann::json::parse(text);
    ASSERT_EQ(saved["steps"].size(), 2u);
    for (const auto& step : saved["steps"]) EXPECT_FALSE(step["samples"].empty()) << step["step"];
}

// Starts kLongCompare and, once its second measuring process runs, hands it to
// `attack`, which signals and checks it. With `saves`, a try that found
// nothing measured is made again (up to kTries), and the last one's file must
// hold what was measured.
template <typename Attack>
void AttackUntilSomethingKept(const std::string& name, bool saves, const Attack& attack) {
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE(name + ", try " + std::to_string(attempt));
        std::filesystem::remove(Dir() + "/kept.json");
        Cli cli(kLongCompare);
        const pid_t child = cli.SecondMeasuringProcess();
        ASSERT_GT(child, 0);
        attack(cli, child);
        if (::testing::Test::HasFatalFailure() || !saves) return;
        if (attempt < kTries && NothingMeasured(cli)) continue;
        ExpectSavedWithSamples();
        return;
    }
}

TEST(MeasuringProcesses, ALostOneExits3AndKeepsWhatWasMeasured) {
    struct Case {
        const char* name;
        int signal;
        const char* said;
    };
    const Case cases[] = {
        {"killed", SIGKILL, "was ended by signal 9 (killed)"},
        // Silent beyond the deadline (10 s at these short runs): ended and counted as lost.
        {"stopped", SIGSTOP, "answered nothing for"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(AttackUntilSomethingKept(c.name, true, [&c](Cli& cli, pid_t child) {
            kill(child, c.signal);
            const auto exit = cli.Wait(40s);
            ASSERT_TRUE(exit) << "still running";
            EXPECT_EQ(*exit, 3);
            EXPECT_NE(cli.Err().find(c.said), std::string::npos) << cli.Err();
            EXPECT_NE(cli.OutJoined().find("stopped: a measuring process was lost"), std::string::npos)
                << cli.Out();
            EXPECT_FALSE(Alive(child));
        }));
    }
}

// The first SIGINT or SIGTERM stops after the current run, reports and
// saves (exit 130); the measuring processes ignore a Ctrl-C to the whole
// group; a parent killed outright takes its measuring process with it.
TEST(MeasuringProcesses, AnInterruptedComparisonReportsAndLeavesNoProcess) {
#ifdef ZANDREL_SANITIZED
    // Sanitized and on a busy machine, the first process's rounds may all run
    // slowed and be left out, so an interrupt at the second process can find
    // nothing measured and rightly save nothing: the release run checks it.
    GTEST_SKIP() << "timing too slow under the sanitizers to be sure something was measured";
#endif
    struct Case {
        const char* name;
        int signal;
        bool toGroup;
        int exitCode;  // -signal: ended by it
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false, 130},
        {"SIGTERM", SIGTERM, false, 130},
        {"Ctrl-C to the group", SIGINT, true, 130},
        {"SIGKILL", SIGKILL, false, -SIGKILL},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(
            AttackUntilSomethingKept(c.name, c.exitCode == 130, [&c](Cli& cli, pid_t child) {
                kill(c.toGroup ? -cli.Pid() : cli.Pid(), c.signal);
                const auto exit = cli.Wait(20s);
                ASSERT_TRUE(exit) << "still running";
                EXPECT_EQ(*exit, c.exitCode);
                if (c.exitCode == 130) {
                    EXPECT_NE(cli.OutJoined().find("stopped: stopped early"), std::string::npos) << cli.Out();
                }
                const auto until = Clock::now() + 2s;
                while (Alive(child) && Clock::now() < until) std::this_thread::sleep_for(10ms);
                EXPECT_FALSE(Alive(child));
            }));
    }
}

// Every measuring process runs the file the comparison started with: one
// removed or replaced meanwhile is not what is measured.
TEST(MeasuringProcesses, RunTheProgramTheComparisonStartedWith) {
    const std::string folder = Dir() + "/program";
    const std::string copy = folder + "/zandrel-cli";
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ZANDREL_CLI, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        Cli cli("compare 5 6 --bound 20000 --precision 100 --processes 5 --max-time 30", copy);
        ASSERT_GT(cli.SecondMeasuringProcess(), 0);
        std::filesystem::remove(copy);
        if (replace) {
            // Another program under the same name: it greets, but as no build of ours.
            std::ofstream(folder + "/new") << "#!/bin/sh\necho hello 2 impostor\nsleep 30\n";
            std::filesystem::permissions(folder + "/new", std::filesystem::perms::owner_all);
            std::filesystem::rename(folder + "/new", copy);
        }
        const auto exit = cli.Wait(40s);
        ASSERT_TRUE(exit) << "still running";
        EXPECT_EQ(*exit, 0) << cli.Err();
        EXPECT_EQ(cli.Out().find("lost"), std::string::npos) << cli.Out();
    }
}

// A measuring process that cannot even start (one file left: its socket
// needs two): said, and exit 3.
TEST(MeasuringProcesses, OneThatCannotStartExits3) {
#if defined(__SANITIZE_ADDRESS__)
    // Short of files, the sanitizers' own runtime fails first (it reads /proc).
    GTEST_SKIP() << "not under the sanitizers";
#endif
    std::filesystem::remove(Dir() + "/kept.json");
    Cli cli("compare 5 --bound 1000 --max-time 5 --save kept.json", ZANDREL_CLI, "ulimit -n 5 &&");
    const auto exit = cli.Wait(30s);
    ASSERT_TRUE(exit) << "still running";
    EXPECT_EQ(*exit, 3);
    EXPECT_NE(cli.Err().find("cannot start a measuring process"), std::string::npos) << cli.Err();
}

}  // namespace
}  // namespace zandrel::test
