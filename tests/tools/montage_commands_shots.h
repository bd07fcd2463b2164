// The montage shots of the commands: the Export page while an export runs, the progress popup of
// a render, the Artist drawing dialog and the recovery question, each written as
// <out-dir>/<name>.png and printed "<file> <w> <h>". The export goes to a private temporary
// folder and is cancelled and removed; nothing else is rendered. Then the dialogs as the editor
// opens them (shoot_dialogs): each grabbed once it has painted, then closed with Esc.
// User-interface thread only.
#pragma once

#include "montage/ui/window/progress_window.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/window/montage_window.h"
#include "platform/folders.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_dispatch_commands.h"
#include "testing/gui/montage_script.h"
#include "tests/tools/montage_dialog_commands.h"
#include "tests/tools/montage_panels_commands.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vemo::tools {

// A private temporary folder for what a shot needs on disk, or null (with the reason on standard
// error) when none can be made.
inline std::unique_ptr<vemo::platform::TempFolder> shot_scratch_folder() {
    try {
        return std::make_unique<vemo::platform::TempFolder>("vemo-shots-");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return nullptr;
    }
}

// The screen over a window (its own rendering where the screen cannot be read).
inline QPixmap grab_window_area(QWidget& window) {
    if (QScreen* screen = window.screen()) {
        const QRect g(window.mapToGlobal(QPoint(0, 0)), window.size());
        QPixmap shot = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        if (!shot.isNull() && shot.width() > 1)
            return shot;
    }
    return window.grab();
}

inline bool save_commands_shot(QWidget& window, const std::filesystem::path& dir,
                               const std::string& name) {
    const std::filesystem::path file = dir / (name + ".png");
    const QPixmap shot = grab_window_area(window);
    if (shot.isNull() || !shot.save(QString::fromStdString(file.string()), "PNG")) {
        std::fprintf(stderr, "error: cannot write %s\n", file.string().c_str());
        return false;
    }
    std::printf("%s %d %d\n", file.string().c_str(), shot.width(), shot.height());
    return true;
}

