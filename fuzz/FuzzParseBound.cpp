// The dialog's leading-integer reading against a model with 128-bit
// arithmetic: any bytes, never a crash, always the clamped leading integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialog/CalcRun.h"

namespace {

// A 128-bit integer lets the model see how far a value overshoots the 32-bit range before it
// clamps, so overflow in the parser under test shows up as a mismatch.
__extension__ typedef __int128 Int128;

std::int32_t Model(std::string_view text) {
    // Leading blanks are skipped first: space and the bytes '\t' through '\r'.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // At most one sign is taken, so "+-5" stops at the second sign and reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    Int128 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops at 2^100, far past INT32_MAX, so a hundred digits still clamp correctly
        // without the 128-bit value overflowing.
        if (value < (Int128{1} << 100)) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    // For example, "-99999999999" gives INT32_MIN, and a text with no digits gives 0.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (zandrel::dialog::ParseBound(text) != Model(text)) std::abort();
    return 0;
}
