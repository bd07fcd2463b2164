// The record of one control the editor made: its id, kind, side-panel page and widgets. The
// editor keeps them in creation order; the page layouts find controls through them.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace vemo::gui {

enum class ControlKind {
    label,
    button0,
    button1,
    button2,
    check,
    combo,
    multi,
    edit,
    text,
    list,
    gallery,
    slider,
    value,
    static_text,
    progress,
    canvas,
    timeline,
};

struct ChildControl {
    int id = 0;
    ControlKind kind = ControlKind::label;
    int page = -1;
    QPointer<QWidget> widget;
    QPointer<QLabel> label; // the caption made just before the control, if any
    QPointer<QLabel> value; // a slider's value read-out, if any
};

} // namespace vemo::gui
