// The canvas widget: Qt's back buffer stands for the memory bitmap, so painting goes straight
// into the widget's painter; the grab is taken by the press and anything that takes it away
// (the window deactivated, the focus lost, the canvas hidden) ends the gesture as a lost grab.
#include "montage/ui/canvas/widget.h"

#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/control_ids.h"

#include <QMouseEvent>
#include <QPainter>

namespace vemo::gui {

CanvasWidget::CanvasWidget(CanvasRoom& room, QWidget* parent) : QWidget(parent), room_(room) {
    setObjectName(QString::number(kCanvas));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

bool CanvasWidget::event(QEvent* event) {
    if (!room_.editor.closing) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
        case QEvent::Hide:
            room_.canvas_lost_capture();
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    room_.paint_canvas(painter, size());
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (room_.editor.closing)
        return;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        room_.canvas_left_press(p, event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    if (event->button() == Qt::RightButton && room_.canvas_right_click(p))
        return;
    QWidget::mousePressEvent(event);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    if (room_.editor.closing)
        return;
    const QPoint p = event->position().toPoint();
    room_.canvas_mouse_move(p, event->modifiers().testFlag(Qt::ShiftModifier));
    set_hover_cursor(p);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (room_.editor.closing)
        return;
    if (event->button() == Qt::LeftButton) {
        room_.canvas_left_release();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (room_.editor.closing)
        return;
    if (event->button() == Qt::LeftButton)
        room_.canvas_double_click();
}

void CanvasWidget::set_hover_cursor(QPoint at) {
    const bool gesture = room_.graphic_drag || room_.title_drag || room_.overlay_drag ||
                         room_.clip_rotate || room_.framing_drag || room_.path_stroke_active;
    if (gesture)
        return;
    const int shape = room_.canvas_hover_cursor(at);
    if (shape >= 0)
        setCursor(static_cast<Qt::CursorShape>(shape));
}

} // namespace vemo::gui
