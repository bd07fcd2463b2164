// The editor layout's building blocks: moving one control, mirroring a placement planned left to
// right into the frame once for right-to-left reading, and where the floating Filters panel
// stands beside its button. User-interface thread only (layout_filters_panel_rect is pure).
#pragma once

#include <QRect>

class QWidget;

namespace vemo::gui {

// Moves `control` to x, y with at least 1 x 1 pixels and repaints it. A combo box first gets
// min(item count, 8) visible drop-down rows (never fewer than its maker asked for above the
// toolkit's default). Nothing for null.
void move_control(QWidget* control, int x, int y, int width, int height);

// Turns rectangles planned left to right in the client area (x from 0) into frame coordinates:
// shifted by the client area's left edge, and mirrored inside it when `rtl`.
struct ControlPlacer {
    int client_left = 0;
    int client_width = 0;
    bool rtl = false;

    QRect to_frame(const QRect& planned) const;
    void place(QWidget* control, const QRect& planned) const;
};

// The floating Filters panel's rectangle (screen coordinates) for the Filters button's screen
// rectangle `button` and the monitor's work area: max(300 DIP, button width) wide but no wider
// than the work area, `content_height` capped at 320 DIP high, 2 DIP under the button (above it
// when the work area has no room below), aligned with the button's leading edge, and kept inside
// the work area.
QRect layout_filters_panel_rect(const QRect& button, const QRect& work_area, int content_height,
                                int dpi, bool rtl);

} // namespace vemo::gui
