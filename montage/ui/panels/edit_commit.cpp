// After larger changes (undo, redo, loading, adding or removing items, keyframe commands) the
// whole side panel is brought back in line with the project.
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"

#include <algorithm>

namespace vemo::gui {
namespace {

template <typename Items> void clamp_selection(int& selected, const Items& items) {
    if (items.empty())
        selected = -1;
    else if (selected < 0 || static_cast<std::size_t>(selected) >= items.size())
        selected = 0;
}

} // namespace

void MontageWindow::refresh_after_change() {
    normalise_project(project);
    const double duration = std::max(project_duration(project), 0.0);
    timeline_extent = std::max(timeline_extent, duration);

    clamp_selection(sel_clip, project.clips);
    clamp_selection(sel_title, project.titles);
    clamp_selection(sel_overlay, project.video_overlays);
    const std::size_t boundaries = project.clips.empty() ? 0 : project.clips.size() - 1;
    const auto effects_at = [&](int b) {
        return static_cast<std::size_t>(b) < project.transitions.size()
                   ? project.transitions[static_cast<std::size_t>(b)].size()
                   : std::size_t{0};
    };
    if (boundaries == 0) {
        sel_transition_boundary = -1;
        sel_transition_index = -1;
    } else if (sel_transition_boundary < 0 ||
               static_cast<std::size_t>(sel_transition_boundary) >= boundaries) {
        sel_transition_boundary = 0;
        sel_transition_index = effects_at(0) > 0 ? 0 : -1;
    } else if (sel_transition_index < 0 || static_cast<std::size_t>(sel_transition_index) >=
                                               effects_at(sel_transition_boundary)) {
        sel_transition_index = effects_at(sel_transition_boundary) > 0 ? 0 : -1;
    }
    playhead = std::clamp(playhead, 0.0, duration);

    refresh_project_page();
    refresh_clip_list();
    refresh_transition_list();
    refresh_title_list();
    refresh_audio_clip_list();
    request_waveforms();
    refresh_overlay_list();
    refresh_project_audio();
    refresh_export_page();
    // Otherwise page 4 would go on listing graphics an undo took away.
    if (page == kShapesPage)
        refresh_graphic_list();
    update_time_label();
    update_status_text();
    refresh_keyframe_controls();
    update_undo_buttons();
    if (QWidget* frame = window())
        frame->update();
    if (canvas)
        canvas->update();
    if (timeline)
        timeline->update();
}

} // namespace vemo::gui
