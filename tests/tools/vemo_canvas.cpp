// Opens a project in the montage editor (as Open leaves it: source lengths probed, normalised,
// history reset), puts a picture where the preview worker would give a frame, runs mouse and
// key steps on the preview canvas and prints what they left.
//   vemo_canvas [--size WxH] [--rtl] [--page N] [--playhead T]
//               [--select title|graphic|overlay|clip I] [--frame PNG]
//               [--meter PEAK LEVEL CLIPPED] [--do "STEP; ..."] [--save OUT.vemo]
//               [--shot OUT.png] PROJECT.vemo
// The frame is the PNG as the preview worker would hand it to the canvas, at its own size, so
// the canvas fits a frame of another size as it would (mid-grey of the canvas's size without
// one);
// --meter sets the level meter as playback would. Steps: press|move|release X Y [shift],
// drag X1 Y1 X2 Y2 [shift] (ten moves), dblclick X Y, rclick X Y, type TEXT,
// key Enter|Escape, lose-grab, draw-path (as the Titles page arms it), hover X Y (prints
// "cursor cross|all|diag|hand|arrow"). At the end: "frame l t r b", "page", "undo", "playing",
// "playhead", then tab-separated "title i pos_x pos_y size rotation keyframes points
// stroke_starts animations" and "graphic i x y w h rotation keyframes text" lines; six
// decimals, lists with commas.
// Exit 0; 1 when loading, saving or the shot fails (message on standard error); 2 bad usage.
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/preview.h"
#include "preview/media_details.h"
#include "shell/number_format.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_script.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using vemo::gui::MontageWindow;

namespace {

int usage() {
    std::fprintf(stderr, "usage: vemo_canvas [--size WxH] [--rtl] [--page N] [--playhead T] "
                         "[--select title|graphic|overlay|clip I] [--frame PNG] "
                         "[--meter PEAK LEVEL CLIPPED] [--do \"STEP; ...\"] [--save OUT.vemo] "
                         "[--shot OUT.png] PROJECT.vemo\n");
    return 2;
}

// Gives the picture (or mid-grey) for every source at every time, fitted into the box asked:
// the worker's own frames, which the given picture then replaces.
class PictureDecoder final : public vemo::gui::StillDecoder {
public:
    explicit PictureDecoder(QImage picture) : picture_(std::move(picture)) {}
    bool open(const std::filesystem::path& path, std::string&) override {
        details_.path = path;
        details_.has_video = true;
        details_.width = picture_.isNull() ? 1920 : picture_.width();
        details_.height = picture_.isNull() ? 1080 : picture_.height();
        return true;
    }
    bool frame_at(double seconds, int box_width, int box_height, vemo::gui::PreviewFrame& out,
                  std::string&, const vemo::CancelToken*) override {
        QImage frame;
        if (picture_.isNull()) {
            frame =
                QImage(std::max(1, box_width), std::max(1, box_height), QImage::Format_RGBA8888);
            frame.fill(QColor(128, 128, 128));
        } else {
            frame = picture_
                        .scaled(std::max(1, box_width), std::max(1, box_height),
                                Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888);
        }
        out.width = frame.width();
        out.height = frame.height();
        out.time_s = seconds;
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        for (int y = 0; y < out.height; ++y)
            std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4,
                        frame.constScanLine(y), static_cast<std::size_t>(out.width) * 4);
        return true;
    }
    vemo::gui::MediaDetails details() const override { return details_; }

private:
    QImage picture_;
    vemo::gui::MediaDetails details_;
};

// Runs events until the preview worker has nothing waiting, being made or to be taken (held so
// for a few turns of the loop), at most 10 s; then shows `frame` (when given) as the worker's
// answer, in place of the canvas-sized one the worker made. A request being made is one whose
// answer the window has not taken yet: on a busy machine a decode outlasts the quiet turns.
void settle(MontageWindow& w, const QImage& frame) {
    int quiet = 0;
    for (int turn = 0; turn < 500 && quiet < 4; ++turn) {
        vemo::tools::pump(turn == 0 ? 0 : 20);
        bool busy = false;
        if (auto shared = w.preview_shared) {
            std::lock_guard lock(shared->mutex);
            busy = shared->pending || shared->ready || w.preview_answered < shared->number;
        }
        quiet = busy ? 0 : quiet + 1;
    }
    if (frame.isNull())
        return;
    w.canvas_picture.bitmap = frame.convertToFormat(vemo::gui::kPreviewImageFormat);
    w.canvas_picture.size = frame.size();
    w.canvas_picture.message.clear();
    if (w.canvas)
        w.canvas->update();
}