// False when a picture cannot be written.
inline bool shoot_commands(vemo::gui::MontageWindow& editor, const std::filesystem::path& dir) {
    QWidget* frame = editor.window();
    if (!frame)
        return false;
    bool ok = true;
    if (!editor.project.clips.empty()) {
        const auto scratch = shot_scratch_folder();
        if (!scratch)
            return false;
        const std::filesystem::path out = scratch->path() / "export.mp4";
        if (auto* edit = qobject_cast<QLineEdit*>(editor.control(vemo::gui::kOutputFileEdit)))
            edit->setText(QString::fromStdString(out.string()));
        editor.on_start_export();
        QElapsedTimer clock;
        clock.start();
        // Until the bar moves (or 20 s), so the page shows a running render.
        while (editor.export_job.running && editor.export_job.permille < 20 &&
               clock.elapsed() < 20000)
            pump(50);
        editor.relayout();
        pump(100);
        ok = save_commands_shot(*frame, dir, "export-running") && ok;
        editor.export_job.cancel.cancel();
        while (editor.export_job.running)
            pump(50);
    }
    {
        vemo::gui::ProgressWindow popup(frame, 31, 45, [] { return std::int64_t(3000); });
        popup.update(42, 150);
        pump(150);
        if (QWidget* window = popup.popup())
            ok = save_commands_shot(*window, dir, "progress-popup") && ok;
        popup.close();
    }
    {
        vemo::montage::ArtistDrawingSettings settings;
        std::unique_ptr<QDialog> dialog(vemo::gui::make_artist_drawing_dialog(frame, settings));
        dialog->show();
        pump(150);
        ok = save_commands_shot(*dialog, dir, "artist-dialog") && ok;
    }
    {
        // As the editor asks it: the question box with the recovered project's name.
        QMessageBox box(QMessageBox::Question,
                        vemo::gui::ui_text(vemo::gui::TextId::vemo_montage_studio),
                        vemo::gui::ui_text(vemo::gui::TextId::recover_unsaved_changes) +
                            QStringLiteral("\n\np.vemo"),
                        QMessageBox::NoButton, frame);
        box.setTextFormat(Qt::PlainText);
        box.addButton(QMessageBox::Yes);
        box.setDefaultButton(box.addButton(QMessageBox::No));
        box.setLayoutDirection(vemo::gui::ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        box.show();
        pump(150);
        ok = save_commands_shot(box, dir, "recovery-question") && ok;
    }
    return ok;
}

// The editor's dialogs by the commands that open them (the d: commands of
// montage_dialog_commands.h act in the dialog before the shot).
struct DialogShot {
    const char* name;
    const char* steps;
};
inline constexpr DialogShot kDialogShots[] = {
    // A few effects ticked, so the preview animates.
    {"live-effects", "page 1; select 413 0; click 438; d:tick 315 1; d:tick 315 4; d:tick 315 7"},
    {"font-file", "page 3; click 481; click 491"},
    {"path-detail", "page 3; click 499"},
    // The detail dialog's OK traces the picture, then asks for the writing cursor.
    {"writing-cursor", "page 3; click 499; d:click 1"},
    {"artist", "page 1; click 440"},
    {"slide", "page 1; click 420"},
};

// One dialog: its steps, the grab once it has waited 400 ms with nothing left to do (painted,
// the live preview moved on), then Esc. Skipped with a note when no dialog opens within 2 s.
inline bool shoot_dialog(vemo::gui::MontageWindow& editor, EditorKeyHook& hook,
                         const DialogShot& shot, const std::filesystem::path& dir) {
    bool failed = false, taken = false, saved = true;
    const std::vector<std::string> steps = split_steps(shot.steps);
    DialogCommands dialogs(steps, failed);
    dialogs.on_waiting = [&](QWidget& dialog, qint64 waited_ms) {
        if (taken || waited_ms < 400)
            return;
        taken = true;
        const std::filesystem::path file = dir / (std::string(shot.name) + ".png");
        const QPixmap picture = dialog.grab();
        if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "error: cannot write %s\n", file.string().c_str());
            saved = false;
        } else {
            std::printf("%s %d %d\n", file.string().c_str(), picture.width(), picture.height());
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && dialog.isAncestorOf(focus) ? focus : &dialog, Qt::Key_Escape);
        if (auto* d = qobject_cast<QDialog*>(&dialog); d && d->isVisible())
            d->reject();
    };
    for (const std::string& step : steps) {
        const DialogStep next = dialogs.take(step);
        if (next == DialogStep::stop)
            break;
        if (next == DialogStep::skip)
            continue;
        const auto [verb, arg] = split_verb(step);
        if (!run_panels_command(editor, verb, arg))
            run_dispatch_command(editor, hook, verb, arg);
        pump(0);
    }
    QElapsedTimer clock;
    clock.start();
    // A dialog that opened without blocking is still shot; one that is open gets its time.
    while (!taken && (clock.elapsed() < 2000 ||
                      (QApplication::activeModalWidget() && clock.elapsed() < 10000)))
        pump(50);
    if (!taken)
        std::printf("note: %s skipped: no dialog opened within 2 s\n", shot.name);
    return saved;
}

// False when a picture cannot be written. File pickers answer a black square on white.
inline bool shoot_dialogs(vemo::gui::MontageWindow& editor, const std::filesystem::path& dir) {
    const auto scratch = shot_scratch_folder();
    if (!scratch)
        return false;
    const std::filesystem::path picture = scratch->path() / "square.png";
    QImage square(480, 360, QImage::Format_RGB32);
    square.fill(Qt::white);
    {
        QPainter p(&square);
        p.fillRect(QRect(150, 90, 180, 180), Qt::black);
    }
    square.save(QString::fromStdString(picture.string()), "PNG");
    const vemo::gui::FilePicker before = editor.file_picker;
    editor.file_picker = [&picture](QWidget*, const vemo::gui::FileRequest&) {
        return QStringList{QString::fromStdString(picture.string())};
    };
    EditorKeyHook hook([&editor] { return &editor; });
    bool ok = true;
    for (const DialogShot& shot : kDialogShots)
        ok = shoot_dialog(editor, hook, shot, dir) && ok;
    editor.file_picker = before;
    return ok;
}

} // namespace vemo::tools
