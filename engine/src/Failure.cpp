/*
 * Turns exceptions thrown by a run into Failure values and ranks failures against each other.
 * CatchFailure maps a RunError or a bad_alloc to a kind and a message, and lets any other
 * exception pass through. Worse keeps the graver of two optional failures. StepFailureMessage
 * formats one for display, with the bound shortened.
 */
#include "engine/Failure.h"

#include <fmt/core.h>

#include <new>

#include "bench/RunError.h"
#include "engine/SafeText.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

// An empty result means fn returned normally.
std::optional<Failure> CatchFailure(const std::function<void()>& fn) {
    try {
        fn();
        return std::nullopt;
    } catch (const bench::RunError& e) {
        // Only a RunError with the OutOfMemory code counts as out of memory; every other code
        // counts as a refused bound.
        return Failure{e.Code() == bench::RunErrorCode::OutOfMemory ? FailureKind::OutOfMemory
                                                                    : FailureKind::BoundRefused,
                       Tr(e.what())};
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::OutOfMemory, Tr("out of memory")};
    }
}

std::string StepFailureMessage(std::string_view step, std::string_view boundText, std::string_view reason) {
    return Say("step {}: bound \"{}\": {}", step, Shortened(boundText), reason);
}

// Returns a reference to one of its arguments, so the result must not outlive them.
const std::optional<Failure>& Worse(const std::optional<Failure>& a, const std::optional<Failure>& b) {
    if (!a) return b;
    if (!b) return a;
    const auto rank = [](FailureKind kind) {
        switch (kind) {
            case FailureKind::BoundRefused: return 0;
            case FailureKind::OutOfMemory: return 1;
            case FailureKind::Lost: return 2;
        }
        return 0;
    };
    // Lost outranks OutOfMemory, which outranks BoundRefused. When the two are equal, a is kept.
    return rank(b->kind) > rank(a->kind) ? b : a;
}

}  // namespace zandrel::engine
