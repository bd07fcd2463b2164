// Inspectors and helpers that belong to the pages' own modules: until those land each only
// reports its name to the seam recorder.
#include "montage/ui/montage_window.h"

namespace vemo::gui {

void MontageWindow::refresh_transition_inspector() {
    note_seam("refresh_transition_inspector");
}

} // namespace vemo::gui
