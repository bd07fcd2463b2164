// The busy overlay's widgets, made on first use and kept for the frame's life, and the action
// of its Cancel button (none while the work cannot be cancelled). User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <functional>

namespace vemo::gui {

struct BusyOverlayParts {
    QPointer<QWidget> overlay;
    QPointer<QLabel> label;
    QPointer<QProgressBar> progress;
    QPointer<QAbstractButton> cancel;
    std::function<void()> on_cancel;
};

} // namespace vemo::gui
