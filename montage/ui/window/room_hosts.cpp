// What the window hands its rooms: references to its own members. They are bound while the
// window is being built (a reference to a member may be taken before the member is made) and
// read only once it has been.
#include "montage/ui/window/montage_window.h"

namespace vemo::gui {

CanvasEditorState MontageWindow::canvas_editor_state(MontageWindow& window) {
    return {window.project,    window.playhead,  window.playing,     window.gesture_active,
            window.sel_clip,   window.sel_title, window.sel_graphic, window.sel_overlay,
            window.page,       window.dpi,       window.closing,     window.title_path_busy,
            window.canvas,     window.timeline,  window.canvas_rect, window.meter,
            window.font_normal};
}

PanelsEditorState MontageWindow::panels_editor_state(MontageWindow& window) {
    return {window.project,
            window.playhead,
            window.playing,
            window.gesture_active,
            window.page,
            window.dpi,
            window.closing,
            window.sel_clip,
            window.sel_title,
            window.sel_audio,
            window.sel_overlay,
            window.sel_graphic,
            window.sel_transition_boundary,
            window.sel_transition_index,
            window.sel_key_kind,
            window.sel_key_item,
            window.sel_key_time,
            window.multi_clips,
            window.multi_titles,
            window.multi_transitions,
            window.transition_rows,
            window.timeline_extent,
            window.child_controls,
            window.canvas,
            window.timeline,
            window.clip_list,
            window.audio_list,
            window.overlay_list,
            window.graphic_list,
            window.transition_list,
            window.title_list,
            window.clip_info_label,
            window.status_label,
            window.time_label,
            window.side_scroll_bar,
            window.side_scroll_pos,
            window.form_scroll_pos,
            window.title_tab,
            window.graphic_tab,
            window.status_text_id,
            window.status_is_warning,
            window.lists_refilling,
            window.filters_button,
            window.filter_checks,
            window.filters_panel,
            window.filter_search,
            window.filter_options,
            window.filters_open,
            window.grade_on_clip,
            window.canvas_picture,
            window.image_cache,
            window.path_drawing,
            window.writing_cursor_runner,
            window.title_path_busy,
            window.path_detail_level,
            window.file_picker,
            window.dialog_memory,
            window.font_normal,

            window.mailbox};
}

void MontageWindow::notify_list_selection(int id) {
    on_command(id, kSelChange);
}

void MontageWindow::show_message_box(const QString& caption, const QString& text, bool error) {
    teller(window(), caption, text, error);
}

} // namespace vemo::gui
