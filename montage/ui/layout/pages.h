// Places the controls of one side-panel page (all but Shapes and images, which lays itself out
// with scrolling) inside the page's inner rectangle. Planned left to right and mirrored once by
// the placer. Shows or hides only what the layout decides: the Titles form's tabs and the motion
// path trail button; the page switch shows and hides whole pages. User-interface thread only.
#pragma once

#include "montage/ui/layout/move.h"
#include "montage/ui/layout/page_controls.h"

#include <QRect>

namespace vemo::gui {

// `inner` is the page's inner rectangle planned left to right in client coordinates.
void layout_page_controls(const PageControls& window, int page, const QRect& inner,
                          const ControlPlacer& placer);

// The Shapes and images page: with place false only measures its content height in `area`;
// with place true also moves its controls, shifted up by `scroll`.
int layout_shapes_page(const PageControls& window, const QRect& area, int scroll, bool place);

// The controls of the Titles form's tab `tab` (0 Text, 1 Timing, 2 Animation); -1 ends a list.
const int* title_tab_controls(int tab);

} // namespace vemo::gui
