// After larger changes (undo, redo, loading, adding or removing items, keyframe commands) the
// whole side panel is brought back in line with the project.
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/room.h"

#include <algorithm>

namespace vemo::gui {
namespace {

// Repairs the editor's state after the project has changed, then refreshes what shows it. The
// order matters: the project is normalised first, selections and playhead are brought into range
// against the result, and only then do the lists, pages and labels read them. An empty list
// selects -1, and an index that no longer fits falls back to the first item.
template <typename Items> void clamp_selection(int& selected, const Items& items) {
    if (items.empty())
        selected = -1;
    else if (selected < 0 || static_cast<std::size_t>(selected) >= items.size())
        selected = 0;
}

} // namespace

void PanelsRoom::refresh_after_change() {
    normalise_project(editor.project);
    const double duration = std::max(project_duration(editor.project), 0.0);
    // The extent only grows here: with an extent of 60 and a project now 40 long it stays 60,
    // while the playhead below is held to 40.
    editor.timeline_extent = std::max(editor.timeline_extent, duration);

    clamp_selection(editor.selection.clip, editor.project.clips);
    clamp_selection(editor.selection.title, editor.project.titles);
    clamp_selection(editor.selection.overlay, editor.project.video_overlays);
    // Boundaries lie between neighbouring clips, so 3 clips have 2. The empty case is separate
    // because size() - 1 would wrap round to a huge unsigned number.
    const std::size_t boundaries =
        editor.project.clips.empty() ? 0 : editor.project.clips.size() - 1;
    // A boundary without an entry in transitions counts as having no effects.
    const auto effects_at = [&](int b) {
        return static_cast<std::size_t>(b) < editor.project.transitions.size()
                   ? editor.project.transitions[static_cast<std::size_t>(b)].size()
                   : std::size_t{0};
    };
    if (boundaries == 0) {
        editor.selection.transition_boundary = -1;
        editor.selection.transition_index = -1;
    } else if (editor.selection.transition_boundary < 0 ||
               static_cast<std::size_t>(editor.selection.transition_boundary) >= boundaries) {
        // The old effect index belonged to another boundary, so it is chosen afresh: the first
        // effect, or -1 if there is none.
        editor.selection.transition_boundary = 0;
        editor.selection.transition_index = effects_at(0) > 0 ? 0 : -1;
    } else if (editor.selection.transition_index < 0 ||
               static_cast<std::size_t>(editor.selection.transition_index) >=
                   effects_at(editor.selection.transition_boundary)) {
        editor.selection.transition_index =
            effects_at(editor.selection.transition_boundary) > 0 ? 0 : -1;
    }
    editor.playhead = std::clamp(editor.playhead, 0.0, duration);

    refresh_project_page();
    refresh_clip_list();
    refresh_transition_list();
    refresh_title_list();
    refresh_audio_clip_list();
    host.request_waveforms();
    refresh_overlay_list();
    refresh_project_audio();
    refresh_export_page();
    // Otherwise page 4 would go on listing graphics an undo took away.
    if (editor.page == kShapesPage)
        refresh_graphic_list();
    update_time_label();
    update_status_text();
    refresh_keyframe_controls();
    host.update_undo_buttons();
    if (QWidget* frame = host.window())
        frame->update();
    if (editor.canvas)
        editor.canvas->update();
    if (editor.timeline)
        editor.timeline->update();
}

} // namespace vemo::gui
