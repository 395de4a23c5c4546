#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ExitCode.h"

namespace zandrel::cli {

/// Makes the standard streams safe to use: a closed standard error is sent to
/// /dev/null, a closed standard output is opened read-only (so writing fails
/// instead of landing in a file opened later), and SIGPIPE has its default
/// action, so a closed pipe ends the program quietly.
void ProtectStandardStreams();

/// Standard output. Writes go to file descriptor 1 through a buffer; the
/// first failure is remembered and later writes are dropped.
std::ostream& Out();

/// Prints a diagnostic line (a newline is added) on standard error. Never
/// throws and never fails the program: a diagnostic that cannot be written is
/// dropped.
void Diagnostic(std::string_view line);

/// Flushes standard output. When writing it failed, says so on standard error
/// and returns kExitWriteError (a closed pipe ends quietly); otherwise code.
int FinishOutput(int code);

/// Whether to colour: always, never, or where the stream is a terminal.
enum class ColourChoice { Auto, Always, Never };

/// The choice for this run (--color); Auto until set.
void SetColourChoice(ColourChoice choice);

/// Whether what goes to file descriptor fd (1 or 2) is coloured: always or
/// never as asked; by default where fd is a terminal (not TERM=dumb) and
/// NO_COLOR is unset or empty (an explicit --color always wins over it).
bool ColourOn(int fd);

/// The characters a line on standard output should keep within: the
/// terminal's width where it is one, at most `widest` and at least 60;
/// `widest` otherwise.
std::size_t OutputWidth(std::size_t widest);

/// A warning on standard error: "warning: " (yellow where ColourOn) and the line.
void Warning(std::string_view line);

/// One line on standard error rewritten in place with \r while work goes
/// on, where standard error is a terminal; nothing at all otherwise. A
/// diagnostic printed meanwhile clears it first; it is cleared when it ends.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Whether it shows anything (standard error is a terminal).
    bool Shown() const { return m_terminal; }
    void Show(std::string_view text);
    void Clear();

private:
    bool m_terminal = false;
    std::size_t m_width = 0;  ///< of the line on screen, 0 when none is
};

/// The command line the program was started with, for saved results.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLine();

}  // namespace zandrel::cli
