#pragma once

namespace zandrel::qt {

/// What a window program says about itself on the command line.
struct ProgramInfo {
    const char* name;         ///< e.g. "zandrel"
    const char* version;      ///< e.g. "1.0.0.1"
    const char* description;  ///< one German line
};

/// Answers --version and --help (also -v, -h) before any window is made, so
/// they work without a display. Returns the exit code when one of them was
/// given, -1 otherwise; other arguments are left to Qt.
int AnswerInfoOptions(int argc, char** argv, const ProgramInfo& info);

}  // namespace zandrel::qt
