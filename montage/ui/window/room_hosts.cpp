// The window's side of the rooms' host surfaces: the editor state handed to the timeline,
// captions, canvas and panels rooms, and the host operations that are the window's own (its DPI,
// the status line, the cancel question). The states are references to the window's own members,
// bound while the window is being built (a reference to a member may be taken before the member
// is made) and read only once it has been.
#include "engine/runtime/logger.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QLabel>

namespace vemo::gui {

TimelineEditorState MontageWindow::timeline_editor_state(MontageWindow& w) {
    return {
        .project = w.project,
        .modified = w.modified,
        .gesture_active = w.gesture_active,
        .selection = w.selection,
        .grade_on_clip = w.grade_on_clip,
        .transition_rows = w.transition_rows,
        .playhead = w.playhead,
        .playing = w.playing,
        .page = w.page,
        .dpi = w.dpi,
        .closing = w.closing,
        .timeline_extent = w.timeline_extent,
        .preview_time = w.canvas_picture.time,
        .status_text_id = w.status_text_id,
        .timeline = w.timeline,
        .canvas = w.canvas,
        .timeline_rect = w.timeline_rect,
        .font_normal = w.font_normal,
        .font_mono = w.font_mono,
        .font_small = w.font_small,
        .meter = w.meter,
        .waveform_cache = w.waveform_cache,
        .thumbnail_cache = w.thumbnail_cache,
        .thumbnail_stamp = w.thumbnail_stamp,
        .thumbnail_failed = w.thumbnail_failed,
        .thumbnail = w.thumbnail,
    };
}

CaptionsEditorState MontageWindow::captions_editor_state(MontageWindow& w) {
    return {
        .project = w.project,
        .selection = w.selection,
        .dpi = w.dpi,
        .font_normal = w.font_normal,
        .font_semibold = w.font_semibold,
        .mailbox = w.mailbox,
        .busy_overlay = w.busy.overlay,
        .busy_cancel = w.busy.cancel,
        .file_picker = w.file_picker,
    };
}

int MontageWindow::dip(int n) const {
    return dip_at(n, dpi);
}

void MontageWindow::set_status(int text_id, bool is_warning) {
    status_text_id = text_id;
    status_is_warning = is_warning;
    ++status_changes;
    if (status_label) {
        status_label->setText(ui_text(text_id));
        apply_status_colour(*status_label, is_warning);
    }
    log_info("montage", "ui: {}", ui_text_utf8(text_id));
}

bool MontageWindow::confirm_cancel(QWidget* over, const QString& caption) {
    return confirm_cancel_operation(over, caption, asker);
}

CanvasEditorState MontageWindow::canvas_editor_state(MontageWindow& window) {
    return {window.project,         window.playhead,   window.playing,  window.gesture_active,
            window.selection,       window.page,       window.dpi,      window.closing,
            window.title_path_busy, window.canvas,     window.timeline, window.canvas_rect,
            window.meter,           window.font_normal};
}

PanelsEditorState MontageWindow::panels_editor_state(MontageWindow& window) {
    return {window.project,
            window.playhead,
            window.playing,
            window.gesture_active,
            window.page,
            window.dpi,
            window.closing,
            window.selection,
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
