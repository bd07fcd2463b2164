// Photographs the montage editor on each of its nine pages, as a person sees it: opens the
// project in the editor at a size, switches to every page through the navigation rail and grabs
// the screen over the window (floating panels included).
//   vemo_montage_shots [--lang <0-9>] [--size <W>x<H>] <project.vemo> <out-dir>
// Writes <out-dir>/page-<n>.png for n = 0..8, page-3-tab-<t>.png (t = 0..2) and page-4-tab-<t>.png
// (t = 0..3) for the sub-tabs of the Titles and Shapes and images pages, page-5-filters.png with
// the Filters dropdown open on the search "bl"; then, on the first page, canvas-still.png (the
// still at the playhead with the first video overlay selected, the playhead inside it) and
// playing.png (two seconds into playback from the start, sound into the null output); then the
// shots of montage_commands_shots.h, the dialogs last (live-effects.png, font-file.png,
// path-detail.png, writing-cursor.png, artist.png, slide.png; one that does not open is skipped
// with a note). Meant to run under a real display server (xvfb-run -s
// "-screen 0 1920x1080x24"); without a display it falls back to Qt's offscreen platform and renders
// the window itself. Exit 0; 1 when the project cannot be loaded, the editor cannot be made or a
// picture cannot be written; 2 usage.
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/layout/frame.h"
#include "montage/ui/window/montage_window.h"
#include "shell/number_format.h"
#include "shell/palette.h"
#include "shell/qt_translations.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_script.h"
#include "tests/tools/montage_commands_shots.h"
#include "tests/tools/montage_workers_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

using vemo::gui::MontageWindow;

