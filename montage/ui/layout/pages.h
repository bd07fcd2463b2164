// Places the controls of one side-panel page (all but Shapes and images, which lays itself out
// with scrolling) inside the page's inner rectangle. Planned left to right and mirrored once by
// the placer. Shows or hides only what the layout decides: the Titles form's tabs and the motion
// path trail button; the page switch shows and hides whole pages. User-interface thread only.
#pragma once

#include "montage/ui/layout/move.h"

#include <QRect>

namespace vemo::gui {

class MontageWindow;

// `inner` is the page's inner rectangle planned left to right in client coordinates.
void layout_page_controls(MontageWindow& window, int page, const QRect& inner,
                          const ControlPlacer& placer);

// Places the floating Filters panel under the Filters button 507 (above it near the bottom of
// the work area), inside the monitor's work area (work_area_override when set). Nothing without
// the button or the panel.
void place_filters_panel(MontageWindow& window);

// The controls of the Titles form's tab `tab` (0 Text, 1 Timing, 2 Animation); -1 ends a list.
const int* title_tab_controls(int tab);

} // namespace vemo::gui
