/*
 * Loads Qt's own German "qtbase" translations from Qt's translations folder and installs them into
 * the running application, at most once per process.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zandrel::qt {

bool InstallGermanQtTranslations() {
    // Lives as long as the application; installed once.
    static QTranslator* translator = nullptr;
    if (translator != nullptr) {
        return true;
    }
    // Parented to the application instance, so the translator lives as long as the application and
    // is never deleted here once installed.
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On a failed load nothing is remembered: the static stays null, so a later call tries to
        // load again.
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

}  // namespace zandrel::qt
