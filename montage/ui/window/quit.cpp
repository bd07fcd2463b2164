// The editor when the program around it ends or rebuilds its windows: the questions asked first,
// the recovery copy written on a quit signal, and the document carried into the editor built in
// another language.
#include "montage/ui/window/progress_window.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

namespace vemo::gui {

bool MontageWindow::ask_stop_running_work() {
    if (captions_room.caption.running && !captions_room.caption.cancelling) {
        QWidget* over =
            busy.overlay && busy.overlay->isVisible() ? busy.overlay.data() : frame_.data();
        return confirm_cancel_operation(over, ui_text(TextId::speech_to_text), asker);
    }
    if (export_job.running && !export_job.cancel.is_cancelled())
        return confirm_cancel_operation(frame_.data(), ui_text(TextId::start_export), asker);
    return true;
}

bool MontageWindow::may_quit() {
    if (!is_open())
        return true;
    // What was typed in the focused edit counts before the question about unsaved changes.
    apply_focused_edit();
    if (modal_renders > 0) {
        // A render pumps events under its popup: it is cancelled first, and the user ends the
        // program again once it has unwound.
        if (active_progress)
            active_progress->cancel();
        return false;
    }
    if (!ask_stop_running_work())
        return false;
    return !modified || ask_discard_changes();
}

void MontageWindow::end_for_quit() {
    if (export_job.running)
        export_job.cancel.cancel();
    reset_recovery_state();
}

bool MontageWindow::may_rebuild() {
    if (!is_open())
        return true;
    if (modal_renders > 0)
        return false;
    if (!ask_stop_running_work())
        return false;
    // The destructor stops and joins what still runs.
    if (export_job.running)
        export_job.cancel.cancel();
    return true;
}

void MontageWindow::save_recovery_for_exit() {
    if (!is_open())
        return;
    apply_focused_edit();
    autosave();
}

namespace {

// Every carried member of the editor beside its field in the record, so that taking and putting
// back walk one list and cannot drift apart.
template <typename Visit> void for_each_carried(MontageWindow& w, EditorSession& s, Visit&& visit) {
    visit(w.project, s.project);
    visit(w.baseline, s.baseline);
    visit(w.saved, s.saved);
    visit(w.autosaved, s.autosaved);
    visit(w.undo_stack, s.undo_stack);
    visit(w.redo_stack, s.redo_stack);
    visit(w.modified, s.modified);
    visit(w.export_output_confirmed, s.export_output_confirmed);
    // The copy in the recovery folder is the carried document's own (or the previous session's,
    // still to be offered): the claim the new editor makes cannot tell which.
    visit(w.recovery_found_at_claim, s.recovery_found_at_claim);
    visit(w.recovery_offered, s.recovery_offered);
    visit(w.recovery_kept, s.recovery_kept);
    visit(w.session_recovery_dir, s.session_recovery_dir);
    visit(w.document_identity, s.document_identity);
    visit(w.suppress_recovery_offer, s.suppress_recovery_offer);
    visit(w.autosave_error_reported, s.autosave_error_reported);
    visit(w.page, s.page);
    visit(w.panels_room.title_tab, s.title_tab);
    visit(w.panels_room.graphic_tab, s.graphic_tab);
    visit(w.selection, s.selection);
    visit(w.playhead, s.playhead);
    visit(w.timeline_room.timeline_zoom, s.timeline_zoom);
    visit(w.timeline_room.timeline_scroll, s.timeline_scroll);
    visit(w.timeline_room.range.active, s.range_active);
    visit(w.timeline_room.range.start, s.range_start);
    visit(w.timeline_room.range.end, s.range_end);
    visit(w.timeline_room.range.clip_valid, s.range_clip_valid);
    visit(w.timeline_room.range.clip, s.range_clip);
    visit(w.timeline_room.range.clip_length, s.range_clip_length);
}

} // namespace

EditorSession MontageWindow::take_session() {
    apply_focused_edit();
    commit_gesture();
    EditorSession s;
    for_each_carried(*this, s, [](auto& mine, auto& carried) { carried = mine; });
    if (frame_) {
        s.maximized = frame_->isMaximized();
        s.geometry = s.maximized ? frame_->normalGeometry() : frame_->geometry();
    }
    return s;
}

void MontageWindow::restore_session(EditorSession s) {
    if (!is_open())
        return;
    for_each_carried(*this, s, [](auto& mine, auto& carried) { mine = std::move(carried); });
    if (!s.geometry.isEmpty())
        frame_->setGeometry(s.geometry);
    if (s.maximized)
        frame_->showMaximized();
    // The pages show what the fields now hold; the tabs and the page are set through their
    // switches so that their controls follow.
    timeline_extent = 0;
    canvas_picture.time = -1.0;
    panels_room.refresh_after_change();
    timeline_room.clamp_timeline_view();
    panels_room.set_title_tab(panels_room.title_tab);
    panels_room.set_graphic_tab(panels_room.graphic_tab);
    panels_room.show_page(page);
    update_window_title();
    update_undo_buttons();
    request_preview_frame();
}

} // namespace vemo::gui