bool parse_point(std::istringstream& in, QPoint& p, bool& shift) {
    int x = 0, y = 0;
    if (!(in >> x >> y))
        return false;
    std::string rest;
    in >> rest;
    shift = rest == "shift";
    p = QPoint(x, y);
    return rest.empty() || shift;
}

const char* cursor_name(Qt::CursorShape shape) {
    switch (shape) {
    case Qt::CrossCursor:
        return "cross";
    case Qt::SizeAllCursor:
        return "all";
    case Qt::SizeFDiagCursor:
        return "diag";
    case Qt::PointingHandCursor:
        return "hand";
    default:
        return "arrow";
    }
}

std::string fixed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

template <typename List> std::string joined(const List& list) {
    std::string out;
    for (const auto& v : list) {
        if (!out.empty())
            out += ',';
        out += std::to_string(v);
    }
    return out;
}

class CanvasScript {
public:
    CanvasScript(MontageWindow& w, QImage frame) : w_(w), frame_(std::move(frame)) {}

    // False for a step it does not know or cannot read.
    bool run(const std::string& step) {
        const auto [verb, arg] = vemo::tools::split_verb(step);
        std::istringstream in(arg);
        QPoint p, q;
        bool shift = false;
        if (verb == "press" || verb == "move" || verb == "release") {
            if (!parse_point(in, p, shift))
                return false;
            if (verb == "press")
                press(p, shift);
            else if (verb == "move")
                move(p, shift);
            else
                release(p, shift);
        } else if (verb == "drag") {
            int x1 = 0, y1 = 0;
            if (!(in >> x1 >> y1) || !parse_point(in, q, shift))
                return false;
            p = QPoint(x1, y1);
            press(p, shift);
            for (int i = 1; i <= 10; ++i)
                move(p + (q - p) * i / 10, shift);
            release(q, shift);
        } else if (verb == "dblclick") {
            if (!parse_point(in, p, shift))
                return false;
            press(p, shift);
            release(p, shift);
            mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, shift);
            release(p, shift);
        } else if (verb == "rclick") {
            if (!parse_point(in, p, shift))
                return false;
            mouse(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton, shift);
            mouse(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton, shift);
        } else if (verb == "type") {
            const QString text = QString::fromStdString(arg);
            for (const QChar c : text) {
                QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(key_target(), &down);
            }
        } else if (verb == "key") {
            int k = 0;
            if (arg == "Enter")
                k = Qt::Key_Return;
            else if (arg == "Escape")
                k = Qt::Key_Escape;
            else
                return false;
            QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(key_target(), &down);
        } else if (verb == "lose-grab") {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(w_.canvas, &out);
        } else if (verb == "draw-path") {
            arm_drawing();
        } else if (verb == "hover") {
            if (!parse_point(in, p, shift))
                return false;
            mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, shift);
            std::printf("cursor %s\n", cursor_name(w_.canvas->cursor().shape()));
        } else {
            return false;
        }
        settle(w_, frame_);
        return true;
    }

    static bool known(const std::string& step) {
        const std::string verb = vemo::tools::split_verb(step).first;
        for (const char* v : {"press", "move", "release", "drag", "dblclick", "rclick", "type",
                              "key", "lose-grab", "draw-path", "hover"})
            if (verb == v)
                return true;
        return false;
    }

