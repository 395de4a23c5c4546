// Counting runs under Valgrind's Callgrind: the program is started again by
// exec as a counting process, under Callgrind with this machine's caches, and
// brackets the search alone with client requests.
#include "engine/Instructions.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/Compare.h"
#include "engine/ConsolePanel.h"
#include "engine/RunProbe.h"
#include "engine/Session.h"
#include "zandrel/Say.h"

// Passed to posix_spawn so that Valgrind and the counting process inherit this process's
// environment.
extern char** environ;

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Encodes arbitrary text, such as a bound or a separator, as one command-line word with no spaces,
// two lowercase hex digits per byte: "ab" becomes "x6162". The leading x keeps even empty text a
// non-empty word.
std::string Hex(std::string_view text) {
    std::string hex = "x";  // never an empty argument
    for (unsigned char c : text) hex += fmt::format("{:02x}", c);
    return hex;
}

// Inverse of Hex. It skips the leading x and reads digit pairs, so "x6162" reads "61" and then
// "62". A trailing odd digit is ignored, and a pair that fails to parse gives a zero byte.
std::string Unhex(std::string_view hex) {
    std::string text;
    for (std::size_t i = 1; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        text += static_cast<char>(value);
    }
    return text;
}

// A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Reads the first word of a sysfs file as a number with an optional uppercase unit: "48K" gives
// 49152, and "12" gives 12 for the ways and line-size files. No number at all gives 0, which
// Simulable refuses.
std::size_t ReadSize(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return 0;
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return 0;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (unit.starts_with('K')) return value << 10;
    if (unit.starts_with('M')) return value << 20;
    if (unit.starts_with('G')) return value << 30;
    return value;
}

// A temporary folder, removed with everything in it at the end of its scope.
class TemporaryFolder {
public:
    // mkdtemp fills in the X's in place. On failure the path stays empty, which RunUnderValgrind
    // checks before using the folder.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-count-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    // Errors while removing are ignored, since a destructor has no way to report them.
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    // Copies are deleted so the folder is removed exactly once.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Valgrind's client requests, bracketing the search. Starting the
// instrumentation also starts the caches cold; the warm-up run before the
// collected one fills them as the timed runs find them.
void StartCollecting() { CALLGRIND_TOGGLE_COLLECT; }
// The same request as StartCollecting: each call flips collection, so the two must alternate,
// starting with StartCollecting.
void StopCollecting() { CALLGRIND_TOGGLE_COLLECT; }

}  // namespace

// Maps each Callgrind event name to the name it is reported under and to its member of
// InstructionCounts. The table is built on first use and shared after that.
const std::vector<InstructionField>& InstructionFields() {
    static const std::vector<InstructionField> fields{
        {"Ir", "instructions", &InstructionCounts::ir},
        {"Dr", "data_reads", &InstructionCounts::dr},
        {"Dw", "data_writes", &InstructionCounts::dw},
        {"I1mr", "l1_instruction_misses", &InstructionCounts::i1mr},
        {"D1mr", "l1_read_misses", &InstructionCounts::d1mr},
        {"D1mw", "l1_write_misses", &InstructionCounts::d1mw},
        {"ILmr", "ll_instruction_misses", &InstructionCounts::ilmr},
        {"DLmr", "ll_read_misses", &InstructionCounts::dlmr},
        {"DLmw", "ll_write_misses", &InstructionCounts::dlmw},
        {"Bc", "conditional_branches", &InstructionCounts::bc},
        {"Bcm", "conditional_mispredicted", &InstructionCounts::bcm},
        {"Bi", "indirect_branches", &InstructionCounts::bi},
        {"Bim", "indirect_mispredicted", &InstructionCounts::bim},
    };
    return fields;
}

