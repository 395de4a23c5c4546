/*
 * Converts between number text and values using the locale's decimal separator. FromEnvironment
 * reads that separator once from the process locale. ParseNumber turns a typed bound into a 32-bit
 * integer, with rounding and range checks. FormatMilliseconds writes a timing with two decimals.
 * Both conversions take the NumberFormat as an argument, so they never read the locale themselves.
 */
#include "bench/NumberFormat.h"

#include <fmt/core.h>

#include <algorithm>
#include <clocale>
#include <cstdint>

#include "bench/RunError.h"

namespace zandrel::bench {

NumberFormat NumberFormat::FromEnvironment() {
    NumberFormat format;
    // setlocale switches the numeric locale of the whole process, not just this object; if it
    // fails, the default "." stays.
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        if (point != nullptr && *point != '\0') {
            // The separator is copied into the string because the next locale call may overwrite
            // the buffer that localeconv returns.
            format.decimalSeparator = point;
        }
    }
    return format;
}

namespace {
// Blank means a space, or any of tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::int32_t ParseNumber(std::string_view text, const NumberFormat& format) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The whole part saturates just past the 32-bit range; that is enough to
    // tell an overflow, however many digits follow.
    constexpr std::int64_t kSaturate = std::int64_t{1} << 40;
    std::int64_t whole = 0;
    int digits = 0;
    while (!text.empty() && IsDigit(text.front())) {
        // Capping at kSaturate keeps the product far below the int64 limit. A 20-digit input stops
        // at 2^40 and then fails the range test.
        whole = std::min(whole * 10 + (text.front() - '0'), kSaturate);
        text.remove_prefix(1);
        ++digits;
    }
    int firstFraction = 0;     // first digit after the separator
    bool restNonZero = false;  // any non-zero digit after that
    const std::string_view sep = format.decimalSeparator;
    // With an empty separator, the fraction branch is skipped, so any separator text left over
    // makes the input a mismatch.
    if (!sep.empty() && text.starts_with(sep)) {
        text.remove_prefix(sep.size());
        for (bool first = true; !text.empty() && IsDigit(text.front()); first = false) {
            if (first) {
                firstFraction = text.front() - '0';
            } else if (text.front() != '0') {
                restNonZero = true;
            }
            text.remove_prefix(1);
            // Fraction digits count too, so ".5" is accepted and gives 0.
            ++digits;
        }
    }
    if (!text.empty() || digits == 0) {
        throw RunError(RunErrorCode::TypeMismatch);
    }
    // Only the first fraction digit and whether any later digit is non-zero matter: "2.5" stays 2,
    // "3.5" becomes 4 and "2.51" becomes 3. The sign is applied afterwards, so "-2.5" gives -2.
    const bool roundUp = firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1));
    const std::int64_t magnitude = whole + (roundUp ? 1 : 0);
    const std::int64_t value = negative ? -magnitude : magnitude;
    // The check comes after the sign, so "-2147483648" fits while "2147483648" throws Overflow.
    if (value > INT32_MAX || value < INT32_MIN) {
        throw RunError(RunErrorCode::Overflow);
    }
    return static_cast<std::int32_t>(value);
}

std::string FormatMilliseconds(double milliseconds, const NumberFormat& format) {
    std::string text = fmt::format("{:.2f}", milliseconds);
    // A small negative value such as -0.004 prints as "-0.00"; the sign is dropped so that zero
    // never shows as negative.
    if (text == "-0.00") {
        text.erase(0, 1);
    }
    // fmt's plain format ignores the locale, so its "." is swapped for the separator, giving
    // "12,34" when the separator is ",".
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        text.replace(dot, 1, format.decimalSeparator);
    }
    return text;
}

}  // namespace zandrel::bench
