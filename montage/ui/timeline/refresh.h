// What the timeline room's functions share to show a change: the repaint of the timeline and the
// canvas, the Delete selection button that follows the range, the project's frame length.
// User-interface thread only.
#pragma once

#include "montage/model/clip_edits.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/timeline/room.h"

#include <QString>
#include <QWidget>

namespace vemo::gui {

inline void repaint_timeline(TimelineRoom& w) {
    if (w.editor.timeline)
        w.editor.timeline->update();
}

inline void repaint_canvas(TimelineRoom& w) {
    if (w.editor.canvas)
        w.editor.canvas->update();
}

// The Timeline page's Delete selection button (command 419) is enabled exactly while a range is
// active.
inline void sync_delete_selection_button(TimelineRoom& w) {
    QWidget* frame = w.host.window();
    if (!frame)
        return;
    if (auto* button = frame->findChild<QWidget*>(QString::number(kDeleteSelectionButton)))
        button->setEnabled(w.range.active);
}

// One frame of the project: 1 / fps with fps within 1..120.
inline double frame_length(const TimelineRoom& w) {
    return project_frame_duration(w.editor.project);
}

} // namespace vemo::gui
