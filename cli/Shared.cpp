/*
 * Holds the pieces the subcommands share: option builders, CLI11 validators, the exit from a
 * subcommand, messages for failed or noisy steps, and the handling of files the user asked for.
 * Each validator follows CLI11's convention: an empty string accepts, and a message refuses. Those
 * messages are built through Say or Tr. RefuseSharedPaths checks the requested files before
 * anything is measured, and WriteRequestedFiles writes them afterwards. Finish turns a non-zero
 * exit code into CLI::RuntimeError.
 */
#include "Shared.h"

#include <fmt/core.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "Output.h"
#include "engine/SafeText.h"
#include "engine/StepTable.h"
#include "reports/RunReport.h"
#include "zandrel/FileWriter.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

CLI::Option* AddStepsOption(CLI::App& command, std::vector<std::string>& steps,
                            const std::string& description) {
    // The positional is required, and each word must be one of engine::StepNames(), which OneOf
    // checks.
    return command.add_option("step", steps, description)
        ->required()
        ->check(OneOf(engine::StepNames()));
}

namespace {

// The formats' names joined: "table, csv, json, markdown".
std::string FormatNames(const char* separator) {
    // The separator goes only between names: with ", " the result is "table, csv, json, markdown".
    std::string names;
    for (const reports::FormatName& f : reports::kFormatNames) {
        names += (names.empty() ? "" : separator) + std::string(f.name);
    }
    return names;
}

}  // namespace

std::string FormatChoices() {
    const std::string all = FormatNames(", ");
    // Splitting at the last separator lets Say join the final pair with "or", so "table, csv,
    // json, markdown" becomes "table, csv, json or markdown".
    const std::size_t last = all.rfind(", ");
    return Say("{} or {}", all.substr(0, last), all.substr(last + 2));
}

CLI::Option* AddFormatOption(CLI::App& command, reports::Format& format, const std::string& description) {
    // type_name makes the help show TEXT instead of the enum's type, and the braces list the names
    // joined by bare commas.
    return command.add_option("--format", format, description)
        ->type_name("TEXT")
        ->transform(CLI::Validator(
            [](std::string& text) -> std::string {
                for (const reports::FormatName& f : reports::kFormatNames) {
                    if (text == f.name) {
                        // A known name is rewritten in place into the enum's integer value, which
                        // CLI11 then converts into reports::Format; the empty return accepts it.
                        text = std::to_string(static_cast<int>(f.format));
                        return {};
                    }
                }
                return Say("{} is not one of {}", engine::Shortened(text), FormatNames(", "));
            },
            "{" + FormatNames(",") + "}"));
}

void Finish(int exitCode) {
    // kExitOk returns normally. Any other code leaves the subcommand through the exception, which
    // carries the code.
    if (exitCode != kExitOk) throw CLI::RuntimeError(exitCode);
}

int ReportFailure(const std::string& step, const std::string& boundText, const engine::Failure& failure) {
    Diagnostic(Tr("zandrel-cli: ") + engine::StepFailureMessage(step, boundText, failure.message));
    return ExitCodeOf(failure.kind);
}

void WarnIfNoisy(const engine::StepRecord& record) {
    // NoiseWarning gives an empty line for a quiet record, and then nothing is printed.
    if (const std::string line = reports::NoiseWarning(record); !line.empty())
        Diagnostic(Tr("warning: ") + line);
}

int RefuseSharedPaths(const std::vector<RequestedFile>& files) {
    for (std::size_t a = 0; a < files.size(); ++a) {
        for (std::size_t b = a + 1; b < files.size(); ++b) {
            // An empty path means the file was not asked for, so it cannot clash with another.
            if (files[a].path.empty() || files[b].path.empty()) continue;
            std::error_code ignored;
            // weakly_canonical also resolves paths that do not exist yet, so "out.json" and
            // "./out.json" match. On an error it gives an empty path, which the check below never
            // counts as a match; only the literal comparison is left then.
            const auto one = std::filesystem::weakly_canonical(files[a].path, ignored);
            const auto other = std::filesystem::weakly_canonical(files[b].path, ignored);
            if (files[a].path == files[b].path || (!one.empty() && one == other)) {
                Diagnostic(Say("zandrel-cli: {} and {} name the same file {}: one would overwrite the other",
                               files[a].option, files[b].option, engine::Shortened(files[a].path, 200)));
                // Every pair is checked for a clash before any file is checked for writability.
                // Two options on one path therefore give kExitRefused even when that path is also
                // unwritable.
                return kExitRefused;
            }
        }
    }
    for (const RequestedFile& file : files) {
        if (file.path.empty()) continue;
        // The first unwritable file ends the check, and later files are not reported.
        if (const auto reason = CheckWritable(file.path)) {
            Diagnostic(
                Say("zandrel-cli: {} {}: {}", file.option, engine::Shortened(file.path, 200), *reason));
            return kExitWriteError;
        }
    }
    return kExitOk;
}

