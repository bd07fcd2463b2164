// The window shared by the setup wizard (three pages: interface language, default output folder,
// the montage editor's keys) and the keyboard-shortcuts window (the key table and Close). Drawn
// by the program in the dark palette; hand-placed geometry is mirrored for a right-to-left
// interface. User-interface thread only.
#pragma once

#include "shell/settings.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFont>

#include <filesystem>
#include <functional>

class QLineEdit;
class QListWidget;

namespace vemo::gui {

// The folder picker of the wizard: starts at `path` (may be empty), puts the chosen folder there
// and returns true; false, with `path` unchanged, when cancelled.
using FolderPicker = std::function<bool(QWidget* owner, std::filesystem::path& path)>;
bool pick_folder(QWidget* owner, std::filesystem::path& path);

// A push button of the wizard and the About window: a rounded rectangle in the dark palette.
class DialogButton : public QAbstractButton {
    Q_OBJECT
public:
    DialogButton(QWidget* parent, int control_id, bool primary, const QFont& font);
    int control_id() const { return control_id_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int control_id_;
    bool primary_;
};

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    enum Control {
        kBack = 100,
        kNext = 101,
        kLanguageList = 102,
        kFolderEdit = 103,
        kBrowse = 104
    };
    static constexpr int kWidth = 620, kHeight = 560, kMargin = 28;

    // The wizard when `settings` is given (it writes language and outdir there, saves nothing),
    // else the keyboard-shortcuts window on its key table.
    HelpWindow(QWidget* owner, Settings* settings, int page = 0, FolderPicker pick = {});

    bool wizard() const { return settings_ != nullptr; }
    int page() const { return page_; }
    // Set when the user finished the wizard with "Get started".
    bool finished() const { return finished_; }
    // Set when a language was chosen: the caller builds the window again in the new language.
    bool restart() const { return restart_; }

    void go_to_page(int page);
    DialogButton* button(int control_id) const;
    QListWidget* language_list() const { return list_; }
    QLineEdit* folder_edit() const { return edit_; }
    int section_top() const { return section_top_; }

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect mirrored(const QRect& rect) const;
    void create_controls();
    void layout();
    void focus_page();
    void next();
    void browse();
    void language_chosen(int row);
    void store_output_folder();
    void paint_shortcuts(QPainter& painter);
    void paint_page_dots(QPainter& painter);

    QWidget* owner_;
    Settings* settings_;
    FolderPicker pick_;
    QFont title_font_, body_font_, semibold_font_, chip_font_;
    DialogButton* back_ = nullptr;
    DialogButton* next_ = nullptr;
    DialogButton* browse_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
    int page_ = 0;
    int intro_top_ = 72;
    int section_top_ = 92;
    bool restart_ = false;
    bool finished_ = false;
};

// Builds the window again while the user switches languages in it, and returns whether it was
// finished. Ends at once when the application quits meanwhile (the quit reaches every loop).
bool run_help_window(QWidget* owner, Settings* settings, const FolderPicker& pick = {});

// Centres a window on its owner when that is visible and not minimised, else in the primary
// screen's work area.
void centre_on_owner(QWidget* window, QWidget* owner);

} // namespace vemo::gui
