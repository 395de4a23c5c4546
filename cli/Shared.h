#pragma once

// What the subcommands share: their common options and checks, how a
// subcommand ends, and the messages several of them print.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/Measure.h"
#include "reports/Format.h"

namespace CLI {
class App;
class Error;
class Option;
class Validator;
}  // namespace CLI

namespace zandrel::cli {

/// The positional STEP... of every subcommand: dialog, 1 ... 8, reference, all.
CLI::Option* AddStepsOption(CLI::App& command, std::vector<std::string>& steps,
                            const std::string& description);

/// The formats --format takes, for a help text: "table, csv, json or markdown".
std::string FormatChoices();

/// --format: one of reports::kFormatNames, read into the enum.
CLI::Option* AddFormatOption(CLI::App& command, reports::Format& format, const std::string& description);

/// Ends a subcommand with its exit code: returns for success, else throws
/// CLI::RuntimeError(code) for main to return.
void Finish(int exitCode);

/// Says on standard error why a step could not run at a bound, as the
/// runner's error; returns the exit code that calls for.
int ReportFailure(const std::string& step, const std::string& boundText, const engine::Failure& failure);

/// Warns on standard error when a step's measured runs spread widely (a busy machine).
void WarnIfNoisy(const engine::StepRecord& record);

/// A file the user asked for (--save, --html, --chart, --plot): how to make
/// its bytes (nothing, with the reason, when they cannot be made) and how to
/// name it in messages.
struct RequestedFile {
    std::string option = {};  ///< "--save"
    std::string path = {};    ///< empty: not asked for
    std::string what = {};    ///< "save the result to": for "cannot save the result to FILE: ..."
    std::string done = {};    ///< "result saved to": for "result saved to FILE"
    std::function<std::optional<std::string>(std::string& error)> bytes = {};
};

/// Before anything is measured: refuses two requested files on one path
/// (exit 2), and a file that cannot be written (CheckWritable: no folder, a
/// folder named, a file the user may not write; exit 4, as writing it later
/// would), with a message; 0 otherwise.
int RefuseSharedPaths(const std::vector<RequestedFile>& files);

/// Writes the requested files, each whole or not at all, and says where it
/// wrote. When nothing was measured, writes none (a file already there is
/// kept) and says so. Returns the exit code of it (4 for a file not written).
int WriteRequestedFiles(const std::vector<RequestedFile>& files, bool measured);

/// An option check: a number that is finite (not nan or inf); CLI11's range
/// checks let nan through.
CLI::Validator FiniteNumber();

/// An option check: a whole number from 0 to 2^64 - 1 (digits only).
CLI::Validator UnsignedWholeNumber();

/// An option check: not empty (an empty file name is a mistake, not a choice).
CLI::Validator NotEmpty();

/// An option check: a finite number from min to max, said in the output
/// language (CLI11's own range check speaks English).
CLI::Validator NumberFrom(double min, double max);

/// An option check: one of the names, said in the output language.
CLI::Validator OneOf(std::vector<std::string> names);

/// CLI11's message for a malformed command line, in the output language
/// where it is one of the kinds a user meets (an option that needs another,
/// excludes another, is missing, or an argument not expected); others as
/// CLI11 words them. Ends with where to read more.
std::string ParserMessage(const CLI::App* app, const CLI::Error& error);

/// An option check: a whole number (optional sign, digits) from min to max;
/// says which of the two it is not.
CLI::Validator WholeNumber(long long min, long long max);

}  // namespace zandrel::cli