private:
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
               bool shift) {
        QMouseEvent e(type, QPointF(p), QPointF(w_.canvas->mapToGlobal(p)), button, held,
                      shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(w_.canvas, &e);
    }
    void press(QPoint p, bool shift) {
        down_ = true;
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, shift);
    }
    void move(QPoint p, bool shift) {
        mouse(QEvent::MouseMove, p, Qt::NoButton, down_ ? Qt::LeftButton : Qt::NoButton, shift);
    }
    void release(QPoint p, bool shift) {
        down_ = false;
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, shift);
    }

    // The open in-place editor, else whatever holds the focus, else the canvas.
    QObject* key_target() const {
        if (QWidget* edit = w_.control(vemo::gui::kCanvasTextEdit); edit && !edit->isHidden())
            return edit;
        if (QWidget* focus = QApplication::focusWidget())
            return focus;
        return w_.canvas;
    }

    // What choosing the free motion path on the Titles page leaves for drawing.
    void arm_drawing() {
        if (w_.selection.title >= 0 &&
            static_cast<std::size_t>(w_.selection.title) < w_.project.titles.size()) {
            const vemo::Title& t = w_.project.titles[static_cast<std::size_t>(w_.selection.title)];
            if (w_.playhead < t.start || w_.playhead > t.end)
                w_.timeline_room.set_playhead(t.start);
        }
        w_.canvas_room.path_drawing = true;
        w_.canvas_room.path_points.clear();
        w_.canvas_room.path_stroke_starts.clear();
        w_.canvas->setFocus(Qt::OtherFocusReason);
        w_.canvas->setCursor(Qt::CrossCursor);
        w_.canvas->update();
    }

    MontageWindow& w_;
    QImage frame_;
    bool down_ = false;
};

void probe_sources(vemo::MontageProject& p) {
    const auto probe = [](const std::filesystem::path& source, bool video, double& into) {
        std::error_code ec;
        if (source.empty() || !std::filesystem::exists(source, ec))
            return;
        try {
            const vemo::gui::MediaDetails d = vemo::gui::probe_media_details(source);
            const double length = video ? d.video_duration_s : d.duration_s;
            if (length > 0)
                into = length;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Cannot probe %s: %s\n", source.filename().string().c_str(),
                         e.what());
        }
    };
    for (vemo::Clip& c : p.clips)
        probe(c.source, true, c.source_duration);
    for (vemo::AudioClip& c : p.audio_clips)
        probe(c.source, false, c.source_duration);
    for (vemo::VideoOverlay& o : p.video_overlays)
        probe(o.source, true, o.source_duration);
}

