// The montage editor's timeline view (control 401): paints the ruler, the ten rows, the range,
// the playhead, the overview bar and the zoom buttons from the window's state, and offers every
// event to the timeline's input handler first. User-interface thread only.
#pragma once

#include <QWidget>

namespace vemo::gui {

class TimelineRoom;

class TimelineWidget : public QWidget {
public:
    // objectName "401"; `window` must outlive the widget.
    TimelineWidget(TimelineRoom& window, QWidget* parent);

    TimelineRoom& montage() const { return window_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineRoom& window_;
};

} // namespace vemo::gui
