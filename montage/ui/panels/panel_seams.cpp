// Inspectors and helpers that belong to the pages' own modules: until those land each only
// reports its name to the seam recorder.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

void MontageWindow::refresh_audio_clip_inspector() {
    note_seam("refresh_audio_clip_inspector");
}

void MontageWindow::refresh_overlay_inspector() {
    note_seam("refresh_overlay_inspector");
}

void MontageWindow::refresh_transition_inspector() {
    note_seam("refresh_transition_inspector");
}

void MontageWindow::refresh_grade_controls() {
    note_seam("refresh_grade_controls");
}

} // namespace vemo::gui
