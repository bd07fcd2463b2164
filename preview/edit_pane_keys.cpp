// The edit pane's keyboard and zoom.
#include "preview/edit_pane.h"

#include <algorithm>

namespace vemo::gui {

// Returning true marks the key as taken, even where the command it runs finds nothing to do.
bool EditPane::key_press(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Zooming keeps the playhead in place while it is visible, otherwise the middle of the view.
    const double playhead_anchor =
        playhead_ >= view_start_ && playhead_ <= view_start_ + visible_span()
            ? playhead_
            : view_start_ + visible_span() * 0.5;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        run_command(EditCommand::remove);
        return true;
    case Qt::Key_Escape:
        range_active_ = false;
        selected_ = -1;
        call(hooks_.repaint);
        return true;
    case Qt::Key_Space:
        run_command(EditCommand::play_pause);
        return true;
    case Qt::Key_Home:
        seek(0.0);
        return true;
    case Qt::Key_End:
        seek(total_duration());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The target is snapped too, so a one-second jump also lands on a frame.
        const double step = shift ? 1.0 : frame_step();
        seek(snap_to_frame(playhead_ + (key == Qt::Key_Left ? -step : step)));
        return true;
    }
    // S splits with or without Ctrl, unlike the letters below.
    case Qt::Key_S:
        run_command(EditCommand::split);
        return true;
    case Qt::Key_B:
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_Y:
    case Qt::Key_Z:
        if (!ctrl)
            return true; // letters without Ctrl do nothing in the pane
        if (key == Qt::Key_B)
            run_command(EditCommand::split);
        else if (key == Qt::Key_X)
            run_command(EditCommand::cut);
        else if (key == Qt::Key_C)
            run_command(EditCommand::copy);
        else if (key == Qt::Key_V)
            run_command(EditCommand::paste);
        else if (key == Qt::Key_Y)
            run_command(EditCommand::redo);
        else
            run_command(shift ? EditCommand::redo : EditCommand::undo);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom_about(zoom_ * 1.5, playhead_anchor);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoom_about(zoom_ / 1.5, playhead_anchor);
        return true;
    default:
        return false;
    }
}

// Keeps the anchor at the same fraction of the view. For 10 s at zoom 1, anchor 5 sits at 0.5; at
// zoom 2 the span is 5, so the view starts at 2.5.
void EditPane::zoom_about(double zoom, double anchor_s) {
    const double before = visible_span();
    const double fraction = before > 0 ? (anchor_s - view_start_) / before : 0.0;
    zoom_ = zoom;
    // Limits the zoom before visible_span() is read again; otherwise the start would be worked out
    // from a span that is never shown.
    clamp_view();
    view_start_ = anchor_s - std::clamp(fraction, 0.0, 1.0) * visible_span();
    // Near either end of the timeline this moves the start back into bounds, and the anchor then
    // shifts on screen.
    clamp_view();
    call(hooks_.repaint);
}

} // namespace vemo::gui
