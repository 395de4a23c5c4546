#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ExitCode.h"

namespace zandrel::cli {

/// Makes the standard streams safe to use: a closed standard error is sent to
/// /dev/null, a closed standard output is opened read-only (so writing fails
/// instead of landing in a file opened later), and SIGPIPE has its default
/// action, so a closed pipe ends the program quietly.
void ProtectStandardStreams();

/// Standard output. Writes go to file descriptor 1 through a buffer; the
/// first failure is remembered and later writes are dropped.
std::ostream& Out();

/// Prints a diagnostic line (a newline is added) on standard error. Never
/// throws and never fails the program: a diagnostic that cannot be written is
/// dropped.
void Diagnostic(std::string_view line);

/// Flushes standard output. When writing it failed, says so on standard error
/// and returns kExitWriteError (a closed pipe ends quietly); otherwise code.
int FinishOutput(int code);

/// The command line the program was started with, for saved results.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLine();

}  // namespace zandrel::cli
