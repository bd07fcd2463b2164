// Inspectors and helpers that belong to the pages' own modules: until those land each only
// reports its name to the seam recorder.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

void MontageWindow::refresh_title_inspector() {
    note_seam("refresh_title_inspector");
}

void MontageWindow::refresh_graphic_inspector() {
    note_seam("refresh_graphic_inspector");
}

void MontageWindow::refresh_audio_clip_inspector() {
    note_seam("refresh_audio_clip_inspector");
}

void MontageWindow::refresh_overlay_inspector() {
    note_seam("refresh_overlay_inspector");
}

void MontageWindow::refresh_grade_controls() {
    note_seam("refresh_grade_controls");
}

} // namespace vemo::gui