void print_state(MontageWindow& w) {
    const QRect f = w.canvas_room.project_frame_rect();
    std::printf("frame %d %d %d %d\n", f.x(), f.y(), f.x() + f.width(), f.y() + f.height());
    std::printf("page %d\n", w.page);
    std::printf("undo %zu\n", w.undo_stack.size());
    std::printf("playing %d\n", w.playing ? 1 : 0);
    std::printf("playhead %s\n", fixed(w.playhead).c_str());
    for (std::size_t i = 0; i < w.project.titles.size(); ++i) {
        const vemo::Title& t = w.project.titles[i];
        std::printf("title\t%zu\t%s\t%s\t%d\t%s\t%zu\t%zu\t%s\t%s\n", i, fixed(t.pos_x).c_str(),
                    fixed(t.pos_y).c_str(), t.size, fixed(t.rotation).c_str(), t.keyframes.size(),
                    t.path.size(), joined(t.path_stroke).c_str(),
                    joined(vemo::title_animation_list(t)).c_str());
    }
    for (std::size_t i = 0; i < w.project.graphics.size(); ++i) {
        const vemo::Graphic& g = w.project.graphics[i];
        std::printf("graphic\t%zu\t%s\t%s\t%s\t%s\t%s\t%zu\t%s\n", i, fixed(g.x).c_str(),
                    fixed(g.y).c_str(), fixed(g.width).c_str(), fixed(g.height).c_str(),
                    fixed(g.rotation).c_str(), g.keyframes.size(), g.text.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    int width = 960, height = 540, page = -1;
    bool rtl = false, meter = false;
    double playhead = -1, peak = 0, level = 0;
    int clipped = 0;
    std::string select_kind, frame_png, save_path, shot_path, project_path;
    int select_index = -1;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](int n) { return i + n < argc; };
        if (a == "--size" && value(1)) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
                return usage();
        } else if (a == "--rtl") {
            rtl = true;
        } else if (a == "--page" && value(1)) {
            page = std::atoi(argv[++i]);
            if (page < 0 || page > 8)
                return usage();
        } else if (a == "--playhead" && value(1)) {
            playhead = std::atof(argv[++i]);
        } else if (a == "--select" && value(2)) {
            select_kind = argv[++i];
            select_index = std::atoi(argv[++i]);
            if (select_kind != "title" && select_kind != "graphic" && select_kind != "overlay" &&
                select_kind != "clip")
                return usage();
        } else if (a == "--frame" && value(1)) {
            frame_png = argv[++i];
        } else if (a == "--meter" && value(3)) {
            meter = true;
            peak = std::atof(argv[++i]);
            level = std::atof(argv[++i]);
            clipped = std::atoi(argv[++i]);
        } else if (a == "--do" && value(1)) {
            for (std::string& step : vemo::tools::split_steps(argv[++i]))
                steps.push_back(std::move(step));
        } else if (a == "--save" && value(1)) {
            save_path = argv[++i];
        } else if (a == "--shot" && value(1)) {
            shot_path = argv[++i];
        } else if (!a.empty() && a[0] != '-' && project_path.empty()) {
            project_path = a;
        } else {
            return usage();
        }
    }
    if (project_path.empty())
        return usage();
    for (const std::string& step : steps)
        if (!CanvasScript::known(step))
            return usage();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    vemo::gui::set_ui_language(rtl ? vemo::gui::kArabicLanguage : 0);
    QApplication::setLayoutDirection(vemo::gui::ui_layout_direction());

    QImage picture;
    if (!frame_png.empty()) {
        picture = QImage(QString::fromStdString(frame_png));
        if (picture.isNull()) {
            std::fprintf(stderr, "error: cannot read %s\n", frame_png.c_str());
            return 1;
        }
    }
    vemo::MontageProject loaded;
    {
        std::string error;
        if (!vemo::load_project(project_path, loaded, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
    }
    probe_sources(loaded);
    vemo::normalise_project(loaded);

    vemo::tools::StandInOwner owner;
    auto editor = std::make_unique<MontageWindow>(&owner);
    MontageWindow* w = editor.get();
    w->suppress_recovery_offer = true;
    w->asker = [](QWidget*, const vemo::gui::Question& q) {
        std::printf("question: %s\n", q.text.toUtf8().constData());
        return false;
    };
    w->canvas_room.writing_cursor_runner = [](QString& cursor) {
        std::printf("writing cursor: %s\n", cursor.toUtf8().constData());
        return false;
    };
    w->worker_services = vemo::gui::default_worker_services(true);
    w->worker_services.open_decoder = [picture] {
        return std::make_unique<PictureDecoder>(picture);
    };
    w->preview_canvas_override = QSize(width, height);
    if (!w->create() || !w->canvas) {
        std::fprintf(stderr, "error: Cannot open the montage workspace.\n");
        return 1;
    }
    owner.editor = std::move(editor);
    // The frame's first layout comes with its pending resize; then the canvas keeps its size.
    if (QWidget* frame = w->window())
        frame->grab();
    w->canvas->setFixedSize(width, height);
    w->canvas_rect = QRect(w->canvas->pos(), QSize(width, height));
    w->install_project(std::move(loaded));
    if (page >= 0) {
        w->page = page;
        w->relayout();
    }
    if (select_kind == "title")
        w->selection.title = select_index;
    else if (select_kind == "graphic")
        w->selection.graphic = select_index;
    else if (select_kind == "overlay")
        w->selection.overlay = select_index;
    else if (select_kind == "clip")
        w->selection.clip = select_index;
    if (playhead >= 0)
        w->timeline_room.set_playhead(playhead);
    w->refresh_preview();
    settle(*w, picture);
    if (meter) {
        w->playing = true;
        w->meter.has_audio = true;
        w->meter.peak = peak;
        w->meter.level = level;
        w->meter.clipped = clipped != 0;
    }

    CanvasScript script(*w, picture);
    for (const std::string& step : steps)
        if (!script.run(step))
            return usage();
    settle(*w, picture);

    int code = 0;
    if (!shot_path.empty()) {
        const QImage image = w->canvas->grab().toImage();
        if (!image.save(QString::fromStdString(shot_path), "PNG")) {
            std::fprintf(stderr, "error: cannot write %s\n", shot_path.c_str());
            code = 1;
        }
    }
    if (!save_path.empty()) {
        std::string error;
        if (!vemo::save_project(w->project, save_path, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            code = 1;
        }
    }
    print_state(*w);
    std::fflush(stdout);
    return code;
}
