#pragma once

namespace zandrel::qt {

/// What a window program says about itself on the command line.
struct ProgramInfo {
    const char* name;             ///< e.g. "zandrel"
    const char* version;          ///< e.g. "1.0.0.1"
    const char* description;      ///< one German line
    const char* options = "";     ///< the program's own options for the usage line, e.g. " [--bound N]"
    const char* optionHelp = "";  ///< and their help lines, each ending in a newline
};

/// Names the application after the program, before any window: its windows'
/// class (WM_CLASS "zandrel" for zandrel) and desktop file name
/// (de.zandrel.zandrel) then match the installed desktop entry, whatever name
/// the program was started by, so the desktop groups them under its entry.
void NameApplication(const ProgramInfo& info);

/// Answers --version and --help (also -v, -h) before any window is made, so
/// they work without a display. Returns the exit code when one of them was
/// given, -1 otherwise; other arguments are left to Qt.
int AnswerInfoOptions(int argc, char** argv, const ProgramInfo& info);

}  // namespace zandrel::qt
