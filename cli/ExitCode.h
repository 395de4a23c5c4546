#pragma once

#include <optional>

#include "engine/Failure.h"

namespace zandrel::cli {

/// Exit codes of zandrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDiffers = 1;      ///< a listing differs from its rule (verify, compare)
inline constexpr int kExitRefused = 2;      ///< a usage error, or a bound a step cannot take
inline constexpr int kExitOutOfMemory = 3;  ///< memory ran out, or a measuring process was lost
inline constexpr int kExitWriteError = 4;   ///< standard output or a file could not be written
/// --fail-on-slower cannot tell: no step in both results, or a step whose
/// measurements cannot rule out a change of the threshold's size.
inline constexpr int kExitUndecided = 5;
/// Interrupted (SIGINT, SIGTERM): what was measured until then is reported
/// and saved; as a shell reports a program ended by Ctrl-C.
inline constexpr int kExitInterrupted = 130;

/// The exit code a failure of the engine calls for: the one place a failure's
/// kind becomes the program's answer.
int ExitCodeOf(engine::FailureKind kind);

/// kExitOk when there is no failure.
int ExitCodeOf(const std::optional<engine::Failure>& failure);

/// The more serious of two exit codes: an interruption over a write error
/// over running out of memory (or a lost measuring process) over a refused
/// bound over a differing listing (or a slower step) over an undecided gate
/// over success: a slower step is an answer, and outranks a step that could
/// not be told.
int WorseExit(int a, int b);

}  // namespace zandrel::cli
