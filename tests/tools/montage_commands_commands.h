// The montage editor tool's options and commands over the project, import, export, autosave and
// generated-clip commands:
//   --pick <path>|cancel   the answer of the next file dialog, in order; later ones Cancel
//   open <file>            opens a project file as the rail's Open does (the dialog answered)
//   save, save-as          Ctrl+S and Ctrl+Shift+S
//   import <file>...       the files dropped on the editor
//   add-audio, add-overlay the Audio tracks and Video overlays pages' Add buttons
//   export <out> [mp4|mkv|webm] [<cancel-after-s>]   Start export on the Export page and wait
//                          for its end; with a time, Cancel export then (answered by --answer);
//                          without a container, the page's own stays
//   autosave               one autosave tick
//   slide <theme> <layout> <s> <title> <body>   Add slide with that dialog answer ("_" for an
//                          empty text)
//   artist <s>             Artist drawing of the next picked file, lasting s seconds
// Each dialog prints "dialog: <title> -> <answer>", each message box "question: <caption> |
// <text>", each logged line "log: <line>", a status change "status <id> <0|1> <text>"; then
// "clip <i> <source> <start> <length>" per clip and "document: <path>". User-interface thread.
#pragma once

#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_script.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <QDropEvent>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::tools {

// The file dialog answers given with --pick, for the one editor the tool opens.
inline std::deque<std::string>& picked_files() {
    static std::deque<std::string> queue;
    return queue;
}

inline bool parse_commands_option(int argc, char** argv, int& i) {
    if (std::string(argv[i]) != "--pick" || i + 1 >= argc)
        return false;
    picked_files().push_back(argv[++i]);
    return true;
}

inline bool is_commands_verb(const std::string& verb) {
    return verb == "open" || verb == "save" || verb == "save-as" || verb == "import" ||
           verb == "add-audio" || verb == "add-overlay" || verb == "export" || verb == "autosave" ||
           verb == "slide" || verb == "artist";
}

