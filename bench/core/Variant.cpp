/*
 * Implements Variant's run-time dispatch: conversions to integer, real and text, plus arithmetic
 * and comparisons that each pick a path from the pair of operand kinds. Integer results pass
 * through IntegerResult, which picks the narrowest kind that holds them, widening 16 bits to 32
 * and 32 bits to a real. Reals become integers only through RealToInt32. A text operand reaches
 * Real() or RequireNumber and throws TypeMismatch, except where two texts are compared.
 */
#include "bench/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "bench/RunError.h"

namespace zandrel::bench::inline ZANDREL_BUILD {

namespace {

std::int32_t RealToInt32(double value) {
    // With ties to even, 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);  // ties to even in the default rounding mode
    // Written as a negated range test so that NaN, which fails every comparison, also throws
    // Overflow.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw RunError(RunErrorCode::Overflow);
    }
    return static_cast<std::int32_t>(rounded);
}

// The narrowest of the kinds at least as wide as `atLeast` that holds value exactly.
Variant IntegerResult(std::int64_t value, VariantKind atLeast) {
    // A 16-bit result is possible only when both operands were 16-bit. For example, 30000 + 30000
    // = 60000 leaves the Int16 range and comes back as Int32.
    if (atLeast == VariantKind::Int16 && value >= INT16_MIN && value <= INT16_MAX) {
        return Variant(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return Variant(static_cast<std::int32_t>(value));
    }
    // Beyond 32 bits the exact result becomes a real, e.g. INT32_MAX + 1.
    return Variant(static_cast<double>(value));
}

// Relies on the enumerator order Int16 < Int32 < Real64 < Text.
VariantKind Wider(VariantKind a, VariantKind b) { return a > b ? a : b; }

// Both kinds in one switch label.
constexpr int Pair(VariantKind a, VariantKind b) { return static_cast<int>(a) * 4 + static_cast<int>(b); }
// With four kinds, kind(a) * 4 + kind(b) is unique for each ordered pair; for example, Int32 with
// Int16 is 1 * 4 + 0 = 4.
constexpr int kI16I16 = Pair(VariantKind::Int16, VariantKind::Int16);
constexpr int kI16I32 = Pair(VariantKind::Int16, VariantKind::Int32);
constexpr int kI32I16 = Pair(VariantKind::Int32, VariantKind::Int16);
constexpr int kI32I32 = Pair(VariantKind::Int32, VariantKind::Int32);

}  // namespace

// Callers use this only after checking for an integer kind. Widening to int64 lets the sum or
// difference of two 32-bit values be formed without overflow.
std::int64_t Variant::Whole() const { return m_kind == VariantKind::Int16 ? m_value.i16 : m_value.i32; }

double Variant::Real() const {
    switch (m_kind) {
        case VariantKind::Int16: return m_value.i16;
        case VariantKind::Int32: return m_value.i32;
        case VariantKind::Real64: return m_value.r64;
        case VariantKind::Text: break;
    }
    // Reached only for Text, which breaks out of the switch.
    throw RunError(RunErrorCode::TypeMismatch);
}

void Variant::RequireNumber() const {
    if (m_kind == VariantKind::Text) {
        throw RunError(RunErrorCode::TypeMismatch);
    }
}

std::int32_t Variant::ToInt32(const NumberFormat& format) const {
    ZANDREL_COUNT(variantConversions);
    switch (m_kind) {
        case VariantKind::Int16: return m_value.i16;
        case VariantKind::Int32: return m_value.i32;
        case VariantKind::Real64: return RealToInt32(m_value.r64);
        // A text is parsed with the given separator, so this may throw TypeMismatch or Overflow.
        case VariantKind::Text: return ParseNumber(*m_value.text, format);
    }
    return 0;
}

double Variant::ToDouble(const NumberFormat& format) const {
    ZANDREL_COUNT(variantConversions);
    // A text goes through ParseNumber, so it comes back as a rounded whole number; "2.7" gives
    // 3.0.
    return m_kind == VariantKind::Text ? ParseNumber(*m_value.text, format) : Real();
}

std::string Variant::ToText(const NumberFormat& format) const {
    ZANDREL_COUNT(variantConversions);
    // 32 bytes hold any 16- or 32-bit integer and the shortest round-trip form of a double.
    char buffer[32];
    std::to_chars_result r{};
    switch (m_kind) {
        case VariantKind::Int16: r = std::to_chars(buffer, buffer + sizeof buffer, m_value.i16); break;
        case VariantKind::Int32: r = std::to_chars(buffer, buffer + sizeof buffer, m_value.i32); break;
        case VariantKind::Real64: {
            // to_chars gives the shortest form that reads back exactly, e.g. "0.1". An exponent
            // form such as "1e+20" has no "." and stays unchanged.
            r = std::to_chars(buffer, buffer + sizeof buffer, m_value.r64);
            std::string text(buffer, r.ptr);
            if (const auto dot = text.find('.'); dot != std::string::npos) {
                text.replace(dot, 1, format.decimalSeparator);
            }
            return text;
        }
        case VariantKind::Text: return *m_value.text;
    }
    // Only the integer kinds arrive here, after their break.
    return std::string(buffer, r.ptr);
}

// The integer cases first: they are the ones the loops run on.
Variant operator+(const Variant& a, const Variant& b) {
    ZANDREL_COUNT(variantAdds);
    switch (Pair(a.m_kind, b.m_kind)) {
        // The int64 operand makes the sum exact before IntegerResult narrows it.
        case kI16I16: return IntegerResult(std::int64_t{a.m_value.i16} + b.m_value.i16, VariantKind::Int16);
        case kI16I32:
        case kI32I16:
        case kI32I32: return IntegerResult(a.Whole() + b.Whole(), VariantKind::Int32);
        // Any Real64 operand gives a real; a text operand throws from Real().
        default: return Variant(a.Real() + b.Real());  // Real() rejects a text
    }
}

Variant operator-(const Variant& a, const Variant& b) {
    ZANDREL_COUNT(variantSubtracts);
    switch (Pair(a.m_kind, b.m_kind)) {
        case kI16I16: return IntegerResult(std::int64_t{a.m_value.i16} - b.m_value.i16, VariantKind::Int16);
        case kI16I32:
        case kI32I16:
        case kI32I32: return IntegerResult(a.Whole() - b.Whole(), VariantKind::Int32);
        default: return Variant(a.Real() - b.Real());
    }
}

Variant Mod(const Variant& a, const Variant& b) {
    ZANDREL_COUNT(variantRemainders);
    a.RequireNumber();
    b.RequireNumber();
    // Rounding a real operand can throw Overflow before the zero test. Texts were rejected above,
    // so RealToInt32 sees only Real64 values.
    const std::int64_t divisor = b.IsInteger() ? b.Whole() : RealToInt32(b.m_value.r64);
    const std::int64_t dividend = a.IsInteger() ? a.Whole() : RealToInt32(a.m_value.r64);
    // The test comes after rounding, so a divisor of 0.4 becomes 0 and throws DivisionByZero.
    if (divisor == 0) {
        throw RunError(RunErrorCode::DivisionByZero);
    }
    // A real operand was rounded to 32 bits, so its result is 32 bits wide.
    const VariantKind kind = a.IsInteger() && b.IsInteger() ? Wider(a.m_kind, b.m_kind) : VariantKind::Int32;
    // The remainder truncates toward zero and takes the dividend's sign, so -7 by 3 gives -1.
    // Working in 64 bits also makes INT32_MIN by -1 give 0.
    return IntegerResult(dividend % divisor, kind);
}

bool operator==(const Variant& a, const Variant& b) {
    ZANDREL_COUNT(variantCompares);
    switch (Pair(a.m_kind, b.m_kind)) {
        case kI16I16:
        case kI16I32:
        case kI32I16:
        // Integers of either width compare by value, so Int16 5 equals Int32 5.
        case kI32I32: return a.Whole() == b.Whole();
        case Pair(VariantKind::Text, VariantKind::Text): return *a.m_value.text == *b.m_value.text;
        // An integer and a real compare as doubles, so 2 == 2.0 holds; a text compared with a
        // number throws from Real().
        default: return a.Real() == b.Real();
    }
}

bool operator<(const Variant& a, const Variant& b) {
    ZANDREL_COUNT(variantCompares);
    switch (Pair(a.m_kind, b.m_kind)) {
        case kI16I16:
        case kI16I32:
        case kI32I16:
        case kI32I32: return a.Whole() < b.Whole();
        // Texts are ordered by std::string's character comparison, so "10" sorts before "9".
        case Pair(VariantKind::Text, VariantKind::Text): return *a.m_value.text < *b.m_value.text;
        default: return a.Real() < b.Real();
    }
}

}  // namespace zandrel::bench::inline ZANDREL_BUILD
