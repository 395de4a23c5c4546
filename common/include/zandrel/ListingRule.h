#pragma once

namespace zandrel {

/// Which numbers a search lists for a bound n, besides the primes it finds:
/// a fact of each step, read by the runner's checks and the tests alike.
struct ListingRule {
    bool one;    ///< lists 1 first (when n >= 1): trial division lets 1 pass
    bool two;    ///< lists 2, the even prime (false where only odd candidates are tried)
    int beyond;  ///< how far past the bound it lists (the sieve: up to n + 1)
};

}  // namespace zandrel
