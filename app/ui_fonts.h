// The fonts of the desktop program's windows: the design's "Segoe UI" and "Consolas" resolved once
// to installed families through fontconfig, sized in pixels (9 pt is 12 px at the 96-DPI design).
// Safe from any thread; the families are resolved once on first use.
#pragma once

#include <QFont>

namespace vemo::gui {

// The interface family at `pixels` pixels and the given CSS-like weight (400 regular, 600
// semibold, 700 bold). When "Segoe UI" has no stand-in, Qt's default family is used.
QFont interface_font(int pixels, int weight = 400);
// The fixed-pitch family for logs.
QFont monospace_font(int pixels);

} // namespace vemo::gui
