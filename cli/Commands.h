#pragma once

namespace CLI {
class App;
}

namespace zandrel::cli {

// Each adds its subcommand with the options it owns; the subcommand's
// callback runs it, and a result other than success leaves through
// CLI::RuntimeError with the exit code.
void SetupRun(CLI::App& app);
void SetupSweep(CLI::App& app);
void SetupVerify(CLI::App& app);
void SetupCompare(CLI::App& app);

}  // namespace zandrel::cli
