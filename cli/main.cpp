// zandrel-cli: runs the searches of zandrel and zandrelbench without a window.
#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>

#include "Commands.h"
#include "Output.h"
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
        if (!errors.str().empty()) {
            std::string text = errors.str();
            if (text.back() == '\n') text.pop_back();
            Diagnostic(text);
        }
        return FinishOutput(code == 0 ? kExitOk : kExitRefused);
    }
    return FinishOutput(kExitOk);
}
