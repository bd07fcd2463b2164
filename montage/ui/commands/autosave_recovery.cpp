// Autosave every 30 s while the project holds unsaved changes, and the one-time offer to restore
// the copy a previous session left behind.
#include "engine/runtime/logger.h"
#include "montage/model/autosave.h"
#include "montage/ui/window/montage_window.h"
#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

namespace vemo::gui {

bool MontageWindow::claim_recovery_folder() {
    if (recovery_dir.empty())
        return false;
    if (recovery_lock.claim(recovery_dir)) {
        recovery_found_at_claim = recovery_exists(recovery_dir);
        return true;
    }
    recovery_dir.clear();
    if (Logger::instance().enabled(LogLevel::info))
        Logger::instance().log(LogLevel::info, "montage",
                               "Autosave is off: another Vemo Media Studio is using the recovery "
                               "folder.");
    return false;
}

void MontageWindow::autosave() {
    if (!modified || recovery_dir.empty() || recovery_kept || project == autosaved)
        return;
    // The previous session's copy stays as it was until the user has been asked about it.
    if (recovery_found_at_claim && !recovery_offered)
        return;
    std::string error;
    if (write_autosave(project, project.document_path, recovery_dir, error)) {
        autosave_error_reported = false;
        autosaved = project;
        return;
    }
    if (!autosave_error_reported) {
        append_log(QStringLiteral("Autosave failed: ") + from_utf8(error));
        autosave_error_reported = true;
    }
}

void MontageWindow::offer_recovery() {
    if (!recovery_check_due || recovery_offered)
        return;
    recovery_check_due = false;
    recovery_offered = true;
    // What this editor wrote itself is not "from the previous session", and No would delete it.
    if (suppress_recovery_offer || recovery_kept || recovery_dir.empty() ||
        !recovery_found_at_claim || !recovery_exists(recovery_dir))
        return;
    RecoveryData data;
    std::string error;
    if (!load_recovery(data, recovery_dir, error)) {
        append_log(QStringLiteral("Recovery data could not be read: ") + from_utf8(error));
        reset_recovery_state();
        return;
    }
    QString text = ui_text(454);
    // The name is isolated so that a Latin name reads in its own order in an Arabic question.
    if (!data.original_path.empty())
        text += QStringLiteral("\n\n") +
                isolated(QString::fromStdU16String(data.original_path.filename().u16string()));
    if (!asker ||
        !asker(window(), Question{ui_text(131), text, {}, {}, Question::Icon::question})) {
        reset_recovery_state();
        return;
    }
    project = std::move(data.project);
    project.document_path = data.original_path;
    export_output_confirmed.clear();
    timeline_extent = 0;
    undo_stack.clear();
    redo_stack.clear();
    update_undo_buttons();
    baseline = project;
    saved = MontageProject();
    modified = true;
    sel_clip = project.clips.empty() ? -1 : 0;
    sel_transition_boundary = project.transitions.empty() ? -1 : 0;
    sel_transition_index =
        !project.transitions.empty() && !project.transitions.front().empty() ? 0 : -1;
    sel_title = project.titles.empty() ? -1 : 0;
    sel_key_kind = 0;
    sel_key_item = -1;
    playhead = 0;
    canvas_picture.time = -1;
    playing = false;
    canvas_picture.message.clear();
    autosaved = project;
    refresh_after_change();
    update_window_title();
    request_preview_frame();
    append_log(QStringLiteral("Recovered unsaved project changes"));
}

} // namespace vemo::gui
