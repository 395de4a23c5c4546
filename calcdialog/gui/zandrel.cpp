// zandrel: the calculation dialog program.
#include <QApplication>
#include <QTimer>

#include "ProgramInfo.h"
#include "Translations.h"
#include "zandrelDlg.h"

/// The application: shows the main dialog modally; the program ends when it closes.
class CZandrelApp {
public:
    bool InitInstance();

    QWidget* m_pMainWnd = nullptr;
};

CZandrelApp theApp;

bool CZandrelApp::InitInstance() {
    CZandrelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.exec();
    m_pMainWnd = nullptr;
    // Nothing more to run: the program ends with the dialog.
    return false;
}

int main(int argc, char** argv) {
    const zandrel::qt::ProgramInfo info{
        "zandrel", ZANDREL_DIALOG_VERSION,
        "Findet die Primzahlen bis zu einer Schranke und zeigt, wie viele Millisekunden die Suche braucht."};
    if (const int code = zandrel::qt::AnswerInfoOptions(argc, argv, info); code >= 0) {
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ZANDREL_DIALOG_VERSION));
    zandrel::qt::NameApplication(info);
    zandrel::qt::InstallGermanQtTranslations();
    // For start-up measurements: leave as soon as the dialog is shown.
    if (qEnvironmentVariableIsSet("ZANDREL_EXIT_AFTER_SHOW")) {
        QTimer::singleShot(0, &app, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
    }
    theApp.InitInstance();
    return 0;
}