// File dialogs answer from --pick (then Cancel) and message boxes print their text.
inline void install_commands_answers(vemo::gui::MontageWindow& window) {
    window.file_picker = [](QWidget*, const vemo::gui::FileRequest& request) {
        QStringList answer;
        std::string shown = "cancel";
        if (!picked_files().empty()) {
            const std::string next = picked_files().front();
            picked_files().pop_front();
            if (next != "cancel") {
                answer.push_back(QString::fromStdString(next));
                shown = next;
                if (request.kind == vemo::gui::FileRequest::Kind::save)
                    answer.front() =
                        vemo::gui::with_default_suffix(answer.front(), request.default_suffix);
            }
        }
        std::printf("dialog: %s -> %s\n", request.title.toUtf8().constData(), shown.c_str());
        std::fflush(stdout);
        return answer;
    };
    window.teller = [](QWidget*, const QString& caption, const QString& text, bool) {
        std::printf("question: %s | %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
    };
}

inline std::string commands_path_text(const std::filesystem::path& p) {
    return p.string();
}

inline void print_commands_state(vemo::gui::MontageWindow& w) {
    for (std::size_t i = 0; i < w.project.clips.size(); ++i)
        std::printf("clip %zu %s %.3f %.3f\n", i, w.project.clips[i].source.string().c_str(),
                    vemo::clip_timeline_start(w.project, i), vemo::clip_length_at(w.project, i));
    std::printf("document: %s\n", w.project.document_path.string().c_str());
}

// Runs one command of this header; false when the verb is not one of them.
inline bool run_commands_command(vemo::gui::MontageWindow& w, const std::string& verb,
                                 const std::string& arg) {
    if (!is_commands_verb(verb))
        return false;
    const QString log_before = w.export_log ? w.export_log->toPlainText() : QString();
    const int status_before = w.status_changes;
    std::istringstream in(arg);
    if (verb == "open") {
        picked_files().push_front(arg);
        // The rail's Open: the discard question, the dialog, then the file.
        w.on_open_project();
    } else if (verb == "save" || verb == "save-as") {
        w.on_save_project(verb == "save-as");
    } else if (verb == "import") {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        std::string file;
        while (in >> file)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
        data->setUrls(urls);
        if (QWidget* frame = w.window()) {
            QDropEvent drop(QPointF(frame->width() / 2.0, frame->height() / 2.0), Qt::CopyAction,
                            data, Qt::LeftButton, Qt::NoModifier);
            w.window_proc(&drop); // what the frame does with a drop Qt delivers
        }
        delete data;
    } else if (verb == "add-audio") {
        w.on_command(vemo::gui::kAddAudioButton, vemo::gui::MontageWindow::kClicked);
    } else if (verb == "add-overlay") {
        w.on_command(vemo::gui::kAddOverlayButton, vemo::gui::MontageWindow::kClicked);
    } else if (verb == "export") {
        std::string out, word;
        in >> out;
        int row = -1;
        double cancel_after = -1;
        while (in >> word) {
            if (word == "mp4" || word == "mkv" || word == "webm")
                row = word == "mkv" ? 1 : word == "webm" ? 2 : 0;
            else
                cancel_after = std::atof(word.c_str());
        }
        // The container first: choosing it refreshes the page, output field included.
        if (auto* box = qobject_cast<QComboBox*>(w.control(vemo::gui::kContainerCombo));
            box && row >= 0) {
            box->setCurrentIndex(row);
            w.on_command(vemo::gui::kContainerCombo, vemo::gui::MontageWindow::kSelChange);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w.control(vemo::gui::kOutputFileEdit)))
            edit->setText(QString::fromStdString(out));
        w.on_command(vemo::gui::kStartExportButton, vemo::gui::MontageWindow::kClicked);
        QElapsedTimer clock;
        clock.start();
        bool asked = false;
        while (w.export_job.running) {
            if (!asked && cancel_after >= 0 && clock.elapsed() >= cancel_after * 1000) {
                asked = true;
                w.on_command(vemo::gui::kCancelExportButton, vemo::gui::MontageWindow::kClicked);
            }
            pump(10);
        }
    } else if (verb == "autosave") {
        w.autosave();
    } else if (verb == "slide") {
        vemo::montage::SlideDialogState state;
        std::string title, body;
        in >> state.theme >> state.layout >> state.duration >> title >> body;
        state.title = title == "_" ? QString() : QString::fromStdString(title);
        state.body = body == "_" ? QString() : QString::fromStdString(body);
        auto real_dialog = std::move(w.slide_dialog);
        w.slide_dialog = [state](QWidget*, vemo::montage::SlideDialogState& s) {
            s = state;
            return true;
        };
        w.on_command(vemo::gui::kAddSlideButton, vemo::gui::MontageWindow::kClicked);
        w.slide_dialog = std::move(real_dialog);
    } else if (verb == "artist") {
        const double seconds = std::atof(arg.c_str());
        w.artist_dialog = [seconds](QWidget*, vemo::montage::ArtistDrawingSettings& s) {
            s.duration = seconds;
            return true;
        };
        w.on_command(vemo::gui::kArtistDrawingButton, vemo::gui::MontageWindow::kClicked);
    }
    pump(0);
    const QString now = w.export_log ? w.export_log->toPlainText() : QString();
    const QString added = now.startsWith(log_before) ? now.mid(log_before.size()) : now;
    for (const QString& line : added.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("log: %s\n", line.toUtf8().constData());
    if (w.status_changes != status_before)
        std::printf("status %d %d %s\n", w.status_text_id, w.status_is_warning ? 1 : 0,
                    vemo::gui::ui_text(w.status_text_id).toUtf8().constData());
    print_commands_state(w);
    std::fflush(stdout);
    return true;
}

} // namespace vemo::tools
