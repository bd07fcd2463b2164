/*
 * Turns an interface language index into the name of a Qt catalogue and keeps at most one such
 * catalogue installed in the application. A change takes the old translator out before the new one
 * is loaded, so a failed load or English leaves none. The member is set only while its translator
 * is installed, which the destructor relies on.
 */
#include "shell/qt_translations.h"

#include "shell/ui_text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace vemo::gui {

QString qt_catalogue_locale(int language) {
    if (language <= 0 || language >= kUiLanguageCount)
        return {};
    // ui_language_code spells the regional ones with a hyphen, Qt's files with an underscore.
    return QString::fromLatin1(ui_language_code(language))
        .replace(QLatin1Char('-'), QLatin1Char('_'));
}

QtTranslations::~QtTranslations() {
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslations::apply(int language, const QString& folder) {
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const QString locale = qt_catalogue_locale(language);
    if (locale.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString where =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_") + locale, where))
        return false;
    // Qt keeps only a pointer to the translator, so the member takes ownership here and holds it
    // until it is removed.
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    return true;
}

} // namespace vemo::gui
