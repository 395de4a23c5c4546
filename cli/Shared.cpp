#include "Shared.h"

#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "Output.h"
#include "engine/SafeText.h"
#include "engine/StepTable.h"
#include "reports/RunReport.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

CLI::Option* AddStepsOption(CLI::App& command, std::vector<std::string>& steps,
                            const std::string& description) {
    return command.add_option("step", steps, description)
        ->required()
        ->check(CLI::IsMember(engine::StepNames()));
}

CLI::Option* AddFormatOption(CLI::App& command, reports::Format& format, const std::string& description) {
    static const std::map<std::string, reports::Format> formats = {{"table", reports::Format::Table},
                                                                   {"csv", reports::Format::Csv},
                                                                   {"json", reports::Format::Json},
                                                                   {"markdown", reports::Format::Markdown}};
    return command.add_option("--format", format, description)
        ->type_name("TEXT")
        ->transform(CLI::CheckedTransformer(formats).description("{table,csv,json,markdown}"));
}

void Finish(int exitCode) {
    if (exitCode != kExitOk) throw CLI::RuntimeError(exitCode);
}

int ReportFailure(const std::string& step, const std::string& boundText, const engine::Failure& failure) {
    Diagnostic(Tr("zandrel-cli: ") + engine::StepFailureMessage(step, boundText, failure.message));
    return ExitCodeOf(failure.kind);
}

void WarnIfNoisy(const engine::StepRecord& record) {
    if (const std::string line = reports::NoiseWarning(record); !line.empty())
        Diagnostic(Tr("warning: ") + line);
}

int RefuseSharedPaths(const std::vector<RequestedFile>& files) {
    for (std::size_t a = 0; a < files.size(); ++a) {
        for (std::size_t b = a + 1; b < files.size(); ++b) {
            if (files[a].path.empty() || files[b].path.empty()) continue;
            std::error_code ignored;
            const auto one = std::filesystem::weakly_canonical(files[a].path, ignored);
            const auto other = std::filesystem::weakly_canonical(files[b].path, ignored);
            if (files[a].path == files[b].path || (!one.empty() && one == other)) {
                Diagnostic(Say("zandrel-cli: {} and {} name the same file {}: one would overwrite the other",
                               files[a].option, files[b].option, engine::Shortened(files[a].path, 200)));
                return kExitRefused;
            }
        }
    }
    return kExitOk;
}

int WriteRequestedFiles(const std::vector<RequestedFile>& files, bool measured) {
    int exitCode = kExitOk;
    for (const RequestedFile& file : files) {
        if (file.path.empty()) continue;
        const std::string path = engine::Shortened(file.path, 200);
        if (!measured) {
            Diagnostic(Say("zandrel-cli: nothing was measured, so {} was not written", path));
            continue;
        }
        std::string error;
        const auto bytes = file.bytes(error);
        if (!bytes || !WriteFile(file.path, *bytes, error)) {
            Diagnostic(Say("zandrel-cli: cannot {} {}: {}", file.what, path, error));
            exitCode = WorseExit(exitCode, kExitWriteError);
            continue;
        }
        Diagnostic(file.done + " " + path);
    }
    return exitCode;
}

CLI::Validator FiniteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
                return Say("{} is not a finite number", engine::Shortened(text));
            }
            return {};
        },
        "");
}

CLI::Validator UnsignedWholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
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
        "UINT64");
}

CLI::Validator NotEmpty() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? Tr("needs a file name, not an empty text") : "";
        },
        "");
}

CLI::Validator WholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
            if (text.size() == start || text.find_first_not_of("0123456789", start) != std::string::npos) {
                return Say("{} is not a whole number (digits with an optional sign)",
                           engine::Shortened(text));
            }
            // More than 18 digits lie outside every range asked for here.
            const bool huge = text.size() - start > 18;
            const long long value = huge ? 0 : std::stoll(text);
            if (huge || value < min || value > max) {
                return Say("{} is outside {} ... {}", engine::Shortened(text), min, max);
            }
            return {};
        },
        fmt::format("INT in [{} - {}]", min, max));
}

}  // namespace zandrel::cli
