#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zandrel::engine {

/// What one timed run cost and how undisturbed it was. Milliseconds.
struct RunCost {
    double wallMs = 0;  ///< the steady clock around the run
    double cpuMs = 0;   ///< the measuring thread's CPU time, less the clock's own cost
    /// Times the thread was switched out against its will during the run.
    long involuntarySwitches = 0;
    /// Time the thread was ready to run but waited for a CPU (another program
    /// had it); -1 where the kernel does not say.
    double waitMs = -1;

    /// Disturbed: the thread lost more than Policy::disturbedShare of the run
    /// (and Policy::disturbedFloorMs) to others, by its wall time exceeding
    /// its CPU time or by waiting for a CPU.
    bool Disturbed() const;
};

/// Measures runs of code on the calling thread: the steady clock, the
/// thread's CPU time and the scheduler's account of it, read outside the
/// measured interval where they can be.
class RunProbe {
public:
    /// Calibrates: the CPU time an empty interval reads (two clock reads back
    /// to back cost a system call here) is taken off every run.
    RunProbe();
    ~RunProbe();
    RunProbe(const RunProbe&) = delete;
    RunProbe& operator=(const RunProbe&) = delete;

    /// Runs fn once and returns what it cost.
    RunCost Measure(const std::function<void()>& fn) const;

    /// The CPU time, in milliseconds, of a fixed piece of work (listing the
    /// primes below 300,000, about 0.05 ms), the faster of two tries. A
    /// neighbour that shares the core from outside this system (another
    /// virtual machine on the host) leaves no trace the kernel here can
    /// show, but makes this run slower, as it makes every run.
    double Yardstick() const;

    /// Binds the calling thread to the CPU it may use on which the yardstick
    /// runs fastest, and returns that CPU (-1 where there is one only, or the
    /// kernel refuses). On a virtual machine one virtual CPU can run a third
    /// slower than another for minutes (its host core is shared); runs on
    /// the fast one need not be left out as slowed. Other programs, not
    /// bound, still move to the other CPUs.
    int BindToFastestCpu() const;

private:
    double m_cpuClockCostMs = 0;
    int m_schedstat = -1;  // /proc/thread-self/schedstat, where the kernel has it
};

}  // namespace zandrel::engine
