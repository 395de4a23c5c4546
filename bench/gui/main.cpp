// zandrelbench: the algorithm-optimisation workbench.
#include <QApplication>
#include <QTimer>

#include "Form1.h"
#include "ProgramInfo.h"
#include "Translations.h"

int main(int argc, char** argv) {
    const zandrel::qt::ProgramInfo info{
        "zandrelbench", ZANDRELBENCH_VERSION,
        "Algorithmus Optimierung: acht Wege, die Primzahlen bis zu einer Schranke zu finden, und was jeder "
        "Schritt an Zeit spart."};
    // A code of 0 or more ends the program with that code before any QApplication exists; a
    // negative one goes on to open the window.
    if (const int code = zandrel::qt::AnswerInfoOptions(argc, argv, info); code >= 0) {
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ZANDRELBENCH_VERSION));
    zandrel::qt::NameApplication(info);
    zandrel::qt::InstallGermanQtTranslations();
    zandrel::bench::Form1 form;
    form.show();
    // For start-up measurements: leave as soon as the window is shown.
    if (qEnvironmentVariableIsSet("ZANDREL_EXIT_AFTER_SHOW")) {
        // A zero-delay timer only fires once exec is processing events, so quit comes after the
        // window has been shown.
        QTimer::singleShot(0, &app, &QApplication::quit);
    }
    return QApplication::exec();
}