namespace {

int usage() {
    std::fprintf(stderr, "usage: vemo_montage_shots [--lang <0-9>] [--size <W>x<H>] "
                         "<project.vemo> <out-dir>\n");
    return 2;
}

// Controls the page switch never shows (duplicates of the toolbar, the clip information text,
// the in-place editor and the floating panel).
std::set<const QWidget*> never_shown(const MontageWindow& w) {
    std::set<const QWidget*> out{w.control(vemo::gui::kClipSetInButton),
                                 w.control(vemo::gui::kClipSetOutButton), w.clip_info_label.data(),
                                 w.panels_room.filters_panel.data()};
    return out;
}

// Until the side panels switch pages themselves, this stands in for their page switch: the
// header strip and the page's controls shown, every other page's hidden.
void show_page_controls(MontageWindow& w) {
    const std::set<const QWidget*> hidden = never_shown(w);
    QWidget* frame = w.window();
    for (const MontageWindow::ChildControl& c : w.child_controls) {
        const bool shown = c.page < 0 || c.page == w.page;
        for (QWidget* widget : {c.widget.data(), static_cast<QWidget*>(c.label.data()),
                                static_cast<QWidget*>(c.value.data())})
            if (widget && widget->parentWidget() == frame)
                widget->setVisible(shown && !hidden.count(widget));
    }
}

// A left click in the middle of the rail row that shows `page`; false when there is none.
bool click_rail(MontageWindow& w, int page) {
    for (const MontageWindow::NavRow& row : w.nav_rows) {
        if (row.kind != vemo::gui::kNavPageRow || row.page != page)
            continue;
        QWidget* frame = w.window();
        const QPointF at = QPointF(row.row.center());
        QMouseEvent press(QEvent::MouseButtonPress, at, frame->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, frame->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &release);
        return true;
    }
    return false;
}

// The screen over the frame; the frame's own rendering where the screen cannot be read.
QPixmap grab_frame(QWidget& frame) {
    if (QScreen* screen = frame.screen()) {
        const QRect g(frame.mapToGlobal(QPoint(0, 0)), frame.size());
        QPixmap shot = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        if (!shot.isNull() && shot.width() > 1)
            return shot;
    }
    return frame.grab();
}

bool save_shot(QWidget& frame, const std::filesystem::path& file) {
    const QPixmap shot = grab_frame(frame);
    if (shot.isNull() || !shot.save(QString::fromStdString(file.string()), "PNG")) {
        std::fprintf(stderr, "error: cannot write %s\n", file.string().c_str());
        return false;
    }
    std::printf("%s %d %d\n", file.string().c_str(), shot.width(), shot.height());
    return true;
}

// The still at the playhead, the first video overlay selected with the playhead inside it.
bool shoot_still(MontageWindow& w, const std::filesystem::path& file) {
    if (!w.project.video_overlays.empty()) {
        const vemo::VideoOverlay& overlay = w.project.video_overlays.front();
        w.selection.overlay = 0;
        w.timeline_room.set_playhead(overlay.start + vemo::overlay_length(overlay) / 2);
    } else {
        std::fprintf(stderr, "note: the project has no video overlay to select\n");
    }
    const int before = w.preview_results;
    w.refresh_preview();
    if (w.timeline)
        w.timeline->update();
    if (w.canvas_picture.message.isEmpty() && !w.canvas_picture.blank &&
        !vemo::tools::pump_workers_until([&] { return w.preview_results > before; }))
        std::fprintf(stderr, "note: no still within 10 s\n");
    vemo::tools::pump(250);
    return save_shot(*w.window(), file);
}

// Two seconds into playback from the start, on the steady clock without a sound device.
bool shoot_playing(MontageWindow& w, const std::filesystem::path& file) {
    w.worker_services = vemo::gui::default_worker_services(true);
    w.timeline_room.set_playhead(0);
    w.toggle_playback();
    QElapsedTimer clock;
    clock.start();
    // The clock starts with the first frame, after the session opened.
    vemo::tools::pump_workers_until([&] { return w.playback_frames_taken > 0 || !w.playing; });
    vemo::tools::pump(2000);
    const bool saved = save_shot(*w.window(), file);
    if (!w.playing && !w.canvas_picture.message.isEmpty())
        std::fprintf(stderr, "note: playback ended: %s\n",
                     w.canvas_picture.message.toUtf8().constData());
    if (w.playing)
        w.toggle_playback();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    int lang = 0, width = 1280, height = 800;
    std::string project_path, out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--lang" && has_value) {
            const std::string v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '9')
                return usage();
            lang = v[0] - '0';
        } else if (a == "--size" && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
                width > 16384 || height > 16384)
                return usage();
        } else if (!a.empty() && a[0] != '-' && project_path.empty()) {
            project_path = a;
        } else if (!a.empty() && a[0] != '-' && out_dir.empty()) {
            out_dir = a;
        } else {
            return usage();
        }
    }
    if (project_path.empty() || out_dir.empty())
        return usage();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program starts: message boxes and dialogs take the dark palette too.
    vemo::gui::apply_dark_style();
    vemo::gui::set_ui_language(lang);
    QApplication::setLayoutDirection(vemo::gui::ui_layout_direction());
    // Qt's own buttons (Yes, No, OK, Cancel) in the language, as the program shows them.
    vemo::gui::QtTranslations qt_translations;
    qt_translations.apply(lang);

    vemo::MontageProject loaded;
    std::string error;
    if (!vemo::load_project(project_path, loaded, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    vemo::normalise_project(loaded);
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);

    auto editor = std::make_unique<MontageWindow>(nullptr);
    editor->suppress_recovery_offer = true;
    editor->asker = [](QWidget*, const vemo::gui::Question&) { return false; };
    editor->work_area_override = QRect(0, 0, width, height);
    if (!editor->create()) {
        std::fprintf(stderr, "error: Cannot open the montage workspace.\n");
        return 1;
    }
    QWidget* frame = editor->window();
    frame->setMinimumSize(0, 0);
    editor->show();
    editor->install_project(std::move(loaded));
    frame->setGeometry(0, 0, width, height);
    vemo::tools::pump(300);

    for (int page = 0; page < 9; ++page) {
        editor->relayout();
        click_rail(*editor, page);
        editor->relayout();
        show_page_controls(*editor);
        editor->relayout(); // the tabs of the shown page settle after the page switch
        vemo::tools::pump(250);
        const auto save = [&](const std::string& name) {
            const std::filesystem::path file = std::filesystem::path(out_dir) / (name + ".png");
            const QPixmap shot = grab_frame(*frame);
            if (shot.isNull() || !shot.save(QString::fromStdString(file.string()), "PNG")) {
                std::fprintf(stderr, "error: cannot write %s\n", file.string().c_str());
                return false;
            }
            std::printf("%s %d %d\n", file.string().c_str(), shot.width(), shot.height());
            return true;
        };
        if (!save("page-" + std::to_string(page)))
            return 1;
        // The Filters dropdown open on a search.
        if (page == 5 && editor->filters_button) {
            editor->filters_button->click();
            vemo::tools::pump(150);
            if (auto* search = qobject_cast<QLineEdit*>(editor->panels_room.filter_search.data()))
                search->setText(QStringLiteral("bl"));
            vemo::tools::pump(250);
            if (!save("page-5-filters"))
                return 1;
            if (editor->panels_room.filters_open)
                editor->filters_button->click();
            if (auto* search = qobject_cast<QLineEdit*>(editor->panels_room.filter_search.data()))
                search->clear();
            vemo::tools::pump(150);
        }
        // Each sub-tab of the Titles and Shapes and images forms, through its tab button.
        const int tabs = page == 3 ? 3 : page == 4 ? 4 : 0;
        for (int tab = 0; tab < tabs; ++tab) {
            if (auto* button = qobject_cast<QAbstractButton*>(editor->control(
                    (page == 3 ? vemo::gui::kTitleTextTab : vemo::gui::kGraphicTimingTab) + tab)))
                button->click();
            vemo::tools::pump(250);
            if (!save("page-" + std::to_string(page) + "-tab-" + std::to_string(tab)))
                return 1;
        }
        if (tabs > 0) {
            if (auto* button = qobject_cast<QAbstractButton*>(editor->control(
                    page == 3 ? vemo::gui::kTitleTextTab : vemo::gui::kGraphicTimingTab)))
                button->click();
        }
    }

    editor->relayout();
    click_rail(*editor, 0);
    editor->relayout();
    show_page_controls(*editor);
    editor->relayout();
    vemo::tools::pump(250);
    if (!shoot_still(*editor, std::filesystem::path(out_dir) / "canvas-still.png") ||
        !shoot_playing(*editor, std::filesystem::path(out_dir) / "playing.png") ||
        !vemo::tools::shoot_commands(*editor, out_dir) ||
        !vemo::tools::shoot_dialogs(*editor, out_dir))
        return 1;
    return 0;
}
