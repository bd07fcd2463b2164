// The canvas's two small editing modes: retyping a graphic's text in the edit 590 laid over
// it (Enter or leaving the edit stores, Esc discards), and ending a hand-drawn motion path,
// which stores it in the selected title and may ask for the writing cursor.
#include "montage/model/graphic_animation.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/title_animation.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/canvas/geometry.h"
#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/dialogs/writing_cursor_dialog.h"
#include "shell/utf8_text.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {
namespace {

// The sign is tested before the cast, which would turn -1, the index for no item, into a huge
// number.
template <typename List> bool valid_at(const List& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

// Half a frame in seconds, 0.02 at 25 fps. The clamp keeps a zero rate from dividing by zero.
double half_frame(const MontageProject& p) {
    return 0.5 / std::clamp(p.fps, 1.0, 120.0);
}

// Esc discards and leaving the edit stores; Enter comes by returnPressed.
class InlineEditKeys : public QObject {
public:
    // The filter is a child of the edit it watches and is deleted with it; the room it refers to
    // must live at least as long as the edit.
    InlineEditKeys(CanvasRoom& room, QObject* parent) : QObject(parent), room_(room) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            room_.commit_inline_edit(true);
            // Esc is used up here so that nothing else acts on it, while a loss of focus is passed
            // on below because the line edit needs it for its own state.
            return true;
        }
        if (event->type() == QEvent::FocusOut)
            room_.commit_inline_edit(false);
        return QObject::eventFilter(watched, event);
    }

private:
    CanvasRoom& room_;
};

// Null when the control is absent or is no line edit, so callers check the result before they use
// it.
QLineEdit* inline_edit(const CanvasRoom& w) {
    return qobject_cast<QLineEdit*>(w.host.control(kCanvasTextEdit));
}

void add_motion_path(std::vector<std::int32_t>& list) {
    // The list must come sorted, as upper_bound needs; it then stays sorted and holds the value
    // once. Adding 5 to 2, 7 gives 2, 5, 7, and adding it again changes nothing.
    if (std::find(list.begin(), list.end(), TitleAnimation::motion_path) == list.end())
        list.insert(std::upper_bound(list.begin(), list.end(), TitleAnimation::motion_path),
                    TitleAnimation::motion_path);
}

} // namespace

