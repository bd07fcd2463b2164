// The window's side of the rooms' host surfaces: the editor state handed to the timeline and
// captions rooms and the host operations that are the window's own (its DPI, the status line,
// the cancel question).
#include "engine/runtime/logger.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QLabel>

namespace vemo::gui {

// Binds references only: the window's members are not yet made when its rooms are.
TimelineEditorState MontageWindow::timeline_editor_state(MontageWindow& w) {
    return {
        .project = w.project,
        .modified = w.modified,
        .gesture_active = w.gesture_active,
        .sel_clip = w.sel_clip,
        .sel_title = w.sel_title,
        .sel_audio = w.sel_audio,
        .sel_overlay = w.sel_overlay,
        .sel_graphic = w.sel_graphic,
        .sel_transition_boundary = w.sel_transition_boundary,
        .sel_transition_index = w.sel_transition_index,
        .sel_key_kind = w.sel_key_kind,
        .sel_key_item = w.sel_key_item,
        .sel_key_time = w.sel_key_time,
        .grade_on_clip = w.grade_on_clip,
        .multi_clips = w.multi_clips,
        .multi_titles = w.multi_titles,
        .multi_transitions = w.multi_transitions,
        .multi_audio = w.multi_audio,
        .multi_overlays = w.multi_overlays,
        .multi_graphics = w.multi_graphics,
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
        .sel_title = w.sel_title,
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

} // namespace vemo::gui
