// Turns the timeline view's Qt events into the editor's timeline gestures. The press takes the
// grab; anything that takes it away (the window deactivated, the view losing the focus or
// hidden, a popup or a modal dialog opening) ends the gesture as a lost grab.
#include "montage/ui/timeline/input.h"

#include "montage/ui/timeline/room.h"
#include "montage/ui/timeline/widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vemo::gui {
namespace {

QPoint client_point(const QMouseEvent* e) {
    return e->position().toPoint();
}

bool handle(TimelineRoom& w, TimelineWidget& widget, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = client_point(e);
        if (e->button() == Qt::LeftButton) {
            const Qt::KeyboardModifiers mods = e->modifiers();
            w.timeline_left_press(p.x(), p.y(), mods.testFlag(Qt::ShiftModifier),
                                  mods.testFlag(Qt::ControlModifier));
            return true;
        }
        if (e->button() == Qt::MiddleButton) {
            w.timeline_middle_press(p.x());
            return true;
        }
        // The right press itself does nothing: the menu comes with the release.
        return e->button() == Qt::RightButton;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = client_point(e);
        if (e->button() == Qt::LeftButton) {
            w.timeline_left_release(p.x());
            return true;
        }
        if (e->button() == Qt::MiddleButton) {
            w.timeline_middle_release();
            return true;
        }
        if (e->button() == Qt::RightButton) {
            w.timeline_right_click(p.x(), widget.mapToGlobal(p));
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const QPoint p = client_point(static_cast<QMouseEvent*>(event));
        w.timeline_mouse_move(p.x(), p.y());
        return true;
    }
    case QEvent::ContextMenu:
        // The menu is the right release's; a keyboard menu request finds nothing more here.
        return true;
    case QEvent::Wheel: {
        const auto* e = static_cast<QWheelEvent*>(event);
        const QPoint delta = e->angleDelta();
        const Qt::KeyboardModifiers mods = e->modifiers();
        const bool horizontal = delta.y() == 0 && delta.x() != 0;
        const double n = (horizontal ? delta.x() : delta.y()) / 120.0;
        if (n == 0)
            return true;
        w.timeline_wheel(e->position().toPoint().x(), n, horizontal,
                         mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
        return true;
    }
    case QEvent::KeyPress: {
        const auto* e = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = e->modifiers();
        return w.timeline_key(e->key(), mods.testFlag(Qt::ShiftModifier),
                              mods.testFlag(Qt::ControlModifier));
    }
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
    case QEvent::Hide:
        w.timeline_lost_capture();
        return false;
    default:
        return false;
    }
}

} // namespace

bool timeline_input_event(TimelineRoom& window, TimelineWidget& widget, QEvent* event) {
    if (!event || window.editor.closing)
        return false;
    if (!window.page_list_keys_installed)
        window.install_page_list_keys();
    return handle(window, widget, event);
}

} // namespace vemo::gui
