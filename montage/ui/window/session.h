// What a language change carries from one montage editor to the one built in its place: the
// document with its undo history and unsaved state, what was selected, where the user was, and
// the recovery folder's state. The folder's claim itself is not carried: the old editor releases
// it and the new one claims it again. Plain data.
#pragma once

#include "montage/model/file_identity.h"
#include "montage/model/montage_project.h"
#include "montage/ui/controls/editor_selection.h"

#include <QRect>

#include <filesystem>
#include <vector>

namespace vemo::gui {

struct EditorSession {
    MontageProject project, baseline, saved, autosaved;
    std::vector<MontageProject> undo_stack, redo_stack;
    bool modified = false;
    std::filesystem::path export_output_confirmed;

    // Recovery: whether the previous session's copy was offered (or is kept for the next start),
    // so the new editor neither offers its predecessor's own autosave nor writes over that copy.
    bool recovery_found_at_claim = false, recovery_offered = false, recovery_kept = false;
    std::filesystem::path session_recovery_dir;
    FileIdentity document_identity;
    bool suppress_recovery_offer = false, autosave_error_reported = false;

    int page = 0, title_tab = 0, graphic_tab = 0;
    EditorSelection selection;

    double playhead = 0, timeline_zoom = 1.0, timeline_scroll = 0;
    bool range_active = false;
    double range_start = 0, range_end = 0;
    bool range_clip_valid = false;
    MontageProject range_clip;
    double range_clip_length = 0;

    // The frame's place on the desktop; empty: the new editor's first placement.
    QRect geometry;
    bool maximized = false;
};

} // namespace vemo::gui
