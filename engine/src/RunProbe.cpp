/*
 * Measures one callable on the calling thread: wall time, thread CPU time less the cost of reading
 * the CPU clock, the count of involuntary context switches, and the time spent waiting on a run
 * queue. The constructor opens the schedstat file through /proc/thread-self, so that file
 * describes the thread that built the probe, while the CPU clock and rusage describe whichever
 * thread calls Measure. Yardstick times a fixed prime-summing job to gauge the machine's current
 * speed, and BindToFastestCpu uses it to pin the thread to the allowed CPU that ran the job
 * fastest.
 */
#include "engine/RunProbe.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <primesieve.hpp>
#include <vector>

namespace zandrel::engine {

namespace {

// Counts only the calling thread's CPU time, so time spent descheduled or in other threads is not
// included.
double CpuNowMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long InvoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// The run delay (ns waiting on a run queue) from schedstat: "runtime delay slices".
double WaitedMs(int fd) {
    // -1 means the reading is unknown, for instance when the file failed to open; Measure passes
    // that on as a waitMs of -1.
    if (fd < 0) return -1;
    char text[128];
    // pread at offset 0 rereads the file from its start each time without seeking, and one byte of
    // the buffer is kept free for the terminator.
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    unsigned long long runtime = 0;
    unsigned long long delay = 0;
    if (std::sscanf(text, "%llu %llu", &runtime, &delay) != 2) return -1;
    return static_cast<double>(delay) / 1e6;
}

using Clock = std::chrono::steady_clock;

}  // namespace

RunProbe::RunProbe() : m_schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
    std::vector<double> empty;
    // The middle of 51 back-to-back reads (index 25 after nth_element) is the clock's own cost, so
    // one read slowed by an interrupt does not skew it.
    for (int i = 0; i < 51; ++i) {
        const double start = CpuNowMs();
        const double stop = CpuNowMs();
        empty.push_back(stop - start);
    }
    std::nth_element(empty.begin(), empty.begin() + 25, empty.end());
    m_cpuClockCostMs = empty[25];
}

double RunProbe::Yardstick() const {
    double best = 0;
    for (int i = 0; i < 2; ++i) {
        const double start = CpuNowMs();
        primesieve::iterator it(0, 300'000);
        std::uint64_t sum = 0;
        for (std::uint64_t p = it.next_prime(); p < 300'000; p = it.next_prime()) sum += p;
        const double ms = CpuNowMs() - start - m_cpuClockCostMs;
        // Keeps sum live, so the summing loop cannot be dropped as unused.
        asm volatile("" : : "r"(sum));
        best = i == 0 ? ms : std::min(best, ms);
    }
    return best;
}

int RunProbe::BindToFastestCpu() const {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // With fewer than two allowed CPUs there is nothing to choose, and the thread is left where it
    // was.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
    int fastest = -1;
    double best = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // A CPU the thread cannot be pinned to is skipped.
        if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
        // The best of five: one quick reading is no slow CPU's proof.
        double ms = Yardstick();
        for (int i = 0; i < 4; ++i) ms = std::min(ms, Yardstick());
        if (fastest < 0 || ms < best) {
            fastest = cpu;
            best = ms;
        }
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    if (fastest >= 0) CPU_SET(fastest, &chosen);
    // On any failure the original mask is restored, so the thread is not left pinned to the last
    // CPU it tried.
    if (fastest < 0 || sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        (void)sched_setaffinity(0, sizeof allowed, &allowed);
        return -1;
    }
    return fastest;
}

RunProbe::~RunProbe() {
    if (m_schedstat >= 0) ::close(m_schedstat);
}

RunCost RunProbe::Measure(const std::function<void()>& fn) const {
    const long switches = InvoluntarySwitches();
    const double waited = WaitedMs(m_schedstat);
    const double cpuStart = CpuNowMs();
    const auto wallStart = Clock::now();
    fn();
    const auto wallStop = Clock::now();
    const double cpuStop = CpuNowMs();
    RunCost cost;
    cost.wallMs = std::chrono::duration<double, std::milli>(wallStop - wallStart).count();
    // Subtracting the median clock cost can go below zero for a very short fn, so the result is
    // clamped at 0.
    cost.cpuMs = std::max(0.0, cpuStop - cpuStart - m_cpuClockCostMs);
    cost.involuntarySwitches = InvoluntarySwitches() - switches;
    const double waitedAfter = WaitedMs(m_schedstat);
    cost.waitMs = waited < 0 || waitedAfter < 0 ? -1 : waitedAfter - waited;
    return cost;
}

}  // namespace zandrel::engine