// Pairs the words of the "events:" line with those of the "totals:" line by position. "summary:"
// is used only while no totals have been seen, so a totals line wins wherever it appears.
std::optional<InstructionCounts> ParseCallgrindOutput(std::string_view text) {
    std::vector<std::string> events;
    std::vector<std::string> totals;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("events:")) {
            events = Words(std::string_view(line).substr(7));
        } else if (line.starts_with("totals:")) {
            totals = Words(std::string_view(line).substr(7));
        } else if (line.starts_with("summary:") && totals.empty()) {
            totals = Words(std::string_view(line).substr(8));
        }
    }
    // Fewer totals than events is allowed, but more totals than there are events to name them
    // fails.
    if (events.empty() || totals.empty() || totals.size() > events.size()) return std::nullopt;
    InstructionCounts counts;
    bool instructions = false;
    // Trailing events left out of the totals are zero.
    for (std::size_t k = 0; k < totals.size(); ++k) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(totals[k].data(), totals[k].data() + totals[k].size(), value);
        // The whole word must be a number, so "12x" fails the parse.
        if (ec != std::errc() || end != totals[k].data() + totals[k].size()) return std::nullopt;
        for (const InstructionField& f : InstructionFields()) {
            // Events missing from the field table are skipped; their values are read but stored
            // nowhere.
            if (f.event == events[k]) counts.*f.member = value;
        }
        instructions = instructions || events[k] == "Ir";
    }
    // Counts without instructions are rejected even when other events were read.
    if (!instructions) return std::nullopt;
    return counts;
}

// Fits a cache to a geometry Valgrind accepts. Size, ways and line must be non-zero, with a line
// size that is a power of two.
std::optional<SimulatedCache> Simulable(std::size_t bytes, unsigned ways, unsigned lineBytes) {
    if (bytes == 0 || ways == 0 || lineBytes == 0 || !std::has_single_bit(lineBytes)) return std::nullopt;
    const std::size_t sets = bytes / (std::size_t{ways} * lineBytes);
    // A cache smaller than one line per way has no set and is refused.
    if (sets == 0) return std::nullopt;
    const std::size_t powerSets = std::bit_floor(sets);
    // Already exact, with a power of two of sets and the sizes multiplying back to the whole.
    if (powerSets == sets && bytes == sets * ways * lineBytes) return SimulatedCache{bytes, ways, lineBytes};
    // Valgrind takes only a power of two of sets: keep the size with more ways
    // where they divide it (a 36 MB 12-way cache as 18-way), else round it down.
    if (bytes % (powerSets * lineBytes) == 0) {
        return SimulatedCache{bytes, static_cast<unsigned>(bytes / (powerSets * lineBytes)), lineBytes};
    }
    // Rounded down: 1000000 bytes, 8 ways, 64-byte lines give 1953 sets and 1024 after rounding.
    // 1000000 is not a multiple of 65536, so the cache becomes 1024 × 8 × 64 = 524288 bytes.
    return SimulatedCache{powerSets * ways * lineBytes, ways, lineBytes};
}

// Reads I1, D1 and the last level from cpu0's sysfs entries, keeping only those Simulable accepts.
// The source string records where they came from.
CacheGeometry ReadCacheGeometry() {
    CacheGeometry caches;
    int highest = 0;
    for (int index = 0; index < 8; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream typeFile(folder + "type");
        std::ifstream levelFile(folder + "level");
        std::string type;
        int level = 0;
        if (!(typeFile >> type) || !(levelFile >> level)) continue;
        const auto cache = Simulable(ReadSize(folder + "size"),
                                     static_cast<unsigned>(ReadSize(folder + "ways_of_associativity")),
                                     static_cast<unsigned>(ReadSize(folder + "coherency_line_size")));
        if (!cache) continue;
        if (level == 1 && type == "Instruction") caches.i1 = cache;
        if (level == 1 && type == "Data") caches.d1 = cache;
        // The last level is the highest non-instruction level. A later index at the same level
        // replaces an earlier one.
        if (level > 1 && level >= highest && type != "Instruction") {
            highest = level;
            caches.ll = cache;
        }
    }
    if (caches.ll) {
        caches.source = "sysfs";
        return caches;
    }
    // No sysfs caches (some virtual machines): the size /proc/cpuinfo gives is the last level.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::size_t bytes = 0;
    // A 64-byte line is used unless cpuinfo gives cache_alignment.
    unsigned line = 64;
    for (std::string text; std::getline(cpuinfo, text);) {
        const auto colon = text.find(':');
        if (colon == std::string::npos) continue;
        // The value starts two characters after the colon, past ": ". Short lines give an empty
        // value.
        const std::string value = text.substr(std::min(text.size(), colon + 2));
        // Only the first cache size is used, that of the first processor.
        if (text.starts_with("cache size") && bytes == 0) {
            std::size_t kb = 0;
            std::from_chars(value.data(), value.data() + value.size(), kb);
            // The number is taken as KiB: "8192 KB" gives 8192 << 10 bytes. Digits that fail to
            // parse leave 0, which Simulable refuses.
            bytes = kb << 10;
        } else if (text.starts_with("cache_alignment")) {
            std::from_chars(value.data(), value.data() + value.size(), line);
        } else if (text.empty()) {
            break;
        }
    }
    // Eight ways are assumed here; Simulable may still change the ways or the size to fit.
    caches.ll = Simulable(bytes, 8, line);
    caches.source = caches.ll ? "/proc/cpuinfo (8 ways assumed), first level Valgrind's own"
                              : "Valgrind's own (the machine reports none)";
    return caches;
}

