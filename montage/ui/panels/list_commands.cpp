// What the user does in a side-panel list: a changed selection becomes the window's primary
// and row set, a single title, overlay or graphic pulls the playhead to itself, Ctrl+A selects
// every row, Delete removes the selected rows.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/window/montage_window.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {
namespace {

template <typename Items> int valid_or_none(int row, const Items& items) {
    return row >= 0 && static_cast<std::size_t>(row) < items.size() ? row : -1;
}

} // namespace

void MontageWindow::on_list_selection(int id) {
    auto* list = qobject_cast<QListWidget*>(page_list(id));
    if (!list)
        return;
    const std::vector<int> rows = read_list_selection(list);
    const int caret = list->currentRow();
    int primary = -1;
    if (std::find(rows.begin(), rows.end(), caret) != rows.end())
        primary = caret;
    else if (!rows.empty())
        primary = rows.front();
    const std::set<int> chosen(rows.begin(), rows.end());
    const auto repaint = [](QWidget* view) {
        if (view)
            view->update();
    };
    switch (id) {
    case kClipList:
        multi_clips = chosen;
        sel_clip = valid_or_none(primary, project.clips);
        refresh_clip_inspector();
        refresh_grade_controls();
        repaint(timeline);
        repaint(canvas);
        break;
    case kAudioList:
        multi_audio = chosen;
        sel_audio = valid_or_none(primary, project.audio_clips);
        refresh_audio_clip_inspector();
        repaint(timeline);
        break;
    case kOverlayList:
        multi_overlays = chosen;
        sel_overlay = valid_or_none(primary, project.video_overlays);
        refresh_overlay_inspector();
        repaint(timeline);
        request_preview_frame();
        break;
    case kTransitionList:
        multi_transitions = chosen;
        if (primary >= 0 && static_cast<std::size_t>(primary) < transition_rows.size()) {
            sel_transition_boundary = transition_rows[static_cast<std::size_t>(primary)].boundary;
            sel_transition_index = transition_rows[static_cast<std::size_t>(primary)].index;
        } else {
            sel_transition_boundary = -1;
            sel_transition_index = -1;
        }
        refresh_transition_inspector();
        repaint(timeline);
        break;
    case kTitleList:
        multi_titles = chosen;
        if (primary != sel_title)
            end_canvas_drag();
        sel_title = valid_or_none(primary, project.titles);
        refresh_title_inspector();
        repaint(timeline);
        break;
    case kGraphicList: {
        multi_graphics = chosen;
        // The inline text editor belongs to the graphic it was opened on.
        QWidget* inline_editor = control(kCanvasTextEdit);
        if (inline_editor && inline_editor->isVisible() && primary != sel_graphic)
            commit_inline_edit(false);
        sel_graphic = valid_or_none(primary, project.graphics);
        refresh_graphic_inspector();
        refresh_shape_gallery();
        repaint(canvas);
        repaint(timeline);
        request_preview_frame();
        break;
    }
    default:
        break;
    }
}

int MontageWindow::seek_to_selected_item(int id) {
    QWidget* list = page_list(id == kTitleList || id == kOverlayList ? id : kGraphicList);
    if (!list || read_list_selection(list).size() != 1)
        return 0;
    double start = 0, end = 0;
    if (id == kTitleList) {
        if (valid_or_none(sel_title, project.titles) < 0)
            return 0;
        const Title& t = project.titles[static_cast<std::size_t>(sel_title)];
        start = t.start;
        end = t.end;
    } else if (id == kOverlayList) {
        if (valid_or_none(sel_overlay, project.video_overlays) < 0)
            return 0;
        const VideoOverlay& o = project.video_overlays[static_cast<std::size_t>(sel_overlay)];
        start = o.start;
        end = o.start + overlay_length(o);
    } else if (id == kGraphicList) {
        if (valid_or_none(sel_graphic, project.graphics) < 0)
            return 0;
        const Graphic& g = project.graphics[static_cast<std::size_t>(sel_graphic)];
        start = g.start;
        end = g.end;
    } else {
        return 0;
    }
    if (start < 0)
        return 0;
    if (start <= playhead && playhead < end)
        return 0;
    canvas_picture.time = -1.0;
    set_playhead(start);
    return 1;
}

void MontageWindow::select_all_in_list(int id) {
    auto* list = qobject_cast<QListWidget*>(page_list(id));
    if (!list || list->count() < 1)
        return;
    {
        const QSignalBlocker quiet(list);
        list->selectAll();
    }
    // Then the one selection change the window acts on, as a click would report it.
    on_command(id, kSelChange);
}

void MontageWindow::delete_selected_in_list(int id) {
    switch (id) {
    case kClipList:
        remove_selected_clips();
        break;
    case kAudioList:
        remove_selected_audio_clips();
        break;
    case kOverlayList:
        remove_selected_overlays();
        break;
    case kTransitionList:
        remove_selected_transition();
        break;
    case kTitleList:
        remove_selected_titles();
        break;
    case kGraphicList:
        remove_selected_graphics();
        break;
    default:
        break;
    }
}

} // namespace vemo::gui
