// The timeline view's widget: the painter draws every pixel, so the widget is opaque and paints
// straight from the window's state; input goes to the timeline's input handler first.
#include "montage/ui/timeline/widget.h"

#include "montage/ui/controls/control_ids.h"
#include "montage/ui/timeline/input.h"
#include "montage/ui/timeline/paint.h"
#include "montage/ui/timeline/room.h"

#include <QPaintEvent>
#include <QPainter>

namespace vemo::gui {

TimelineWidget::TimelineWidget(TimelineRoom& window, QWidget* parent)
    : QWidget(parent), window_(window) {
    setObjectName(QString::number(kTimeline));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

bool TimelineWidget::event(QEvent* event) {
    if (timeline_input_event(window_, *this, event))
        return true;
    return QWidget::event(event);
}

void TimelineWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paint_timeline(window_, painter, size(), event->region());
}

} // namespace vemo::gui