// Builds "--LL=1048576,16,64"-style options, size in bytes, then ways, then line size. Missing
// levels are left out so Valgrind uses its own for them.
std::vector<std::string> CacheArguments(const CacheGeometry& caches) {
    std::vector<std::string> arguments;
    const auto add = [&arguments](const char* name, const std::optional<SimulatedCache>& c) {
        if (c) arguments.push_back(fmt::format("--{}={},{},{}", name, c->bytes, c->ways, c->lineBytes));
    };
    add("I1", caches.i1);
    add("D1", caches.d1);
    add("LL", caches.ll);
    return arguments;
}

// Takes the first executable valgrind found in PATH order. Empty entries are skipped rather than
// read as the current folder. An empty result means none was found, which the callers treat as
// Valgrind missing.
std::string FindValgrind() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/valgrind";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

InstructionSettings DefaultInstructionSettings() {
    InstructionSettings settings;
    settings.valgrind = FindValgrind();
    settings.caches = ReadCacheGeometry();
    return settings;
}

// Start-up plus two runs, the warm-up and the collected one, at native time times the slowdown. A
// 1.5 s start, 200 ms native time and a slowdown of 50 give 1.5 + 2 × 0.2 × 50 = 21.5 s.
double EstimateSeconds(double nativeMs, const ValgrindCalibration& calibration) {
    return calibration.startSeconds + 2 * nativeMs / 1000 * calibration.slowdown;
}

