/*
 * ExpectedListing yields the items a step should list for a bound, following the step's listing
 * rule. VerifyPanel compares each appended item with the next expected one and keeps only the
 * first difference. Finish then reports a missing item if the listing stopped early.
 */
#include "engine/Verify.h"

namespace zandrel::engine {

// With bound 10, beyond 0 and two false, this yields 3, 5, 7; a last value below 2 yields no
// primes.
ExpectedListing::ExpectedListing(const StepDef& step, std::int64_t bound)
    : m_one(step.listing.one && bound >= 1),
      m_last(bound + step.listing.beyond >= 2 ? static_cast<std::uint64_t>(bound + step.listing.beyond) : 0),
      m_primes(step.listing.two ? 2 : 3, m_last) {}

std::optional<std::uint64_t> ExpectedListing::Next() {
    if (m_one) {
        m_one = false;
        return 1;
    }
    if (m_last < 2) {
        return std::nullopt;
    }
    const std::uint64_t p = m_primes.next_prime();
    if (p > m_last) {
        // Zeroing the last value makes every later call return empty without touching the
        // iterator.
        m_last = 0;  // stays ended
        return std::nullopt;
    }
    return p;
}

void VerifyPanel::AppendItem(std::string_view text) {
    const std::uint64_t item = m_items++;
    if (m_difference) {
        return;
    }
    const std::optional<std::uint64_t> expected = m_expected.Next();
    const std::string want = expected ? std::to_string(*expected) : std::string();
    // An item past the expected end compares against an empty string and so always differs.
    if (want != text) {
        m_difference = Difference{item, want, std::string(text)};
    }
}

void VerifyPanel::Finish() {
    if (m_finished || m_difference) {
        return;
    }
    m_finished = true;
    if (const std::optional<std::uint64_t> missing = m_expected.Next()) {
        m_difference = Difference{m_items, std::to_string(*missing), std::string()};
    }
}

}  // namespace zandrel::engine
