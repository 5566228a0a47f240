/*
 * Loads Qt's Spanish base catalogue into a new translator that the caller then owns, or returns
 * null if loading fails.
 */
#include "host/widgets/QtTranslations.h"

#include <QLibraryInfo>
#include <QLocale>

namespace host {

std::unique_ptr<QTranslator> spanishQtTranslator() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace host
