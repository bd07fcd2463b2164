// The timeline view's gesture state: a left-button drag (its mode and what the dragged item
// held when it started), the middle-button pan and the overview strip's drag. Plain data;
// user-interface thread only.
#pragma once

namespace vemo::gui {

struct TimelineDragState {
    bool dragging = false;
    int mode = 0;
    int start_x = 0;
    double start_span = 0;
    double clip_start = 0;
    double clip_end = 0;
    double clip_out = 0;
    double title_start = 0;
    double title_end = 0;
    double transition_duration = 0;
    double audio_start = 0;
    double audio_in = 0;
    double audio_out = 0;
    double overlay_start = 0;
    double overlay_in = 0;
    double overlay_out = 0;
    double graphic_start = 0;
    double graphic_end = 0;
    // The boundary a dragged transition would land on (painted as the drop target), else -1.
    int transition_drop_boundary = -1;
    bool pan_active = false;
    bool pan_moved = false;
    int pan_start_x = 0;
    double pan_start_scroll = 0;
    bool overview_dragging = false;
    double overview_grab_offset = 0;
};

} // namespace vemo::gui
