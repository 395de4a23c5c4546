// Variant arithmetic and comparison against a model in 64-bit integers and
// long double: values, and the kinds the results take.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/RunError.h"
#include "bench/Variant.h"

using zandrel::bench::RunError;
using zandrel::bench::Variant;
using zandrel::bench::VariantKind;

namespace {

// Consumes the fuzz input front to back; Take copies sizeof(T) bytes with memcpy and, when too few
// remain, fails without consuming any.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    template <class T>
    bool Take(T& out) {
        if (size < sizeof(T)) return false;
        std::memcpy(&out, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
        return true;
    }
};

// The kind byte modulo 3 picks an int16, int32 or double operand. The model gets the same value as
// a long double, and integer marks the two integer kinds. A non-finite double, or one above 1e15
// in magnitude, rejects the input.
bool TakeVariant(Reader& in, Variant& v, long double& model, bool& integer) {
    std::uint8_t kind = 0;
    if (!in.Take(kind)) return false;
    switch (kind % 3) {
        case 0: {
            std::int16_t x = 0;
            if (!in.Take(x)) return false;
            v = Variant(x), model = x, integer = true;
            return true;
        }
        case 1: {
            std::int32_t x = 0;
            if (!in.Take(x)) return false;
            v = Variant(x), model = x, integer = true;
            return true;
        }
        default: {
            double x = 0;
            if (!in.Take(x) || !std::isfinite(x) || std::fabs(x) > 1e15) return false;
            v = Variant(x), model = x, integer = false;
            return true;
        }
    }
}

// Predicts an integer result's kind. Int16 holds only if the wider operand was Int16 and the value
// fits, so 30000 + 30000 from two Int16 operands is expected as Int32. Past the 32-bit range the
// result is Real64.
VariantKind IntegerKind(long double value, VariantKind atLeast) {
    if (atLeast == VariantKind::Int16 && value >= INT16_MIN && value <= INT16_MAX) return VariantKind::Int16;
    if (value >= INT32_MIN && value <= INT32_MAX) return VariantKind::Int32;
    return VariantKind::Real64;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    Variant a, b;
    long double x = 0, y = 0;
    bool xi = false, yi = false;
    if (!TakeVariant(in, a, x, xi) || !TakeVariant(in, b, y, yi)) return 0;
    // Exact integer checks apply only when both operands are integer kinds.
    const bool integers = xi && yi;
    const VariantKind wider = a.Kind() > b.Kind() ? a.Kind() : b.Kind();

    const Variant sum = a + b;
    const Variant difference = a - b;
    if (integers) {
        // Two int32 values sum to at most 2^32 in magnitude, which double holds exactly.
        Check(sum.ToDouble() == static_cast<double>(x + y));
        Check(difference.ToDouble() == static_cast<double>(x - y));
        Check(sum.Kind() == IntegerKind(x + y, wider));
        Check(difference.Kind() == IntegerKind(x - y, wider));
    } else {
        // Any real operand makes both results Real64.
        Check(sum.Kind() == VariantKind::Real64 && difference.Kind() == VariantKind::Real64);
        Check(sum.ToDouble() == static_cast<double>(x) + static_cast<double>(y));
    }
    // Comparisons must agree with the model across mixed kinds.
    Check((a == b) == (x == y));
    Check((a < b) == (x < y));

    // The remainder rounds reals to 32-bit whole numbers first.
    const long double wx = xi ? x : std::nearbyintl(x);
    const long double wy = yi ? y : std::nearbyintl(y);
    // Only rounded operands inside the 32-bit range give a remainder; otherwise, or with a zero
    // divisor, Mod must throw RunError.
    const bool inRange = wx >= INT32_MIN && wx <= INT32_MAX && wy >= INT32_MIN && wy <= INT32_MAX;
    try {
        const Variant r = Mod(a, b);  // found through its arguments
        // The value follows C++ truncation, so -7 mod 2 is -1. Computing it in int64 keeps
        // INT32_MIN % -1 from overflowing.
        Check(inRange && wy != 0);
        Check(r.ToDouble() ==
              static_cast<double>(static_cast<std::int64_t>(wx) % static_cast<std::int64_t>(wy)));
    } catch (const RunError&) {
        Check(!inRange || wy == 0);
    }
    return 0;
}
