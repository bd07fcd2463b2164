// The montage editor's preview canvas (control 400): paints the frame at the playhead with
// everything arranged over it from the editor's state and hands its mouse events to the canvas
// room's handlers. User-interface thread only.
#pragma once

#include <QWidget>

namespace vemo::gui {

class CanvasRoom;

class CanvasWidget : public QWidget {
public:
    // objectName "400"; `room` must outlive the widget.
    CanvasWidget(CanvasRoom& room, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Qt's own would run the press handler a second time.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void set_hover_cursor(QPoint at);

    CanvasRoom& room_;
};

} // namespace vemo::gui
