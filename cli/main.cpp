// zandrel-cli: runs the searches of zandrel and zandrelbench without a window.
#include <libintl.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <new>
#include <sstream>
#include <string_view>
#include <utility>

#include "Commands.h"
#include "engine/TestSlowdown.h"
#include "Output.h"
#include "Shared.h"
#include "engine/Instructions.h"
#include "engine/SafeText.h"
#include "engine/Session.h"
#include "zandrel/Say.h"

int main(int argc, char** argv) {
    using namespace zandrel::cli;
    // The comparison measures in fresh processes of this program.
    if (argc == 2 && std::string_view(argv[1]) == zandrel::engine::kMeasuringProcessArgument) {
        return zandrel::engine::MeasuringProcessMain();
    }
    // --instructions counts under Valgrind in a counting process of this program.
    if (argc >= 2 && std::string_view(argv[1]) == zandrel::engine::kCountingProcessArgument) {
        return zandrel::engine::CountingProcessMain(argc, argv);
    }
    ProtectStandardStreams();
    SetCommandLine(argc, argv);
    // Every text follows the locale: German under a German one, else English.
    zandrel::SetOutputLanguage(zandrel::LanguageFromEnvironment());
    std::setlocale(LC_MESSAGES, "");  // the system's own messages (strerror) too, where installed
    // in UTF-8, as every text this program writes: with LC_CTYPE left at "C"
    // the C library would write "Ger?t" for "Gerät".
    bind_textdomain_codeset("libc", "UTF-8");
    CLI::App app{zandrel::Tr("zandrel-cli: find the primes up to a bound and show what the search cost")};
    app.require_subcommand(1);
    std::string version = std::string("zandrel-cli ") + ZANDREL_CLI_VERSION;
    if (const std::string test = zandrel::engine::TestSlowdownName(); !test.empty()) version += "\n" + test;
    app.set_version_flag("--version", version,
                         zandrel::Tr("Display program version information and exit"));
    app.set_help_flag("-h,--help", zandrel::Tr("Print this help message and exit"));
    // CLI11's own words in the help.
    app.get_formatter()->label("REQUIRED", zandrel::Tr("REQUIRED"));
    app.get_formatter()->label("Positionals", zandrel::Tr("Positionals"));
    app.get_formatter()->label("Usage", zandrel::Tr("Usage"));
    app.get_formatter()->label("SUBCOMMAND", zandrel::Tr("SUBCOMMAND"));
    app.get_formatter()->label("OPTIONS", zandrel::Tr("OPTIONS"));
    app.get_formatter()->label("Excludes", zandrel::Tr("Excludes"));
    app.get_formatter()->label("Needs", zandrel::Tr("Needs"));
    SetupRun(app);
    SetupSweep(app);
    SetupVerify(app);
    SetupCompare(app);
    // CLI11's group names are no labels of its formatter: the options' group
    // ("Options") and the subcommands' ("Subcommands") are named here.
    const std::string options = zandrel::Tr("Options");
    // CLI11's type words ("FLOAT", "INT") in the output language; the ranges
    // are said by the checks' own messages.
    const std::pair<const char*, std::string> types[] = {{"FLOAT", zandrel::Tr("NUMBER")},
                                                         {"INT", zandrel::Tr("WHOLE")},
                                                         {"UINT", zandrel::Tr("WHOLE")},
                                                         {"TEXT", zandrel::Tr("TEXT")}};
    const auto nameGroups = [&options, &types](CLI::App& command) {
        for (CLI::Option* option : command.get_options(std::function<bool(CLI::Option*)>{})) {
            if (option->get_group() == "Options") option->group(options);
            for (const auto& [word, said] : types) {
                if (option->get_type_name() == word) option->type_name(said);
            }
        }
    };
    nameGroups(app);
    for (CLI::App* command : app.get_subcommands(std::function<bool(CLI::App*)>{})) {
        command->group(zandrel::Tr("Subcommands"));
        nameGroups(*command);
    }

    app.failure_message(ParserMessage);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return FinishOutput(e.get_exit_code());
    } catch (const CLI::ParseError& e) {
        // Help and version exit 0; every usage error exits 2.
        std::ostringstream errors;
        const int code = app.exit(e, Out(), errors);
        // CLI11 quotes what was typed: any bytes, made safe for a terminal line by line.
        std::istringstream lines(errors.str());
        for (std::string line; std::getline(lines, line);) Diagnostic(zandrel::engine::Printable(line));
        return FinishOutput(code == 0 ? kExitOk : kExitRefused);
    } catch (const std::bad_alloc&) {
        Diagnostic(zandrel::Tr("zandrel-cli: out of memory"));
        return FinishOutput(kExitOutOfMemory);
    }
    return FinishOutput(kExitOk);
}