void CanvasRoom::begin_inline_edit(int graphic) {
    QLineEdit* edit = inline_edit(*this);
    if (!edit || !valid_at(editor.project.graphics, graphic))
        return;
    // The property on the widget records that the handlers are in place, so a second opening does
    // not connect Enter twice.
    if (!edit->property("vemo-inline-keys").toBool()) {
        edit->setProperty("vemo-inline-keys", true);
        edit->installEventFilter(new InlineEditKeys(*this, edit));
        QObject::connect(edit, &QLineEdit::returnPressed, edit,
                         [this] { commit_inline_edit(false); });
    }
    // An editor open over another graphic keeps what was typed there.
    if (inline_edit_graphic >= 0)
        commit_inline_edit(false);
    editor.selection.graphic = graphic;
    pages.refresh_graphic_inspector();
    // Taken only after the commit above, which may have written to the project.
    const Graphic& g = editor.project.graphics[static_cast<std::size_t>(graphic)];
    // The animated state at the playhead gives the rectangle, so the edit lies where the graphic
    // stands at this moment.
    const QRect r = graphic_rect(graphic_state_at(g, editor.playhead - g.start));
    const QRect client(QPoint(0, 0), canvas_client_size());
    const QString text = from_utf8(g.text);
    {
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    edit->setGeometry(inline_edit_rect(r, client, editor.dpi));
    edit->show();
    edit->raise();
    // From here the edit counts as open, and losing the focus stores its text.
    inline_edit_graphic = graphic;
    edit->setFocus(Qt::OtherFocusReason);
    {
        // The focus change can run other handlers, so the text is put in once more before it is
        // selected as a whole and typing replaces it. The blocker keeps this from passing for
        // typing.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    edit->selectAll();
    if (editor.canvas)
        editor.canvas->update();
}

void CanvasRoom::commit_inline_edit(bool cancel) {
    // Enter, Esc, a lost focus and a press on the canvas can all end the same edit; whichever
    // comes second stops here.
    if (inline_edit_graphic == -1)
        return;
    const int g = inline_edit_graphic;
    // Cleared first: hiding the edit takes its focus away, which must not commit again.
    inline_edit_graphic = -1;
    QLineEdit* edit = inline_edit(*this);
    // Text and focus are read before hide(), which takes the focus away.
    const QString text = edit ? edit->text() : QString();
    const bool had_focus = edit && edit->hasFocus();
    if (edit)
        edit->hide();
    // The index is checked again because the list of graphics may have changed while the edit was
    // open.
    if (!cancel && edit && valid_at(editor.project.graphics, g)) {
        Graphic& graphic = editor.project.graphics[static_cast<std::size_t>(g)];
        const std::string utf8 = text.toStdString();
        if (utf8 != graphic.text) {
            graphic.text = utf8;
            // With keyframes the text goes into the graphic and also into a keyframe at the
            // playhead, held inside the graphic's span: for a graphic from 2 to 6 s and a playhead
            // at 9 it is written at 4.
            if (!graphic.keyframes.empty()) {
                const double t = std::clamp(editor.playhead - graphic.start, 0.0,
                                            std::max(graphic.end - graphic.start, 0.001));
                GraphicKeyframe kf = graphic_keyframe_at(graphic, t);
                kf.time = t;
                kf.text = utf8;
                upsert_keyframe(graphic.keyframes, std::move(kf), half_frame(editor.project));
            }
            host.on_project_changed();
        }
        pages.refresh_graphic_inspector();
        host.request_preview_frame();
    }
    // Qt would hand the focus on to the next control; the editor takes it as nothing else does.
    QWidget* frame = host.window();
    // If the user has clicked into another control, that control keeps the focus.
    if (frame && (had_focus || !QApplication::focusWidget()))
        frame->setFocus(Qt::OtherFocusReason);
    if (editor.canvas)
        editor.canvas->update();
}

void CanvasRoom::finish_motion_path() {
    // Both flags fall before the mouse is released, so a canvas_lost_capture that follows finds no
    // stroke in progress.
    path_drawing = false;
    path_stroke_active = false;
    if (editor.canvas && QWidget::mouseGrabber() == editor.canvas)
        editor.canvas->releaseMouse();
    // With fewer than two points or no selected title nothing is stored, but the clean-up at the
    // end still runs.
    if (path_points.size() >= 2 && valid_at(editor.project.titles, editor.selection.title)) {
        Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
        std::vector<Point> points;
        points.reserve(path_points.size());
        for (const QPointF& p : path_points)
            points.push_back({p.x(), p.y()});
        const std::vector<std::uint64_t> starts(path_stroke_starts.begin(),
                                                path_stroke_starts.end());
        const double d = editor.playhead - title.start;
        const double span = title.end - title.start;
        const double half = half_frame(editor.project);
        // Half a frame of slack lets a playhead just off the title still count: at 25 fps, d =
        // -0.01 is written at 0. Farther out, or without keyframes, the path goes into the title
        // itself.
        if (!title.keyframes.empty() && d >= -half && d <= span + half) {
            const double t = std::clamp(d, 0.0, span);
            TitleKeyframe state = title_state_at(title, t);
            state.time = t;
            state.path = points;
            state.path_stroke = starts;
            // The points were collected as fractions of the project frame, not as offsets from the
            // text's centre.
            state.path_centered = false;
            add_motion_path(state.animations);
            upsert_keyframe(title.keyframes, std::move(state), half);
        } else {
            title.path = points;
            title.path_stroke = starts;
            title.path_centered = false;
            std::vector<std::int32_t> list = title_animation_list(title);
            add_motion_path(list);
            title.animations = list;
            // animation follows the first entry of the list, which cannot be empty once the motion
            // path has been added.
            title.animation = list.front();
        }
        normalise_project(editor.project);
        host.on_project_changed();
        pages.refresh_title_inspector();
        pages.refresh_title_list();
        host.request_preview_frame();
        // Disarmed before asking, so one armed drawing asks once.
        if (path_draw_armed) {
            path_draw_armed = false;
            QString cursor = QStringLiteral(".");
            const bool ok = writing_cursor_runner
                                ? writing_cursor_runner(cursor)
                                : show_writing_cursor_dialog(host.window(), cursor);
            if (ok) {
                QWidget* field = host.control(kTitleTextEdit);
                // The field's signals are held back because apply_title_fields is called by hand
                // below. The blocker and the casts all accept a null field.
                const QSignalBlocker quiet(field);
                if (auto* text = qobject_cast<QPlainTextEdit*>(field))
                    text->setPlainText(cursor);
                else if (auto* line = qobject_cast<QLineEdit*>(field))
                    line->setText(cursor);
                pages.apply_title_fields(kTitleTextEdit);
                pages.refresh_title_inspector();
                host.request_preview_frame();
            }
        }
    }
    path_draw_armed = false;
    path_points.clear();
    path_stroke_starts.clear();
    // Ends the undo step that the strokes' presses opened; canvas_left_release leaves it open
    // between strokes.
    host.commit_gesture();
    if (editor.canvas) {
        editor.canvas->setCursor(Qt::ArrowCursor);
        editor.canvas->update();
    }
}

} // namespace vemo::gui
