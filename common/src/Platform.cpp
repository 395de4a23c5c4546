/*
 * Reads the monotonic clock as a wrapping millisecond tick count and as a nanosecond performance
 * counter, and gives freed heap memory back to the system under glibc.
 */
#include "zandrel/Platform.h"

#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zandrel {

namespace {
std::int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

std::uint32_t TickCount() {
    // Truncation to 32 bits is the intended wrap.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000));
}

std::int64_t PerformanceCounter() { return MonotonicNanoseconds(); }

// Matches the counter's nanosecond unit, so counter difference divided by frequency gives seconds.
std::int64_t PerformanceFrequency() { return 1'000'000'000; }

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // With glibc, frees unused heap pages back to the system; on other C libraries this does
    // nothing.
    malloc_trim(0);
#endif
}

}  // namespace zandrel
