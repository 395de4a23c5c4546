#pragma once

#include <cstdint>

namespace zandrel {

/// Milliseconds on the monotonic clock, as an unsigned 32-bit count that wraps
/// to 0 after about 49.7 days. Differences in unsigned arithmetic stay correct
/// across one wrap.
std::uint32_t TickCount();

/// A reading of the high-resolution counter (monotonic, in counts).
std::int64_t PerformanceCounter();

/// Counts per second of PerformanceCounter(); constant for the life of the process.
std::int64_t PerformanceFrequency();

/// Gives the memory this process has freed back to the system. The C library
/// keeps freed blocks for reuse, and once a large block (a sieve's array) has
/// been freed it keeps blocks of that size: a window that runs searches would
/// grow by a sieve's array after its second run. A window calls this after
/// every run (qt::SpentMemory, once the list is painted, from a thread of its
/// own); the next run then pays for fresh memory as the first did.
void ReturnFreedMemory();

/// Hands a value through an empty assembler barrier, so the optimiser cannot
/// hoist or fold a computation that a timed run is meant to repeat, nor
/// specialise code for a value it would otherwise know.
inline double Opaque(double value) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("" : "+x"(value));  // stays in its SSE register
#else
    asm volatile("" : "+m"(value));
#endif
    return value;
}

/// The same for a 32-bit integer, which stays in its register.
inline std::int32_t Opaque(std::int32_t value) {
    asm volatile("" : "+r"(value));
    return value;
}

}  // namespace zandrel
