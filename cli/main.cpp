// zandrel-cli: runs the searches of zandrel and zandrelbench without a window.
#include <CLI/CLI.hpp>
#include <new>
#include <sstream>
#include <string_view>

#include "Commands.h"
#include "Output.h"
#include "engine/SafeText.h"
#include "engine/Session.h"

int main(int argc, char** argv) {
    using namespace zandrel::cli;
    // The comparison measures in fresh processes of this program.
    if (argc == 2 && std::string_view(argv[1]) == zandrel::engine::kMeasuringProcessArgument) {
        return zandrel::engine::MeasuringProcessMain();
    }
    ProtectStandardStreams();
    SetCommandLine(argc, argv);
    CLI::App app{"zandrel-cli: find the primes up to a bound and show what the search cost"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zandrel-cli ") + ZANDREL_CLI_VERSION);
    SetupRun(app);
    SetupSweep(app);
    SetupVerify(app);
    SetupCompare(app);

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
        Diagnostic("zandrel-cli: out of memory");
        return FinishOutput(kExitOutOfMemory);
    }
    return FinishOutput(kExitOk);
}
