// zandrel-cli: runs the searches of zandrel and zandrelbench without a window.
#include <CLI/CLI.hpp>
#include <sstream>

#include "Commands.h"
#include "Output.h"

int main(int argc, char** argv) {
    zandrel::cli::ProtectStandardStreams();
    zandrel::cli::SetCommandLine(argc, argv);
    CLI::App app{"zandrel-cli: find the primes up to a bound and show what the search cost"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zandrel-cli ") + ZANDREL_CLI_VERSION);

    int exitCode = 0;
    zandrel::cli::RunOptions runOptions;
    zandrel::cli::SweepOptions sweepOptions;
    zandrel::cli::VerifyOptions verifyOptions;
    zandrel::cli::CompareOptions compareOptions;
    zandrel::cli::SetupRun(app, runOptions, exitCode);
    zandrel::cli::SetupSweep(app, sweepOptions, exitCode);
    zandrel::cli::SetupVerify(app, verifyOptions, exitCode);
    zandrel::cli::SetupCompare(app, compareOptions, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version exit 0; every usage error exits 2.
        std::ostringstream errors;
        const int code = app.exit(e, zandrel::cli::Out(), errors);
        if (!errors.str().empty()) {
            std::string text = errors.str();
            if (text.back() == '\n') text.pop_back();
            zandrel::cli::Diagnostic(text);
        }
        return zandrel::cli::FinishOutput(code == 0 ? zandrel::cli::kExitOk : zandrel::cli::kExitRefused);
    }
    return zandrel::cli::FinishOutput(exitCode);
}
