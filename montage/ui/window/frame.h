// The top-level frame of the montage editor: a plain widget that hands every event to its
// MontageWindow while the window object is bound and not closing, and otherwise behaves as a
// bare widget. User-interface thread only.
#pragma once

#include <QWidget>

namespace vemo::gui {

class MontageWindow;

class MontageFrame : public QWidget {
public:
    explicit MontageFrame(MontageWindow* window);
    // Unbinds: later events go to the bare widget only.
    void unbind() { window_ = nullptr; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MontageWindow* window_;
};

} // namespace vemo::gui
