// Places the controls of one side-panel page (all but Shapes and images, which lays itself out)
// inside the page's inner rectangle. Planned left to right and mirrored once by the placer. A
// page whose rows cannot shrink to its panel grows and scrolls. Shows or hides only what the
// layout decides: the Titles form's tabs, the motion path trail button and what the scroll moves
// out of sight; the page switch shows and hides whole pages. User-interface thread only.
#pragma once

#include "montage/ui/layout/move.h"
#include "montage/ui/layout/page_controls.h"

#include <QRect>

namespace vemo::gui {

// The property a control carries while the page's scroll keeps it out of sight (hidden).
inline constexpr const char* kScrolledOutProperty = "vemo-scrolled-out";

// `inner` is the page's inner rectangle planned left to right in client coordinates; the rows
// are shifted up by `scroll`. With `clip`, controls outside the inner rectangle are hidden and
// those partly outside clipped to it. Returns the content's height (from the inner top, not
// scrolled).
int layout_page_controls(const PageControls& window, int page, const QRect& inner, int scroll,
                         const ControlPlacer& placer, bool clip);

// The Shapes and images page: with place false only measures its content height in `area`;
// with place true also moves its controls, shifted up by `scroll`.
int layout_shapes_page(const PageControls& window, const QRect& area, int scroll, bool place);

// The controls of the Titles form's tab `tab` (0 Text, 1 Timing, 2 Animation); -1 ends a list.
const int* title_tab_controls(int tab);

} // namespace vemo::gui
