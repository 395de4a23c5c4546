/*
 * Handles what a window program does before its windows exist: naming the application for the
 * desktop, and answering --version and --help on standard output.
 */
#include "ProgramInfo.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

namespace zandrel::qt {

void NameApplication(const ProgramInfo& info) {
    QGuiApplication::setApplicationName(QString::fromUtf8(info.name));
    QGuiApplication::setDesktopFileName(QStringLiteral("de.zandrel.") + QString::fromUtf8(info.name));
}

int AnswerInfoOptions(int argc, char** argv, const ProgramInfo& info) {
    // Arguments are read in order and the first of these options answers; the exit code is 1 when
    // standard output could not be flushed or had an error, as when it is closed.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("%s %s\n", info.name, info.version);
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::printf(
                "Aufruf: %s%s [--version] [--help]\n\n%s\n\n%s"
                "  -v, --version  zeigt die Version an und endet\n"
                "  -h, --help     zeigt diese Hilfe an und endet\n\n"
                "Weitere Argumente gehen an Qt (etwa -platform offscreen).\n",
                info.name, info.options, info.description, info.optionHelp);
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        }
    }
    // With no info option, -1 tells the caller to go on.
    return -1;
}

}  // namespace zandrel::qt
