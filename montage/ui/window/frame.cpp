/*
 * Offers events to the bound window first; those it does not handle go on to QWidget.
 */
#include "montage/ui/window/frame.h"

#include "montage/ui/window/montage_window.h"

#include <QEvent>

namespace vemo::gui {

MontageFrame::MontageFrame(MontageWindow* window) : window_(window) {
    setObjectName(QStringLiteral("VEMO_MontageWindow"));
}

bool MontageFrame::event(QEvent* event) {
    if (window_ && !window_->closing && window_->window_proc(event))
        return true;
    return QWidget::event(event);
}

void MontageFrame::paintEvent(QPaintEvent*) {
    // Reached through QWidget::event, so only after window_proc returned false.
    if (window_ && !window_->closing)
        window_->paint_frame();
}

} // namespace vemo::gui
