// The seam recorder: operations the commands and keys reach report their names to it, so tests
// can tell where a command went.
#include "montage/ui/window/montage_window.h"

namespace vemo::gui {

void MontageWindow::note_seam(const char* name) const {
    if (seam_recorder)
        seam_recorder(name);
}

} // namespace vemo::gui
