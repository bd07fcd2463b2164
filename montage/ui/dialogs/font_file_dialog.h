// The Font file dialog: the TrueType and OpenType files installed on the system (from
// fontconfig, scanned anew each time), filtered by a search box, each row with a sample in its
// own font, plus Browse… for any file. Dark, with drawn buttons. User-interface thread only,
// except list_installed_fonts (any thread).
#pragma once

#include "montage/ui/dialogs/file_dialogs.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace vemo::gui {

struct FontEntry {
    QString name;   // family and style, e.g. "DejaVu Sans Bold"
    QString family; // what the sample is drawn in
    QString style;
    QString path; // the font file
};

// One entry per existing font file (face 0) whose name ends in ".ttf" or ".otf" in any case,
// system and user fonts in one list without doubles, sorted by name ignoring case.
std::vector<FontEntry> list_installed_fonts();

// The sample every row shows, the same in every interface language.
QString font_sample_text();

class FontFileDialog : public QDialog {
public:
    // `current` is preselected when listed; `picker` answers Browse…, `beep` a refused OK.
    FontFileDialog(QWidget* owner, std::vector<FontEntry> fonts, QString current, FilePicker picker,
                   std::function<void()> beep);

    // The chosen file once accepted; the current one before.
    const QString& selected() const { return selected_; }
    const std::vector<FontEntry>& fonts() const { return fonts_; }
    QLineEdit* search_edit() const { return search_; }
    QListWidget* font_list() const { return list_; }

    // Refills the list for the search text; the current file's row (else row 0) is selected.
    void fill_font_list();
    // OK or a double-click: accepts with the current row's file, else beeps and stays open.
    void confirm();
    void browse();

private:
    std::vector<FontEntry> fonts_;
    QString selected_;
    FilePicker picker_;
    std::function<void()> beep_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
};

// Runs the dialog over a fresh font list; true with `chosen` set on OK, else `chosen` is left.
bool show_font_dialog(QWidget* owner, const QString& current, QString& chosen,
                      const FilePicker& picker, std::function<void()> beep);

} // namespace vemo::gui
