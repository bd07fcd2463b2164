// The montage window's frame helpers: questions, busy text, Filters button, page lists, the log
// and ending a canvas gesture.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace vemo::gui {

// True means the caller may go on. The recovery state is reset only after a yes, so a refusal
// leaves it as it was; `modified` is not cleared here.
bool MontageWindow::confirm_discard_changes() {
    if (!modified)
        return true;
    if (!ask_discard_changes())
        return false;
    reset_recovery_state();
    return true;
}

bool MontageWindow::ask_discard_changes() {
    // Without an asker the answer is no, so unsaved changes are kept.
    return asker && asker(frame_.data(), Question{ui_text(TextId::vemo_montage_studio),
                                                  ui_text(TextId::discard_unsaved_changes_question),
                                                  {},
                                                  {}});
}

bool MontageWindow::confirm_delete_keyframe() {
    // A missing asker counts as a refusal here too, so the keyframe stays.
    return asker && asker(frame_.data(), Question{ui_text(TextId::remove_keyframe),
                                                  ui_text(TextId::delete_keyframe_question),
                                                  {},
                                                  {}});
}

void MontageWindow::set_busy_text(const QString& text) {
    if (busy.label)
        busy.label->setText(text);
    if (busy.overlay)
        busy.overlay->repaint(); // at once, even while this thread stays busy
}

void MontageWindow::update_filters_button() {
    if (!filters_button)
        return;
    int checked = 0;
    // Empty entries are skipped, so the count covers only boxes that exist.
    for (const auto& box : panels_room.filter_checks)
        if (box && box->isChecked())
            ++checked;
    filters_button->setText(filters_button_text(checked));
}

QWidget* MontageWindow::page_list(int id) const {
    switch (id) {
    case kClipList:
        return clip_list;
    case kAudioList:
        return audio_list;
    case kOverlayList:
        return overlay_list;
    case kTransitionList:
        return transition_list;
    case kTitleList:
        return title_list;
    case kGraphicList:
        return graphic_list;
    default:
        // An unknown id gives null, so callers must check the result.
        return nullptr;
    }
}

int MontageWindow::current_page_list_id() const {
    switch (page) {
    case kTransitionsPage:
        return kTransitionList;
    case kTitlesPage:
        return kTitleList;
    case kShapesPage:
        return kGraphicList;
    case kAudioPage:
        return kAudioList;
    case kOverlaysPage:
        return kOverlayList;
    default:
        // Pages without a case of their own fall back to the clip list, so the id returned is one
        // that page_list knows.
        return kClipList;
    }
}

void MontageWindow::append_log(const QString& line) {
    if (!export_log)
        return;
    // textCursor() returns a copy: moving it to the end makes the text land there wherever the
    // user had clicked, and the view follows only once the cursor is set back.
    QTextCursor cursor = export_log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(log_line_text(line) + QLatin1Char('\n'));
    export_log->setTextCursor(cursor);
    export_log->ensureCursorVisible();
}

void MontageWindow::end_canvas_drag() {
    // Disarmed even when no stroke has begun. The return below then skips the commit, which also
    // makes a second call harmless to a gesture already ended.
    canvas_room.path_draw_armed = false;
    if (!canvas_room.path_drawing && !canvas_room.path_stroke_active)
        return;
    // The stroke state is cleared before the mouse release and the commit, so code run by either
    // sees no stroke in progress.
    canvas_room.path_drawing = false;
    canvas_room.path_stroke_active = false;
    canvas_room.path_points.clear();
    canvas_room.path_stroke_starts.clear();
    if (canvas && QWidget::mouseGrabber() == canvas)
        canvas->releaseMouse();
    // Runs even without a canvas, so the gesture is still closed when there is no widget to reset.
    commit_gesture();
    if (canvas) {
        canvas->unsetCursor();
        canvas->update();
    }
}

} // namespace vemo::gui
