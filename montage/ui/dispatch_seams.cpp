// The operations the commands and keys reach whose own modules have not landed: each only
// reports its name to the seam recorder, so nothing claims a success it did not have.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

void MontageWindow::note_seam(const char* name) const {
    if (seam_recorder)
        seam_recorder(name);
}

void MontageWindow::refresh_export_page() {
    note_seam("refresh_export_page");
}

void MontageWindow::refresh_project_page() {
    note_seam("refresh_project_page");
}

void MontageWindow::refresh_clip_inspector() {
    note_seam("refresh_clip_inspector");
}

void MontageWindow::apply_project_fields() {
    note_seam("apply_project_fields");
}

void MontageWindow::apply_clip_fields() {
    note_seam("apply_clip_fields");
}

void MontageWindow::remove_selected_clips() {
    note_seam("remove_selected_clips");
}

void MontageWindow::edit_clip_live_effects() {
    note_seam("edit_clip_live_effects");
}

void MontageWindow::add_transition() {
    note_seam("add_transition");
}

void MontageWindow::remove_selected_transition() {
    note_seam("remove_selected_transition");
}

} // namespace vemo::gui
