// Autosave every 30 s while the project holds unsaved changes, and the one-time offer to restore
// the copy a previous session left behind.
#include "engine/runtime/logger.h"
#include "montage/model/autosave.h"
#include "montage/model/keyframes.h"
#include "montage/ui/window/montage_window.h"
#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <chrono>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

// This session's own folder inside the recovery folder, while another session's copy is kept.
constexpr std::string_view kSessionFolderPrefix = "session-";
// What a recovery copy that cannot be read is kept as when the user does not remove it.
constexpr std::string_view kDamagedCopyPrefix = "autosave-damaged-";
constexpr int kSetAsideAttempts = 100;

std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A copy written by a session that had to keep another's is moved into the folder's own slot
// once that slot is free, so that this start offers it.
void promote_session_copy(const fs::path& folder) {
    if (recovery_exists(folder))
        return;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const fs::path sub = entry.path();
        if (!entry.is_directory(ec) || !sub.filename().string().starts_with(kSessionFolderPrefix))
            continue;
        if (recovery_exists(sub)) {
            std::string error;
            if (replace_file(sub / "autosave.vemo", folder / "autosave.vemo", error) &&
                !replace_file(sub / "autosave.meta", folder / "autosave.meta", error))
                fs::remove(folder / "autosave.meta", ec);
            clear_recovery(sub);
            fs::remove(sub, ec);
            return;
        }
        fs::remove(sub, ec); // only when empty
    }
}

// Moves an unreadable recovery copy out of the way under a name no start looks at; the path it
// got, or empty when it could not be moved.
fs::path set_aside_damaged_copy(const fs::path& folder) {
    const std::string stem = std::string(kDamagedCopyPrefix) + std::to_string(seconds_now());
    for (int n = 0; n < kSetAsideAttempts; ++n) {
        const fs::path kept =
            folder / (stem + (n == 0 ? std::string() : "-" + std::to_string(n)) + ".vemo");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(kept, ec)))
            continue;
        fs::rename(folder / "autosave.vemo", kept, ec);
        return ec ? fs::path() : kept;
    }
    return {};
}

} // namespace

bool MontageWindow::claim_recovery_folder() {
    if (recovery_dir.empty())
        return false;
    if (recovery_lock.claim(recovery_dir)) {
        autosave_blocked = false;
        promote_session_copy(recovery_dir);
        recovery_found_at_claim = recovery_exists(recovery_dir);
        return true;
    }
    recovery_dir.clear();
    autosave_blocked = true;
    update_window_title();
    if (Logger::instance().enabled(LogLevel::info))
        Logger::instance().log(LogLevel::info, "montage",
                               "Autosave is off: another Vemo Media Studio is using the recovery "
                               "folder.");
    return false;
}

fs::path MontageWindow::autosave_folder() {
    if (!recovery_kept)
        return recovery_dir;
    if (session_recovery_dir.empty())
        session_recovery_dir =
            recovery_dir / (std::string(kSessionFolderPrefix) + std::to_string(::getpid()) + "-" +
                            std::to_string(seconds_now()));
    return session_recovery_dir;
}

void MontageWindow::autosave() {
    if (!modified || recovery_dir.empty() || project == autosaved)
        return;
    // The previous session's copy stays as it was until the user has been asked about it.
    if (!recovery_kept && recovery_found_at_claim && !recovery_offered)
        return;
    std::string error;
    if (write_autosave(project, project.document_path, autosave_folder(), error)) {
        autosave_error_reported = false;
        autosaved = project;
        return;
    }
    if (!autosave_error_reported) {
        append_log(QStringLiteral("Autosave failed: ") + from_utf8(error));
        autosave_error_reported = true;
    }
}

void MontageWindow::reset_recovery_state() {
    if (!recovery_dir.empty() && !recovery_kept)
        clear_recovery(recovery_dir);
    if (!session_recovery_dir.empty()) {
        clear_recovery(session_recovery_dir);
        std::error_code ignored;
        fs::remove(session_recovery_dir, ignored);
    }
    autosaved = MontageProject();
    autosave_error_reported = false;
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
        // Offered for removal once; kept, it is set aside so that no later start reads it again.
        const Question remove{ui_text(TextId::vemo_montage_studio),
                              QStringLiteral("The unsaved changes of the previous session cannot "
                                             "be recovered: ") +
                                  from_utf8(error) + QStringLiteral(".\n\nRemove them?"),
                              {},
                              {},
                              Question::Icon::warning};
        if (!asker || !asker(window(), remove)) {
            const fs::path kept = set_aside_damaged_copy(recovery_dir);
            if (!kept.empty())
                append_log(QStringLiteral("The damaged recovery copy is kept as ") +
                           QString::fromStdU16String(kept.u16string()));
        }
        reset_recovery_state();
        return;
    }
    QString text = ui_text(TextId::recover_unsaved_changes);
    // The name is isolated so that a Latin name reads in its own order in an Arabic question.
    if (!data.original_path.empty())
        text += QStringLiteral("\n\n") +
                isolated(QString::fromStdU16String(data.original_path.filename().u16string()));
    if (!asker ||
        !asker(window(),
               Question{
                   ui_text(TextId::vemo_montage_studio), text, {}, {}, Question::Icon::question})) {
        reset_recovery_state();
        return;
    }
    project = std::move(data.project);
    project.document_path = data.original_path;
    // What the file held when the copy was made is not known: a later Save does not compare.
    document_identity = FileIdentity();
    export_output_confirmed.clear();
    timeline_extent = 0;
    undo_stack.clear();
    redo_stack.clear();
    update_undo_buttons();
    baseline = project;
    saved = MontageProject();
    modified = true;
    selection.select_first_items(project);
    playhead = 0;
    canvas_picture.time = -1;
    playing = false;
    canvas_picture.message.clear();
    autosaved = project;
    panels_room.refresh_after_change();
    update_window_title();
    request_preview_frame();
    append_log(QStringLiteral("Recovered unsaved project changes"));
}

} // namespace vemo::gui