int WriteRequestedFiles(const std::vector<RequestedFile>& files, bool measured) {
    int exitCode = kExitOk;
    for (const RequestedFile& file : files) {
        if (file.path.empty()) continue;
        const std::string path = engine::Shortened(file.path, 200);
        // Nothing is written without a measurement, so a file already on disk keeps its content;
        // this does not change the exit code.
        if (!measured) {
            Diagnostic(Say("zandrel-cli: nothing was measured, so {} was not written", path));
            continue;
        }
        std::string error;
        const auto bytes = file.bytes(error);
        Out().flush();  // what the report wrote so far goes first where a file is standard output
        // The bytes may fail to be made, or the write may fail. Either way the reason is in error
        // and the loop moves to the next file, so one failure does not stop the others.
        if (!bytes || !WriteFileWhole(file.path, *bytes, error)) {
            Diagnostic(Say("zandrel-cli: cannot {} {}: {}", file.what, path, error));
            exitCode = WorseExit(exitCode, kExitWriteError);
            continue;
        }
        Diagnostic(file.done + " " + path);
    }
    return exitCode;
}

namespace {

// The whole text as a finite number; none for anything else.
std::optional<double> FiniteValue(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars must use up the whole text, so trailing characters, spaces and a leading '+' are
    // refused. "inf" and "nan" parse but fail isfinite.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

CLI::Validator FiniteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return FiniteValue(text) ? "" : Say("{} is not a finite number", engine::Shortened(text));
        },
        "");
}

CLI::Validator UnsignedWholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            // The digit check comes first, so a sign, a space or empty text gets the "not a whole
            // number" message. "18446744073709551616" passes that check but overflows from_chars,
            // so it gets the "outside" message.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return Say("{} is not a whole number from 0 to 18446744073709551615",
                           engine::Shortened(text));
            }
            if (const auto [ptr, ec] = std::from_chars(text.data(), end, value);
                ec != std::errc() || ptr != end) {
                return Say("{} is outside 0 ... 18446744073709551615", engine::Shortened(text));
            }
            return {};
        },
        "");
}

CLI::Validator NotEmpty() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? Tr("needs a file name, not an empty text") : "";
        },
        "");
}

CLI::Validator NumberFrom(double min, double max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            const std::optional<double> value = FiniteValue(text);
            // Both bounds are inclusive: NumberFrom(0, 1) accepts "0" and "1" and refuses "1.5"
            // and "nan".
            if (!value || *value < min || *value > max) {
                return Say("{} is not a number from {} to {}", engine::Shortened(text),
                           Decimal(fmt::format("{:g}", min)), Decimal(fmt::format("{:g}", max)));
            }
            return {};
        },
        "");
}

CLI::Validator OneOf(std::vector<std::string> names) {
    std::string list;
    // The list for the message is built once, when the validator is made, and the names are then
    // moved into the check.
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return CLI::Validator(
        [names = std::move(names), list](std::string& text) -> std::string {
            if (std::find(names.begin(), names.end(), text) != names.end()) return {};
            return Say("{} is not one of {}", engine::Shortened(text), list);
        },
        "");
}

std::string ParserMessage(const CLI::App* app, const CLI::Error& error) {
    // By its words: CLI11 names an error of a subcommand after the subcommand.
    const std::string what = error.what();
    const auto split = [&what](const std::string& word, std::string& first, std::string& second) {
        const auto at = what.find(word);
        if (at == std::string::npos) return false;
        first = what.substr(0, at);
        second = what.substr(at + word.size());
        return true;
    };
    std::string first, second, line = what;
    // The rewrites are tried in order and the first match wins; any other message passes through
    // unchanged. "X requires Y" becomes "X needs Y", and "X excludes Y" becomes "X cannot be used
    // with Y".
    if (what.rfind("The following argument", 0) == 0 && split(" expected: ", first, second)) {
        line = Say("not expected here: {}", second);
    } else if (what.find(' ') == what.rfind(" requires ") && split(" requires ", first, second)) {
        line = Say("{} needs {}", first, second);
    } else if (what.find(' ') == what.rfind(" excludes ") && split(" excludes ", first, second)) {
        line = Say("{} cannot be used with {}", first, second);
    } else if (what.size() > 12 && what.ends_with(" is required") && what.find(' ') == what.size() - 12) {
        line = Say("{} is required", what.substr(0, what.size() - 12));
    }
    // Points to the app's own help flag when it has one, and to "--help" otherwise.
    const std::string help = app != nullptr && app->get_help_ptr() != nullptr ? app->get_help_ptr()->get_name() : "--help";
    return line + "\n" + Say("Run with {} for more information.", help) + "\n";
}

CLI::Validator WholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            // One leading sign is allowed; a "+" or "-" on its own leaves no digits after start
            // and is refused.
            const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
            if (text.size() == start || text.find_first_not_of("0123456789", start) != std::string::npos) {
                return Say("{} is not a whole number (digits with an optional sign)",
                           engine::Shortened(text));
            }
            // More than 18 digits lie outside every range asked for here.
            const bool huge = text.size() - start > 18;
            // With at most 18 digits stoll cannot overflow, so text with 19 or more digits is
            // refused without being parsed.
            const long long value = huge ? 0 : std::stoll(text);
            if (huge || value < min || value > max) {
                return Say("{} is outside {} ... {}", engine::Shortened(text), min, max);
            }
            return {};
        },
        "");
}

}  // namespace zandrel::cli
