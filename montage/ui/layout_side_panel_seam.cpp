// Until the Shapes and images page lays itself out, it places nothing and measures what a test
// gives it, so the scroll bar rules can run.
#include "montage/ui/montage_window.h"

#include <algorithm>

namespace vemo::gui {

int MontageWindow::layout_side_panel(const QRect&, int, bool) {
    return std::max(0, side_panel_height_seam);
}

} // namespace vemo::gui
