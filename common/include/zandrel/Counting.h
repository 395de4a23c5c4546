#pragma once

#include <cstdint>

/// Exact operation counts of a search: what it does, not how long it takes.
///
/// The search code is compiled twice from the same sources: once timed, where
/// ZANDREL_COUNT(...) is nothing at all, and once with ZANDREL_COUNTING=1,
/// where it adds to the counts of the running search. The two builds live in
/// different inline namespaces (timed, counted), so one program can link both
/// and a timed run never pays for counting.
namespace zandrel {

struct OperationCounts {
    std::uint64_t candidates = 0;          ///< numbers tested (the sieve: numbers read in its listing loop)
    std::uint64_t variantRemainders = 0;   ///< remainders taken on Variant values
    std::uint64_t int32Remainders = 0;     ///< remainders taken on 32-bit integers
    std::uint64_t squareRoots = 0;         ///< square roots taken
    std::uint64_t variantAdds = 0;         ///< Variant additions (loop steps included)
    std::uint64_t variantSubtracts = 0;    ///< Variant subtractions
    std::uint64_t variantCompares = 0;     ///< Variant equal and less-than comparisons (loop tests included)
    std::uint64_t variantConversions = 0;  ///< Variant conversions to a 32-bit integer, a real or text
    std::uint64_t listAppends = 0;         ///< items appended to the list
    std::uint64_t sieveWritten = 0;        ///< sieve elements set to true
    std::uint64_t sieveCrossed = 0;        ///< sieve elements crossed out

    bool operator==(const OperationCounts&) const = default;
};

namespace counting {
/// The counts the counted build adds to.
OperationCounts& Active();
}  // namespace counting

}  // namespace zandrel

#define ZANDREL_STRINGIFY_(x) #x
#define ZANDREL_STRINGIFY(x) ZANDREL_STRINGIFY_(x)

#if defined(ZANDREL_COUNTING) && ZANDREL_COUNTING
#define ZANDREL_BUILD counted
#define ZANDREL_COUNT(field) (++::zandrel::counting::Active().field)
#else
#define ZANDREL_BUILD timed
#define ZANDREL_COUNT(field) ((void)0)
#endif
