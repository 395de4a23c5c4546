// zandrelvergleich: "Schritte vergleichen", the comparison window.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CompareJob.h"
#include "CompareWindow.h"
#include "ProgramInfo.h"
#include "Translations.h"
#include "engine/Instructions.h"
#include "engine/Session.h"
#include "zandrel/Language.h"

int main(int argc, char** argv) {
    // The engine starts this program again (exec) as its measuring
    // processes: they run before, and without, any QApplication.
    if (argc == 2 && std::strcmp(argv[1], zandrel::engine::kMeasuringProcessArgument) == 0) {
        return zandrel::engine::MeasuringProcessMain();
    }
    if (argc >= 2 && std::strcmp(argv[1], zandrel::engine::kCountingProcessArgument) == 0) {
        return zandrel::engine::CountingProcessMain(argc, argv);
    }
    // The window is German, whatever the locale: its texts, the reports it
    // saves and its measuring processes' messages.
    zandrel::SetOutputLanguage(zandrel::Language::German);
    const zandrel::qt::ProgramInfo info{
        "zandrelvergleich", ZANDRELVERGLEICH_VERSION,
        "Schritte vergleichen: misst die Schritte der Primzahlsuche abwechselnd in frischen Prozessen, bis "
        "jeder Median genau genug ist, und zeigt, was jeder Schritt bringt und warum.",
        " [--bound N]", "  --bound N      die Schranke im Feld „Bis:“ (sonst 20000)\n"};
    if (const int code = zandrel::qt::AnswerInfoOptions(argc, argv, info); code >= 0) {
        return code;
    }
    QString bound = QStringLiteral("20000");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bound") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zandrelvergleich: --bound braucht eine Schranke\n");
                return 2;
            }
            bound = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(argv[i], "--bound=", 8) == 0) {
            bound = QString::fromLocal8Bit(argv[i] + 8);
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ZANDRELVERGLEICH_VERSION));
    zandrel::qt::NameApplication(info);
    zandrel::qt::InstallGermanQtTranslations();
    auto window = std::make_unique<zandrel::vergleich::CompareWindow>(bound);
    window->show();
    // For start-up measurements: leave as soon as the window is shown.
    if (qEnvironmentVariableIsSet("ZANDREL_EXIT_AFTER_SHOW")) {
        QTimer::singleShot(0, &app, &QApplication::quit);
    }
    const int code = QApplication::exec();
    window.reset();  // abandons a running comparison: its measuring process is killed
    // A comparison thread still busy in a counting run (which cannot be
    // interrupted) must not see the static objects it uses destroyed.
    if (zandrel::vergleich::RunningJobs() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
