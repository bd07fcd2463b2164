// The montage editor's owner-drawn push buttons and its one check button (497, the motion-path
// trail): dark faces by the "vemo-style" property (0 normal, 1 accent, 2 danger; setting it
// repaints), the Filters chevron of 507 and the title colour swatch of 489. Like a Win32 button
// it takes the focus on click, so an edit's focus-out applies before the command runs.
// User-interface thread only.
#pragma once

#include "montage/ui/controls/editor_view.h"

#include <QAbstractButton>

namespace vemo::gui {

class DrawnButton : public QAbstractButton {
public:
    // The states a face is drawn in.
    struct Look {
        bool pressed = false;
        bool hovered = false;
        bool disabled = false;
        bool focused = false;
    };

    // `id` is the control id (also the objectName); the editor behind `editor` must outlive the
    // button.
    DrawnButton(const EditorView& editor, int id, QWidget* parent);

    int id() const { return id_; }
    // 0 normal, 1 accent, 2 danger, from the "vemo-style" property (0 when missing or other).
    int style_index() const;
    // The button's present states.
    Look current_look() const;
    // Paints the whole button (its rect()) in `look`; the painter's state is restored.
    void paint(QPainter& painter, const Look& look) const;
    // Whether 497 shows its tick: a title is selected whose state at the playhead (clamped to
    // the title) traces its motion path.
    bool trail_ticked() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paint_push(QPainter& painter, const Look& look) const;
    void paint_check(QPainter& painter, const Look& look) const;

    EditorView view_;
    int id_;
    bool hovered_ = false;
};

} // namespace vemo::gui
