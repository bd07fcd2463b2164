// What the user does in a side-panel list: a changed selection becomes the window's primary
// and row set, a single title, overlay or graphic pulls the playhead to itself, Ctrl+A selects
// every row, Delete removes the selected rows.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {
namespace {

// Turns a row that is out of range into -1, the value for "nothing selected", so a stored primary
// can be used as an index once it is known not to be negative.
template <typename Items> int valid_or_none(int row, const Items& items) {
    return row >= 0 && static_cast<std::size_t>(row) < items.size() ? row : -1;
}

} // namespace

void PanelsRoom::on_list_selection(int id) {
    auto* list = qobject_cast<QListWidget*>(host.page_list(id));
    if (!list)
        return;
    const std::vector<int> rows = read_list_selection(list);
    const int caret = list->currentRow();
    // The current row can be unselected, for instance after a Ctrl+click that takes it out of the
    // selection. With rows 2 and 5 chosen and the caret on 5, the primary is 5; once 5 is
    // deselected it falls back to 2, and with no rows left it is -1.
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
        editor.selection.multi_clips = chosen;
        editor.selection.clip = valid_or_none(primary, editor.project.clips);
        refresh_clip_inspector();
        refresh_grade_controls();
        repaint(editor.timeline);
        repaint(editor.canvas);
        break;
    case kAudioList:
        editor.selection.multi_audio = chosen;
        editor.selection.audio = valid_or_none(primary, editor.project.audio_clips);
        refresh_audio_clip_inspector();
        repaint(editor.timeline);
        break;
    case kOverlayList:
        editor.selection.multi_overlays = chosen;
        editor.selection.overlay = valid_or_none(primary, editor.project.video_overlays);
        refresh_overlay_inspector();
        repaint(editor.timeline);
        host.request_preview_frame();
        break;
    case kTransitionList:
        editor.selection.multi_transitions = chosen;
        // Transition rows do not match transitions one to one, so the row is looked up in
        // transition_rows, which refresh_transition_list fills in step with the list. A row for a
        // boundary without transitions gives a valid boundary and index -1.
        if (primary >= 0 && static_cast<std::size_t>(primary) < editor.transition_rows.size()) {
            editor.selection.transition_boundary =
                editor.transition_rows[static_cast<std::size_t>(primary)].boundary;
            editor.selection.transition_index =
                editor.transition_rows[static_cast<std::size_t>(primary)].index;
        } else {
            editor.selection.transition_boundary = -1;
            editor.selection.transition_index = -1;
        }
        refresh_transition_inspector();
        repaint(editor.timeline);
        break;
    case kTitleList:
        editor.selection.multi_titles = chosen;
        // Compared before the selection is overwritten, so a canvas drag ends while the previous
        // title is still the selected one.
        if (primary != editor.selection.title)
            host.end_canvas_drag();
        editor.selection.title = valid_or_none(primary, editor.project.titles);
        refresh_title_inspector();
        repaint(editor.timeline);
        break;
    case kGraphicList: {
        editor.selection.multi_graphics = chosen;
        // The inline text editor belongs to the graphic it was opened on.
        QWidget* inline_editor = host.control(kCanvasTextEdit);
        // Has to run before the assignment below: until then editor.selection.graphic still names
        // the graphic whose text is being edited.
        if (inline_editor && inline_editor->isVisible() && primary != editor.selection.graphic)
            canvas_room.commit_inline_edit(false);
        editor.selection.graphic = valid_or_none(primary, editor.project.graphics);
        refresh_graphic_inspector();
        refresh_shape_gallery();
        repaint(editor.canvas);
        repaint(editor.timeline);
        host.request_preview_frame();
        break;
    }
    default:
        break;
    }
}

// Returns 1 if the playhead was moved and 0 otherwise. The row count comes from the list but the
// item from editor.selection, so on_list_selection must have stored the new selection first. With
// several rows chosen the playhead stays put.
int PanelsRoom::seek_to_selected_item(int id) {
    // An id other than the three handled here looks at the graphic list, but still ends in the
    // final else and returns 0.
    QWidget* list = host.page_list(id == kTitleList || id == kOverlayList ? id : kGraphicList);
    if (!list || read_list_selection(list).size() != 1)
        return 0;
    double start = 0, end = 0;
    if (id == kTitleList) {
        if (valid_or_none(editor.selection.title, editor.project.titles) < 0)
            return 0;
        const Title& t = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
        start = t.start;
        end = t.end;
    } else if (id == kOverlayList) {
        if (valid_or_none(editor.selection.overlay, editor.project.video_overlays) < 0)
            return 0;
        const VideoOverlay& o =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        start = o.start;
        end = o.start + overlay_length(o);
    } else if (id == kGraphicList) {
        if (valid_or_none(editor.selection.graphic, editor.project.graphics) < 0)
            return 0;
        const Graphic& g =
            editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
        start = g.start;
        end = g.end;
    } else {
        return 0;
    }
    if (start < 0)
        return 0;
    // The end is exclusive: for an item from 4 to 7 s, a playhead at 4 or 6.9 stays, while one at
    // 7 jumps back to 4.
    if (start <= editor.playhead && editor.playhead < end)
        return 0;
    // A start that gets this far is at least 0, so the picture's time of -1 cannot equal the new
    // playhead. It is set before the move so that code run by set_playhead already sees it.
    editor.canvas_picture.time = -1.0;
    timeline_room.set_playhead(start);
    return 1;
}

void PanelsRoom::select_all_in_list(int id) {
    auto* list = qobject_cast<QListWidget*>(host.page_list(id));
    if (!list || list->count() < 1)
        return;
    {
        // The inner scope lifts the blocker before the notification. Without it, the list would
        // also report the change itself. An empty list returns earlier and notifies nobody.
        const QSignalBlocker quiet(list);
        list->selectAll();
    }
    // Then the one selection change the window acts on, as a click would report it.
    host.notify_list_selection(id);
}

// The id picks the command and no rows are passed on, so the stored selection has to be up to date
// before this is called.
void PanelsRoom::delete_selected_in_list(int id) {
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
