#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel::engine {

/// Why a step could not run. A front end maps the kind to its own reaction
/// (an exit code, a message box); the engine never decides that.
enum class FailureKind {
    BoundRefused,  ///< the step cannot take the bound (not a number, out of range)
    OutOfMemory,   ///< memory ran out
    Lost,          ///< a measuring process could not start, or ended before it was done
};

struct Failure {
    FailureKind kind = FailureKind::BoundRefused;
    /// The reason, e.g. "out of memory" or "type mismatch: the bound is not a number".
    std::string message = {};
};

/// Runs fn(). A bound a step cannot take, or memory running out, comes back
/// as a Failure; nothing when fn() returned.
std::optional<Failure> CatchFailure(const std::function<void()>& fn);

/// "step <name>: bound "<bound>": <reason>", the bound quoted by its start.
std::string StepFailureMessage(std::string_view step, std::string_view boundText, std::string_view reason);

/// The more serious of two failures: a lost measuring process over running
/// out of memory over a refused bound.
const std::optional<Failure>& Worse(const std::optional<Failure>& a, const std::optional<Failure>& b);

}  // namespace zandrel::engine
