// Qt's own texts (the Yes, No, Cancel and OK of message boxes, the file dialogs) in the interface
// language: one translator from Qt's translation folder, replaced when the language changes.
// User-interface thread only; the object must outlive the windows that use the texts.
#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

namespace vemo::gui {

// The locale name of Qt's catalogue for an interface language ("ar", "pt_BR", "zh_CN" ...); empty
// for English, whose texts Qt carries built in, and for an index outside 0..9.
QString qt_catalogue_locale(int language);

class QtTranslations {
public:
    QtTranslations() = default;
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;
    ~QtTranslations();

    // Removes the installed catalogue and installs "qtbase" for the language from `folder` (Qt's
    // own translation folder when empty). False when the language needs a catalogue and none
    // could be loaded: Qt's texts then stay English.
    bool apply(int language, const QString& folder = {});

private:
    std::unique_ptr<QTranslator> translator_;
};

} // namespace vemo::gui
