/*
 * Loads the Russian catalogue into a translator and installs it only if the load succeeded.
 */
#include "shell/QtRussian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace virel {

bool installQtRussian(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    const bool loaded
        = translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        // Being the parent, the application would otherwise keep the unused translator until it
        // ends.
        delete translator;
        return false;
    }
    return true;
}

} // namespace virel
