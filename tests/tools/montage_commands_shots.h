// The montage shots of the commands: the Export page while an export runs, the progress popup of
// a render, the Artist drawing dialog and the recovery question, each written as
// <out-dir>/<name>.png and printed "<file> <w> <h>". The export goes to a temporary file that is
// cancelled and removed; nothing else is rendered. User-interface thread only.
#pragma once

#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/montage_window.h"
#include "montage/ui/progress_window.h"
#include "shell/ui_text.h"
#include "tests/tools/montage_script.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vemo::tools {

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
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() /
            ("vemo-shot-export-" + std::to_string(QCoreApplication::applicationPid()) + ".mp4");
        if (auto* edit = qobject_cast<QLineEdit*>(editor.control(553)))
            edit->setText(QString::fromStdString(out.string()));
        editor.on_start_export();
        QElapsedTimer clock;
        clock.start();
        // Until the bar moves (or 20 s), so the page shows a running render.
        while (editor.exporting && editor.export_permille < 20 && clock.elapsed() < 20000)
            pump(50);
        editor.relayout();
        pump(100);
        ok = save_commands_shot(*frame, dir, "export-running") && ok;
        editor.export_cancel = true;
        while (editor.exporting)
            pump(50);
        std::error_code ec;
        std::filesystem::remove(out, ec);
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
        QMessageBox box(QMessageBox::Warning, vemo::gui::ui_text(131),
                        vemo::gui::ui_text(454) + QStringLiteral("\n\np.vemo"),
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

} // namespace vemo::tools
