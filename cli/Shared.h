#pragma once

// What the subcommands share: their common options and checks, how a
// subcommand ends, and the messages several of them print.

#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/Measure.h"
#include "reports/Format.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace zandrel::cli {

/// The positional STEP... of every subcommand: dialog, 1 ... 8, reference, all.
CLI::Option* AddStepsOption(CLI::App& command, std::vector<std::string>& steps,
                            const std::string& description);

/// --format: table, csv, json or markdown, read into the enum.
CLI::Option* AddFormatOption(CLI::App& command, reports::Format& format, const std::string& description);

/// Ends a subcommand with its exit code: returns for success, else throws
/// CLI::RuntimeError(code) for main to return.
void Finish(int exitCode);

/// Says on standard error why a step could not run at a bound, as the
/// runner's error; returns the exit code that calls for.
int ReportFailure(const std::string& step, const std::string& boundText, const engine::Failure& failure);

/// Warns on standard error when a step's measured runs spread widely (a busy machine).
void WarnIfNoisy(const engine::StepRecord& record);

/// An option check: a whole number (optional sign, digits) from min to max;
/// says which of the two it is not.
CLI::Validator WholeNumber(long long min, long long max);

}  // namespace zandrel::cli