namespace {

// Callgrind counting from the start marks on, into `out`, with the machine's
// caches where known; Valgrind's own messages go to `log`.
std::vector<std::string> ValgrindCommand(const InstructionSettings& settings,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& out, const std::filesystem::path& log) {
    // Instrumentation and collection both start off, so nothing is counted until the counting
    // process turns on instrumentation and then toggles collection around the search.
    std::vector<std::string> command{settings.valgrind,
                                     "--tool=callgrind",
                                     "--instr-atstart=no",
                                     "--collect-atstart=no",
                                     "--cache-sim=yes",
                                     "--branch-sim=yes",
                                     "--callgrind-out-file=" + out.string(),
                                     "--log-file=" + log.string()};
    for (std::string& a : CacheArguments(settings.caches)) command.push_back(std::move(a));
    // The program and its own arguments go last, after every Valgrind option.
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Starts `command` with no input, its standard output into `writeEnd` and its
// standard error discarded: 0, or the error number.
int Spawn(std::vector<std::string>& command, int writeEnd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path, as FindValgrind gives. It
    // returns an error number rather than setting errno.
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

// Keeps the first 64 KiB of the run's output until it ends, kills it once
// cancelled or past `limitSeconds` from `start`, closes `readEnd` and reaps
// it into `status`. Returns whether it was killed.
bool ReadUntilEnd(pid_t pid, int readEnd, Clock::time_point start, double limitSeconds,
                  const CancelToken* cancel, ValgrindRun& run, int& status) {
    // Killing and reaping are tracked apart, so the child is killed once and, if reaped here, not
    // waited for again after the loop.
    bool killed = false;
    bool reaped = false;
    for (;;) {
        // Checked on every pass, which is at least every 50 ms because of the poll timeout.
        if (!killed &&
            ((cancel != nullptr && cancel->Cancelled()) || Seconds(Clock::now() - start) > limitSeconds)) {
            // Records whether cancellation, rather than the time limit, caused the kill, so the
            // caller can tell the two apart.
            run.cancelled = cancel != nullptr && cancel->Cancelled();
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // Once killed, its end is the end: a process it started may hold the
        // pipe open for as long as it likes.
        if (killed && ::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            break;
        }
        pollfd fd{readEnd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 50);
        // Any poll error other than an interrupt ends the reading; the wait below still reaps the
        // child.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means every writer has closed the pipe, which normally happens when the
        // child exits.
        if (n <= 0) break;
        // Reading goes on past 64 KiB so the child never blocks on a full pipe. A chunk is
        // appended while the kept output is under 64 KiB, so it can exceed that by less than one
        // chunk.
        if (run.output.size() < 65536) run.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(readEnd);
    // A blocking wait, retried after interrupts, unless the child was already reaped after the
    // kill.
    while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return killed;
}

// Why a run that did not exit with 0 failed, with Valgrind's own last words from `log`.
std::string FailedRunMessage(int status, const std::filesystem::path& log) {
    std::string last;
    std::istringstream lines(ReadWhole(log));
    for (std::string line; std::getline(lines, line);) {
        // Keeps the last line that either has no "==" or mentions valgrind.
        if (line.find("==") == std::string::npos || line.find("valgrind") != std::string::npos) last = line;
    }
    std::string message =
        WIFEXITED(status)
            ? Say("the counting run under Valgrind ended with exit code {}", WEXITSTATUS(status))
            : Say("the counting run under Valgrind was ended by signal {}", WTERMSIG(status));
    if (!last.empty()) message += ": " + last;
    return message;
}

}  // namespace

// Checks for Valgrind, makes a temporary folder for Callgrind's output and log, and starts
// Valgrind with its output on a pipe. It then reads until the child ends or is killed, and parses
// the counts only after an exit code of 0. Each failure along the way returns with a message set;
// a cancelled run returns without one.
ValgrindRun RunUnderValgrind(const InstructionSettings& settings, const std::vector<std::string>& arguments,
                             double limitSeconds, const CancelToken* cancel) {
    ValgrindRun run;
    if (settings.valgrind.empty()) {
        run.message = Tr("Valgrind is not installed");
        return run;
    }
    TemporaryFolder folder;
    if (folder.Path().empty()) {
        run.message = Say("cannot make a temporary folder: {}", std::strerror(errno));
        return run;
    }
    const auto out = folder.Path() / "callgrind.out";
    const auto log = folder.Path() / "valgrind.log";
    std::vector<std::string> command = ValgrindCommand(settings, arguments, out, log);
    int pipeEnds[2];
    // With close-on-exec, neither end leaks into the child except through the dup2 onto its
    // standard output, which does not carry the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.message = Say("cannot start Valgrind: {}", std::strerror(errno));
        return run;
    }
    // Taken before spawning, so the limit and the run's seconds include Valgrind's start-up.
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = Spawn(command, pipeEnds[1], pid);
    ::close(pipeEnds[1]);
    if (failed != 0) {
        ::close(pipeEnds[0]);
        run.message = Say("cannot start Valgrind: {}", std::strerror(failed));
        return run;
    }
    int status = 0;
    const bool killed = ReadUntilEnd(pid, pipeEnds[0], start, limitSeconds, cancel, run, status);
    run.seconds = Seconds(Clock::now() - start);
    if (run.cancelled) return run;
    if (killed) {
        run.message =
            Say("the counting run took longer than {} s and was ended", fmt::format("{:.0f}", limitSeconds));
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.message = FailedRunMessage(status, log);
        return run;
    }
    // Read before return, while the temporary folder and its output file still exist.
    run.counts = ParseCallgrindOutput(ReadWhole(out));
    if (!run.counts) run.message = Tr("Callgrind wrote no counts");
    return run;
}

// The entry point of the counting process. argv[1] is the counting marker and the rest are its
// arguments. It exits with 2 for unknown arguments, 3 if the step throws and 4 if its report
// cannot be written.
int CountingProcessMain(int argc, char** argv) {
    // With SIGPIPE ignored, a closed output pipe makes the write fail and the exit code 4, instead
    // of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (args.size() == 1 && args[0] == "yardstick") {
        // A tiny run to learn Valgrind's slowdown: the yardstick, instrumented
        // and collected as a step's search is.
        const RunProbe probe;
        // Instrumentation must be on before collection is toggled, or nothing would be counted.
        CALLGRIND_START_INSTRUMENTATION;
        StartCollecting();
        const auto start = Clock::now();
        const double ms = probe.Yardstick();
        const double elapsed = Seconds(Clock::now() - start);
        StopCollecting();
        CALLGRIND_STOP_INSTRUMENTATION;
        // Reports the yardstick's own measure and the wall time it took under Valgrind;
        // CalibrateValgrind reads both.
        std::cout << fmt::format("yardstick {} {}\n", ms, elapsed) << std::flush;
        return std::cout ? 0 : 4;
    }
    // Expects "step", then the step name, bound and decimal separator, each hex-encoded as
    // CountStepInstructions writes them.
    if (args.size() != 4 || args[0] != "step") return 2;
    const StepDef* step = FindStep(Unhex(args[1]));
    if (step == nullptr) return 2;
    const std::string bound = Unhex(args[2]);
    const bench::NumberFormat format{Unhex(args[3])};
    std::size_t items = 0;
    CALLGRIND_START_INSTRUMENTATION;
    try {
        {
            // The warm-up run has no collecting callbacks, so it runs instrumented but uncounted.
            SetSearchBracket({nullptr, nullptr, true});
            ConsolePanel warm(bound);
            (void)step->run(warm, format);
        }
        ConsolePanel panel(bound);
        // Only the second run's search is bracketed by the collection toggles.
        SetSearchBracket({StartCollecting, StopCollecting, true});
        (void)step->run(panel, format);
        SetSearchBracket({});
        // The item count is printed as "counted N", which CountStepInstructions checks for.
        items = panel.Items().Size();
    } catch (...) {
        CALLGRIND_STOP_INSTRUMENTATION;
        return 3;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::cout << fmt::format("counted {}\n", items) << std::flush;
    return std::cout ? 0 : 4;
}

ValgrindCalibration CalibrateValgrind(const std::string& executable, const InstructionSettings& settings,
                                      double nativeYardstickMs, const CancelToken* cancel) {
    ValgrindCalibration calibration;
    const ValgrindRun run =
        RunUnderValgrind(settings, {executable, kCountingProcessArgument, "yardstick"}, 120, cancel);
    const auto words = Words(run.output);
    // Needs exactly "yardstick <ms> <elapsed>" from a run that reported no failure.
    if (!run.message.empty() || run.cancelled || words.size() != 3 || words[0] != "yardstick") {
        calibration.message =
            run.message.empty() ? Tr("the calibration run under Valgrind said nothing") : run.message;
        return calibration;
    }
    double ms = 0;
    double elapsed = 0;
    std::from_chars(words[1].data(), words[1].data() + words[1].size(), ms);
    std::from_chars(words[2].data(), words[2].data() + words[2].size(), elapsed);
    // The slowdown is the yardstick's time under Valgrind over its native time: 400 ms against 8
    // ms gives 50. With no native time it stays 0, and the check below marks that as a failure.
    calibration.slowdown = nativeYardstickMs > 0 ? ms / nativeYardstickMs : 0;
    // Whatever wall time the yardstick itself did not take is start-up, never below zero.
    calibration.startSeconds = std::max(0.0, run.seconds - elapsed);
    // The negated test also catches a slowdown that is not a number.
    if (!(calibration.slowdown > 0)) calibration.message = Tr("the yardstick's native time is unknown");
    return calibration;
}

// Runs one step in a counting process under Valgrind and sorts the outcome into Cancelled, Failed
// or Counted.
StepInstructions CountStepInstructions(const std::string& executable, const StepDef& step,
                                       const std::string& boundText, const bench::NumberFormat& format,
                                       const InstructionSettings& settings, double limitSeconds,
                                       const CancelToken* cancel) {
    StepInstructions result;
    if (settings.valgrind.empty()) {
        result.status = InstructionStatus::NoValgrind;
        return result;
    }
    const ValgrindRun run = RunUnderValgrind(settings,
                                             {executable, kCountingProcessArgument, "step", Hex(step.name),
                                              Hex(boundText), Hex(format.decimalSeparator)},
                                             limitSeconds, cancel);
    result.seconds = run.seconds;
    const auto words = Words(run.output);
    if (run.cancelled) {
        result.status = InstructionStatus::Cancelled;
    } else if (!run.counts || words.empty() || words[0] != "counted") {
        result.status = InstructionStatus::Failed;
        result.message = run.message.empty() ? Tr("the counting process said nothing") : run.message;
    } else {
        result.status = InstructionStatus::Counted;
        result.counts = *run.counts;
    }
    return result;
}

InstructionComparison JudgeInstructions(const StepDef& step, std::uint64_t now, std::uint64_t baseline,
                                        double threshold) {
    InstructionComparison c{&step, now, baseline};
    // With a threshold of 0.02, a ratio of 1.03 is More, 0.97 is Fewer and 0.99 is Same.
    const double change = c.Ratio() - 1;
    c.verdict = change > threshold    ? InstructionVerdict::More
                : change < -threshold ? InstructionVerdict::Fewer
                                      : InstructionVerdict::Same;
    return c;
}

// The clock starts here, so the budget also pays for the calibration run.
InstructionCounter::InstructionCounter(const std::string& calibrateWith, const InstructionSettings& settings,
                                       double nativeYardstickMs, const CancelToken* cancel)
    : m_settings(settings), m_cancel(cancel), m_start(Clock::now()) {
    m_info.caches = settings.caches;
    m_info.budgetSeconds = settings.budgetSeconds;
    m_info.valgrindMissing = settings.valgrind.empty();
    if (!m_info.valgrindMissing && !Cancelled()) {
        // A comparison by a clock of its own (no yardstick) has it timed here.
        const double nativeMs = nativeYardstickMs > 0 ? nativeYardstickMs : RunProbe().Yardstick();
        m_info.calibration = CalibrateValgrind(calibrateWith, settings, nativeMs, cancel);
    }
}

bool InstructionCounter::Cancelled() const { return m_cancel != nullptr && m_cancel->Cancelled(); }

// The budget less the time since construction, never below zero.
double InstructionCounter::SecondsLeft() const {
    return std::max(0.0, m_settings.budgetSeconds - Seconds(Clock::now() - m_start));
}

// Returns nothing when the step may be counted. Otherwise it gives the reason, checked in order:
// Valgrind missing, cancelled, calibration failed, or an estimate over the time left. For example,
// 21.5 s estimated with 10 s left is TooLong.
std::optional<StepInstructions> InstructionCounter::Refusal(double nativeMs, int runs) const {
    StepInstructions refused;
    if (m_info.valgrindMissing) {
        refused.status = InstructionStatus::NoValgrind;
    } else if (Cancelled()) {
        refused.status = InstructionStatus::Cancelled;
    } else if (!m_info.calibration.message.empty()) {
        refused.status = InstructionStatus::Failed;
        refused.message = m_info.calibration.message;
    } else {
        refused.estimatedSeconds = runs * EstimateSeconds(nativeMs, m_info.calibration);
        refused.budgetSeconds = SecondsLeft();
        if (refused.estimatedSeconds <= refused.budgetSeconds) return std::nullopt;
        refused.status = InstructionStatus::TooLong;
    }
    return refused;
}

// Counts without checking the budget, which Refusal does first.
StepInstructions InstructionCounter::Count(const std::string& executable, const StepDef& step,
                                           const std::string& boundText, const bench::NumberFormat& format,
                                           double nativeMs) {
    const double estimate = EstimateSeconds(nativeMs, m_info.calibration);
    const double left = SecondsLeft();
    // A run five times its estimate is stuck, not slow (the yardstick's
    // slowdown is a third of a large sieve's, whose misses Valgrind simulates).
    const double limit = std::max(60.0, 5 * estimate);
    // Limited to 60 s, or five times the estimate when that is longer: an estimate of 21.5 s
    // allows 107.5 s.
    StepInstructions counted =
        CountStepInstructions(executable, step, boundText, format, m_settings, limit, m_cancel);
    counted.estimatedSeconds = estimate;
    counted.budgetSeconds = left;
    return counted;
}

InstructionRunInfo InstructionCounter::Info() const {
    InstructionRunInfo info = m_info;
    info.seconds = Seconds(Clock::now() - m_start);
    return info;
}

// Clears every step's instructions and calibrates once, then counts each step that ran unless
// Refusal turns it down. Progress is reported only before a real count. The run's info is stored
// and the statistics are recomputed at the end.
void CountInstructions(CompareResult& result, const std::string& executable,
                       const InstructionSettings& settings, const bench::NumberFormat& format,
                       const InstructionProgress& progress, const CancelToken* cancel) {
    for (ComparedStep& s : result.steps) s.instructions = StepInstructions{};
    InstructionCounter counter(executable, settings, result.yardstickBestMs, cancel);
    for (std::size_t i = 0; i < result.steps.size(); ++i) {
        ComparedStep& s = result.steps[i];
        if (!s.Ran()) continue;
        if (auto refused = counter.Refusal(s.time.median)) {
            s.instructions = *refused;
            continue;
        }
        if (progress) progress(i, result.steps.size());
        s.instructions = counter.Count(executable, *s.step, result.settings.bound, format, s.time.median);
    }
    result.instructionRun = counter.Info();
    ComputeStatistics(result);  // the passes' costs, now that they are counted
}

std::string SelfExecutable() {
    char path[4096];
    // readlink does not add a terminating zero, so the length it returns sizes the string. A
    // failure gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace zandrel::engine
