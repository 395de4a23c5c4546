#include "Shared.h"

#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <map>

#include "Output.h"
#include "engine/SafeText.h"
#include "engine/StepTable.h"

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
    Diagnostic("zandrel-cli: " + engine::StepFailureMessage(step, boundText, failure.message));
    return ExitCodeOf(failure.kind);
}

void WarnIfNoisy(const engine::StepRecord& record) {
    if (!engine::IsNoisy(record)) return;
    Diagnostic(fmt::format(
        "warning: step {} at bound {}: the runs spread over {:.0f} % of their median; the machine "
        "may be busy, so compare with care",
        record.step->name, engine::Shortened(record.bound), record.clock.spread * 100));
}

CLI::Validator WholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
            if (text.size() == start || text.find_first_not_of("0123456789", start) != std::string::npos) {
                return fmt::format("{} is not a whole number (digits with an optional sign)",
                                   engine::Shortened(text));
            }
            // More than 18 digits lie outside every range asked for here.
            const bool huge = text.size() - start > 18;
            const long long value = huge ? 0 : std::stoll(text);
            if (huge || value < min || value > max) {
                return fmt::format("{} is outside {} ... {}", engine::Shortened(text), min, max);
            }
            return {};
        },
        fmt::format("INT in [{} - {}]", min, max));
}

}  // namespace zandrel::cli
