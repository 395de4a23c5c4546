// Sessions in a fresh process, and that process's main. The two talk in
// lines of words over one socket (the process's standard input and output);
// texts go as hex, numbers as shortest round-trip decimals, so no locale and
// no byte of a bound text can break a line.
#include <fcntl.h>
#include <fmt/core.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "engine/RunProbe.h"
#include "engine/Session.h"
#include "zandrel/Say.h"

extern char** environ;

namespace zandrel::engine {

namespace {

std::string Hex(std::string_view text) {
    if (text.empty()) return "-";
    std::string hex;
    for (unsigned char c : text) hex += fmt::format("{:02x}", c);
    return hex;
}

std::string Unhex(std::string_view hex) {
    if (hex == "-") return {};
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        text += static_cast<char>(value);
    }
    return text;
}

double Number(const std::string& word) {
    double value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

long Whole(const std::string& word) {
    long value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

const char* KindWord(FailureKind kind) { return kind == FailureKind::OutOfMemory ? "memory" : "refused"; }

std::optional<Failure> FailureOf(const std::string& kind, const std::string& message) {
    if (kind == "-") return std::nullopt;
    return Failure{kind == "memory" ? FailureKind::OutOfMemory : FailureKind::BoundRefused, Unhex(message)};
}

std::string FailureWords(const std::optional<Failure>& failure) {
    return failure ? std::string(KindWord(failure->kind)) + " " + Hex(failure->message) : "- -";
}

std::string Times(const std::vector<double>& times) {
    std::string text;
    for (double t : times) text += (text.empty() ? "" : ",") + fmt::format("{}", t);
    return text.empty() ? "-" : text;
}

std::vector<double> TimesOf(const std::string& word) {
    std::vector<double> times;
    if (word == "-") return times;
    std::istringstream in(word);
    for (std::string t; std::getline(in, t, ',');) times.push_back(Number(t));
    return times;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What both ends speak; a build that speaks another version is refused by its greeting.
constexpr int kProtocol = 2;

// The measuring process's end of the socket: sends commands, reads lines,
// and watches the cancel token and the process's silence while it waits.
class ProcessSession final : public Session {
public:
    ProcessSession(pid_t pid, int socket, std::size_t steps, const CancelToken* cancel)
        : m_pid(pid), m_socket(socket), m_steps(steps), m_cancel(cancel) {}

    ~ProcessSession() override {
        (void)Send("end\n");
        ::close(m_socket);
        // A process that does not end on its own within a moment is ended.
        for (int i = 0; i < 50 && !Reaped(); ++i) ::usleep(10'000);
        if (!Reaped()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The identity the process greets with; nothing when it did not greet as
    // a measuring process of this protocol (Lost() says why).
    std::optional<std::string> Greeting() {
        const auto words = ReadWords();
        if (!words) return std::nullopt;
        if (words->size() != 3 || (*words)[0] != "hello" || (*words)[1] != std::to_string(kProtocol)) {
            m_lost = Tr("the program started is no measuring process of this version");
            return std::nullopt;
        }
        return (*words)[2];
    }

    bool Send(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Lose();
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::vector<WarmUpRecord> WarmUp(const std::vector<std::size_t>& steps) override {
        std::vector<WarmUpRecord> records(m_steps);
        std::string line = "warm";
        for (std::size_t i : steps) line += " " + std::to_string(i);
        if (!Send(line + "\n")) return records;
        for (;;) {
            const auto words = ReadWords();
            if (!words || (*words)[0] == "done") break;
            // warmed <i> <times> <difference> <kind> <message>
            if ((*words)[0] != "warmed" || words->size() != 6) continue;
            const auto i = static_cast<std::size_t>(Whole((*words)[1]));
            if (i >= m_steps) continue;
            records[i].timesMs = TimesOf((*words)[2]);
            records[i].difference = Unhex((*words)[3]);
            records[i].failure = FailureOf((*words)[4], (*words)[5]);
            for (double t : records[i].timesMs) ExpectRunsUpTo(t);
        }
        return records;
    }

    void SetPlan(const std::vector<Measure>& measures, double yardstickBestMs) override {
        std::string line = fmt::format("plan {}", yardstickBestMs);
        for (Measure m : measures) line += m == Measure::Wall ? " w" : " c";
        (void)Send(line + "\n");
    }

    std::optional<std::vector<RunRecord>> Round(const std::vector<std::size_t>& order) override {
        std::string line = "round";
        for (std::size_t i : order) line += " " + std::to_string(i);
        if (!Send(line + "\n")) return std::nullopt;
        std::vector<RunRecord> runs;
        for (;;) {
            const auto words = ReadWords();
            if (!words) {
                m_partial = std::move(runs);
                return std::nullopt;
            }
            const std::string& what = (*words)[0];
            if (what == "done") return runs;
            if (what == "stopped") {
                m_partial = std::move(runs);
                return std::nullopt;
            }
            // run <step> <pos> <wall> <cpu> <program> <switches> <wait> <items> <leftout> <yardstick>
            // <slowed> <diff> <kind> <message>
            if (what != "run" || words->size() != 15) continue;
            const auto& w = *words;
            RunRecord run;
            run.step = static_cast<std::size_t>(Whole(w[1]));
            if (run.step >= m_steps) continue;
            run.position = static_cast<int>(Whole(w[2]));
            run.cost = {Number(w[3]), Number(w[4]), Whole(w[6]), Number(w[7])};
            run.programMs = Number(w[5]);
            run.items = static_cast<std::size_t>(Whole(w[8]));
            run.leftOut = w[9] == "1";
            run.yardstickMs = Number(w[10]);
            run.slowed = w[11] == "1";
            run.difference = Unhex(w[12]);
            run.failure = FailureOf(w[13], w[14]);
            ExpectRunsUpTo(run.cost.wallMs);
            runs.push_back(std::move(run));
        }
    }

    std::vector<RunRecord> Partial() override { return std::move(m_partial); }
    std::string Lost() const override { return m_lost; }
    void ExpectRunsUpTo(double slowestMs) override { m_slowestMs = std::max(m_slowestMs, slowestMs); }

private:
    bool Reaped() {
        if (m_reaped) return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_status = status;
        }
        return m_reaped;
    }

    // How long the process may stay silent: it writes at least every second
    // and after every run, so silence far beyond its slowest run means it
    // hangs or was stopped. Asked to stop, it only has its current run to end.
    double PatienceMs() const {
        if (m_askedToStop) return std::max(3'000.0, 3 * m_slowestMs);
        return std::max(kPolicy.hungAfterMs, kPolicy.hungFactor * m_slowestMs);
    }

    // The next line's words; nothing when the process ended, was abandoned,
    // hung or was lost. A cancel asks the process to stop after its current run.
    std::optional<std::vector<std::string>> ReadWords() {
        auto last = Clock::now();
        double silentMs = 0;
        for (;;) {
            if (const auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                auto words = Words(line);
                if (words.empty()) continue;
                return words;
            }
            if (m_cancel != nullptr && m_cancel->Abandoned()) {
                ::kill(m_pid, SIGKILL);
                return std::nullopt;
            }
            if (m_cancel != nullptr && m_cancel->Cancelled() && !m_askedToStop) {
                m_askedToStop = true;
                silentMs = 0;
                ::kill(m_pid, SIGTERM);
            }
            // Time in which this process did not run itself (stopped, the
            // machine suspended) is no silence of the measuring process.
            const auto now = Clock::now();
            silentMs += std::min(Ms(now - last), 1'000.0);
            last = now;
            if (silentMs > PatienceMs()) {
                Hung(silentMs);
                return std::nullopt;
            }
            pollfd fd{m_socket, POLLIN, 0};
            const int ready = ::poll(&fd, 1, 50);
            if (ready < 0 && errno != EINTR) {
                Lose();
                return std::nullopt;
            }
            if (ready <= 0) continue;
            char chunk[1 << 16];
            const ssize_t n = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Lose();
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            silentMs = 0;
        }
    }

    void Hung(double silentMs) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_reaped = true;
        if (m_lost.empty()) {
            m_lost =
                Say("the measuring process answered nothing for {:.0f} s (stopped or hung) and was ended",
                    silentMs / 1000);
        }
    }

    void Lose() {
        if (!m_lost.empty()) return;
        for (int i = 0; i < 100 && !Reaped(); ++i) ::usleep(5'000);
        if (!m_reaped) {
            m_lost = Tr("the measuring process stopped answering");
        } else if (WIFSIGNALED(m_status)) {
            m_lost = Say("the measuring process was ended by signal {} ({})", WTERMSIG(m_status),
                         SignalName(WTERMSIG(m_status)));
        } else {
            m_lost = Say("the measuring process ended with exit code {}", WEXITSTATUS(m_status));
        }
    }

    pid_t m_pid;
    int m_socket;
    std::size_t m_steps;
    const CancelToken* m_cancel;
    std::string m_buffer;
    std::vector<RunRecord> m_partial;
    std::string m_lost;
    double m_slowestMs = 0;
    bool m_askedToStop = false;
    bool m_reaped = false;
    int m_status = 0;
};

// The GNU build id among the program's notes, as hex; "" where there is none.
int FindBuildId(dl_phdr_info* info, std::size_t, void* data) {
    auto& id = *static_cast<std::string*>(data);
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[k];
        if (segment.p_type != PT_NOTE) continue;
        const std::size_t align = segment.p_align == 8 ? 8 : 4;
        const auto pad = [align](std::size_t n) { return (n + align - 1) & ~(align - 1); };
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = p + segment.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            const char* desc = name + pad(note->n_namesz);
            if (desc + note->n_descsz > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                id = Hex(std::string_view(desc, note->n_descsz));
                return 1;
            }
            p = desc + pad(note->n_descsz);
        }
    }
    return 1;  // the first object is the program itself
}

}  // namespace

std::string BuildIdentity() {
    std::string id;
    ::dl_iterate_phdr(FindBuildId, &id);
    if (id.empty() || id == "-") id = fmt::format("{}-{}", ZANDREL_VERSION, ZANDREL_BUILD_TYPE);
    return id;
}

MeasuringProgram MeasuringProgram::Self() {
    MeasuringProgram program = At("/proc/self/exe");
    char path[4096];
    if (const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1); n > 0) {
        program.m_path.assign(path, static_cast<std::size_t>(n));
    }
    program.m_identity = BuildIdentity();
    return program;
}

MeasuringProgram MeasuringProgram::At(const std::string& path, std::string identity) {
    MeasuringProgram program;
    program.m_path = path;
    program.m_identity = std::move(identity);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        program.m_error = Say("cannot open the program {}: {}", path, std::strerror(errno));
        return program;
    }
    program.m_file = std::shared_ptr<const int>(new int(fd), [](const int* f) {
        ::close(*f);
        delete f;
    });
    return program;
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGKILL: return Tr("killed");
        case SIGTERM: return Tr("terminated");
        case SIGINT: return Tr("interrupted");
        case SIGHUP: return Tr("hangup");
        case SIGQUIT: return Tr("quit");
        case SIGABRT: return Tr("aborted");
        case SIGSEGV: return Tr("segmentation fault");
        case SIGBUS: return Tr("bus error");
        case SIGFPE: return Tr("arithmetic exception");
        case SIGILL: return Tr("illegal instruction");
        case SIGPIPE: return Tr("broken pipe");
        case SIGXCPU: return Tr("CPU time limit exceeded");
        default: return Say("signal {}", signal);
    }
}

ProcessSource::ProcessSource(MeasuringProgram program, std::vector<const StepDef*> steps,
                             std::string boundText, bench::NumberFormat format, const CancelToken* cancel)
    : m_program(std::move(program)),
      m_identity(m_program.Identity()),
      m_steps(std::move(steps)),
      m_bound(std::move(boundText)),
      m_format(std::move(format)),
      m_cancel(cancel) {}

std::unique_ptr<Session> ProcessSource::Start(std::string& error) {
    const auto cannot = [&error](const std::string& why) {
        error = Say("cannot start a measuring process: {}", why);
        return nullptr;
    };
    if (m_program.Fd() < 0) return cannot(m_program.Error());
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return cannot(std::strerror(errno));
    // Started through the file opened at the start, never by its path again:
    // a binary replaced meanwhile is not the one measured.
    const std::string file = fmt::format("/proc/self/fd/{}", m_program.Fd());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Open across the exec too (a script's interpreter reads the file by that path).
    posix_spawn_file_actions_adddup2(&actions, m_program.Fd(), m_program.Fd());
    std::string name = m_program.Path();
    std::string argument = kMeasuringProcessArgument;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, file.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (failed != 0) {
        ::close(sockets[0]);
        return cannot(std::strerror(failed));
    }
    auto session = std::make_unique<ProcessSession>(pid, sockets[0], m_steps.size(), m_cancel);
    const std::optional<std::string> identity = session->Greeting();
    if (!identity && m_cancel != nullptr && m_cancel->Cancelled() && session->Lost().empty()) {
        return nullptr;  // abandoned while it started: nothing went wrong
    }
    if (!identity) return cannot(session->Lost());
    if (m_identity.empty()) m_identity = *identity;
    if (*identity != m_identity) {
        return cannot(
            Say("it runs another build ({}) than the comparison started with ({})", *identity, m_identity));
    }
    // The measuring process words its messages in the language of this one.
    std::string start =
        fmt::format("start {} {} {} {}", ::getpid(), Hex(m_bound), Hex(m_format.decimalSeparator),
                    OutputLanguage() == Language::German ? "de" : "en");
    for (const StepDef* step : m_steps) start += " " + Hex(step->name);
    if (!session->Send(start + "\n")) return cannot(Tr("it did not take its job"));
    return session;
}

namespace {

CancelToken g_stop;

void StopAfterThisRun(int) { g_stop.Cancel(); }

std::string RunLine(const RunRecord& r) {
    return fmt::format("run {} {} {} {} {} {} {} {} {} {} {} {} {}\n", r.step, r.position, r.cost.wallMs,
                       r.cost.cpuMs, r.programMs, r.cost.involuntarySwitches, r.cost.waitMs, r.items,
                       r.leftOut ? 1 : 0, r.yardstickMs, r.slowed ? 1 : 0, Hex(r.difference),
                       FailureWords(r.failure));
}

}  // namespace

int MeasuringProcessMain() {
    // Ends with the process that started it, even in the middle of a run.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A Ctrl-C reaches the terminal's whole group: the starting process
    // stops this one after its run, and reports what was measured.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, StopAfterThisRun);
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    std::cout << fmt::format("hello {} {}\n", kProtocol, BuildIdentity()) << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return 2;
    const auto job = Words(line);
    if (job.size() < 5 || job[0] != "start") return 2;
    // Its starter ended before the death signal was set: nobody waits for it.
    if (::getppid() != static_cast<pid_t>(Whole(job[1]))) return 2;
    SetOutputLanguage(job[4] == "de" ? Language::German : Language::English);
    std::vector<const StepDef*> steps;
    for (std::size_t k = 5; k < job.size(); ++k) {
        const StepDef* step = FindStep(Unhex(job[k]));
        if (step == nullptr) return 2;
        steps.push_back(step);
    }
    const bench::NumberFormat format{Unhex(job[3])};
    (void)RunProbe().BindToFastestCpu();
    InProcessSource source(ContendersFor(steps, format), Unhex(job[2]), format, &g_stop);
    std::string out;
    auto lastFlush = Clock::now();
    auto flush = [&out, &lastFlush] {
        std::cout << out << std::flush;
        out.clear();
        lastFlush = Clock::now();
        return static_cast<bool>(std::cout);
    };
    // Runs go out at least every second (between runs, never inside one), so
    // the starter can tell a long round from a hung process.
    source.ReportEachRun([&](const RunRecord& r) {
        out += RunLine(r);
        if (Clock::now() - lastFlush >= std::chrono::seconds(1)) flush();
    });
    std::string ignored;
    const std::unique_ptr<Session> session = source.Start(ignored);
    while (std::getline(std::cin, line)) {
        const auto words = Words(line);
        if (words.empty()) continue;
        if (words[0] == "end") return 0;
        if (words[0] == "warm") {
            // A step at a time, each sent when warm.
            for (std::size_t k = 1; k < words.size(); ++k) {
                const auto i = static_cast<std::size_t>(Whole(words[k]));
                const auto records = session->WarmUp({i});
                if (i >= records.size()) continue;
                out += fmt::format("warmed {} {} {} {}\n", i, Times(records[i].timesMs),
                                   Hex(records[i].difference), FailureWords(records[i].failure));
                if (!flush()) return 4;
            }
            out += "done\n";
        } else if (words[0] == "plan" && words.size() >= 2) {
            std::vector<Measure> measures;
            for (std::size_t k = 2; k < words.size(); ++k)
                measures.push_back(words[k] == "w" ? Measure::Wall : Measure::Cpu);
            session->SetPlan(measures, Number(words[1]));
            continue;
        } else if (words[0] == "round") {
            std::vector<std::size_t> order;
            for (std::size_t k = 1; k < words.size(); ++k) {
                const auto i = static_cast<std::size_t>(Whole(words[k]));
                if (i >= steps.size()) return 2;
                order.push_back(i);
            }
            // Its runs went out as they were done.
            const bool whole = session->Round(order).has_value();
            out += whole ? "done\n" : "stopped\n";
            if (!whole) {
                flush();
                return 0;
            }
        }
        if (!flush()) return 4;
    }
    return 0;
}

}  // namespace zandrel::engine
