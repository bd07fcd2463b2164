// Places the controls of one side-panel page (all but Shapes and images, which lays itself out)
// inside the page's inner rectangle. Planned left to right and mirrored once by the placer. A
// page whose rows cannot shrink to its panel grows and scrolls. Shows or hides only what the
// layout decides: the Titles form's tabs, the motion path trail button and what the scroll moves
// out of sight; the page switch shows and hides whole pages. User-interface thread only.
#pragma once

#include "montage/ui/layout/move.h"

#include <QRect>

namespace vemo::gui {

class MontageWindow;

// `inner` is the page's inner rectangle planned left to right in client coordinates; the rows
// are shifted up by `scroll`. With `clip`, controls outside the inner rectangle are hidden and
// those partly outside clipped to it. Returns the content's height (from the inner top, not
// scrolled).
// The property a control carries while the page's scroll keeps it out of sight (hidden).
inline constexpr const char* kScrolledOutProperty = "vemo-scrolled-out";

int layout_page_controls(MontageWindow& window, int page, const QRect& inner, int scroll,
                         const ControlPlacer& placer, bool clip);

// The current page's scroll position and its limit: the Shapes and images page keeps its own
// (it survives page changes), the other pages share one that a page change resets.
int& page_scroll_position(MontageWindow& window);
int page_scroll_limit(const MontageWindow& window);

// Places the floating Filters panel under the Filters button 507 (above it near the bottom of
// the work area), inside the monitor's work area (work_area_override when set). Nothing without
// the button or the panel.
void place_filters_panel(MontageWindow& window);

// The controls of the Titles form's tab `tab` (0 Text, 1 Timing, 2 Animation); -1 ends a list.
const int* title_tab_controls(int tab);

} // namespace vemo::gui
