/*
 * Applies planned rectangles to widgets and finds the place of the floating Filters panel.
 * ControlPlacer turns a plan into frame coordinates and passes it to move_control, which sizes
 * combo drop-downs before setting the geometry.
 */
#include "montage/ui/layout/move.h"

#include "shell/draw.h"

#include <QComboBox>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace vemo::gui {

namespace {

// Qt's own default of visible drop-down rows: a maker that chose more (the template list) keeps
// its choice.
constexpr int kToolkitDefaultRows = 10;
constexpr const char* kMadeRows = "vemo-made-rows";

} // namespace

void move_control(QWidget* control, int x, int y, int width, int height) {
    if (!control)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Remembered on the first move only, because setMaxVisibleItems below overwrites the
        // value; read again later, the layout's own number would pass for the maker's.
        if (!combo->property(kMadeRows).isValid())
            combo->setProperty(kMadeRows, combo->maxVisibleItems());
        const int made = combo->property(kMadeRows).toInt();
        int rows = std::min(combo->count(), 8);
        if (made > kToolkitDefaultRows)
            rows = std::max(rows, made);
        // An empty combo still gets one row. With 12 items the result is 8, or 20 if its maker had
        // asked for 20.
        combo->setMaxVisibleItems(std::max(rows, 1));
    }
    control->setGeometry(x, y, std::max(width, 1), std::max(height, 1));
    control->update();
}

QRect ControlPlacer::to_frame(const QRect& planned) const {
    if (!rtl)
        return planned.translated(client_left, 0);
    // With the client area at 236, 500 wide, a plan at x 10, 100 wide, lands at 626, 10 short of
    // the right edge.
    return QRect(client_left + client_width - planned.x() - planned.width(), planned.y(),
                 planned.width(), planned.height());
}

void ControlPlacer::place(QWidget* control, const QRect& planned) const {
    const QRect r = to_frame(planned);
    move_control(control, r.x(), r.y(), r.width(), r.height());
}

QRect layout_filters_panel_rect(const QRect& button, const QRect& work_area, int content_height,
                                int dpi, bool rtl) {
    const auto d = [dpi](int n) { return scale_dip(n, dpi); };
    const int width = std::min(std::max(d(300), button.width()), std::max(work_area.width(), 1));
    const int height = std::clamp(content_height, 1, d(320));
    int x = rtl ? button.x() + button.width() - width : button.x();
    int y = button.y() + button.height() + d(2);
    if (y + height > work_area.y() + work_area.height())
        y = button.y() - d(2) - height;
    // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the clamp's
    // bounds in order when the panel is larger than the work area; the left or top edge then wins.
    x = std::clamp(x, work_area.x(), std::max(work_area.x(), work_area.right() + 1 - width));
    y = std::clamp(y, work_area.y(), std::max(work_area.y(), work_area.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

} // namespace vemo::gui
