/*
 * Lists the dialog's primes and times the search. CalcRun reads the bound with ParseBound and
 * walks the odd candidates from 1. It appends each candidate that PrimeTest passes to the panel,
 * then writes the tick difference into the result box through FormatElapsed. The caller supplies
 * the panel and the tick source, and the timed span covers only the search and the appending.
 */
#include "dialog/CalcRun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "zandrel/Platform.h"

namespace zandrel::dialog::inline ZANDREL_BUILD {

bool PrimeTest(std::int32_t n) {
    for (std::int32_t d = 2;; ++d) {
        // Opaque keeps the root inside the loop, one per divisor, as measured.
        ZANDREL_COUNT(squareRoots);
        // Example n = 9: round(sqrt(8)) = 3, so d = 2 and d = 3 are tried, and 3 divides.
        const double r = std::round(std::sqrt(Opaque(static_cast<double>(n) - 1.0)));
        if (!(d <= r)) {  // also ends at once on the NaN of n < 1
            return true;
        }
        ZANDREL_COUNT(int32Remainders);
        if (n % d == 0) {
            return false;
        }
    }
}

std::int32_t ParseBound(std::string_view text) {
    std::size_t pos = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < text.size() && isSpace(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulate in 64 bits and clamp once past the 32-bit range.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Capping at 2^31 keeps the value small however many digits follow, and lets "-2147483648"
        // negate to exactly INT32_MIN.
        value = std::min(value * 10 + (text[pos] - '0'), kLimit);
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::string FormatElapsed(std::uint32_t elapsedTicks) {
    return "Zeitmessung: " + std::to_string(static_cast<std::int32_t>(elapsedTicks)) + " ms";
}

std::uint32_t CalcRun(Panel& panel, const TickSource& ticks) {
    const std::int32_t bound = ParseBound(panel.BoundText());

    const std::uint32_t first = ticks();
    ForEachOddCandidate(1, bound, [&panel](std::int32_t candidate) {
        ZANDREL_COUNT(candidates);
        if (PrimeTest(candidate)) {
            char text[16];
            const auto end = std::to_chars(text, text + sizeof text, candidate).ptr;
            panel.AppendItem(std::string_view(text, static_cast<std::size_t>(end - text)));
        }
    });
    const std::uint32_t second = ticks();

    panel.SetResultText(FormatElapsed(second - first));
    // Unsigned subtraction survives a tick wrap: first 0xFFFFFFF0 and second 0x10 give 32.
    return second - first;
}

}  // namespace zandrel::dialog::inline ZANDREL_BUILD
