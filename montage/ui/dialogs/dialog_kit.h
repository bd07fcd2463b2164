// dialogs/: the editor's dialogs (slides, artist drawings, live effects, font files, the
// writing cursor, file dialogs) and what they remember for the run of the program.
//
// The dark dialogs' own controls: the rounded push button (OK, id 1, in the accent colour), the
// tick-list row painter and the tick list itself (columns filled top to bottom, scrolling
// sideways, a click ticks a row), an area painted by a callback, and the effect controls the
// Live effects and slide dialogs share (strength and speed lists, the colour button).
// User-interface thread only.
#pragma once

#include "montage/model/track_records.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QComboBox;

namespace vemo::gui {

class DarkDialogButton : public QAbstractButton {
public:
    DarkDialogButton(int id, QWidget* parent);
    QSize sizeHint() const override;
    // Set by the Live effects dialog's colour button: a swatch before the text.
    std::function<void(QPainter&, const QRect&)> decorate;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int id_;
};

// Paints one tick-list row: selected rows are the ticked ones.
class TickListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Makes a list a tick list: multiple selection, top-to-bottom columns of (width - 2) / 3 (at
// least 40 pixels), rows of 22 DIP.
void make_tick_list(QListWidget* list);

// The rows that are ticked, in row order.
std::vector<int> ticked_rows(const QListWidget* list);

class DialogPaintArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter&, const QRect&)> painter;
    // A left click (false) or double-click (true) at a point of the area, when set.
    std::function<void(QPoint, bool double_click)> clicked;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// True with the chosen 0xRRGGBB, false for Cancel.
using DialogColourPicker = std::function<bool(QWidget* owner, int initial_rgb, int& chosen)>;

// Fills a strength (texts 34..36) or speed (37..39) list and selects `value` clamped to 0..2.
void fill_effect_level_combo(QComboBox* combo, int first_text, int value);
// The selection of such a list clamped to 0..2; 0 without one.
int effect_level_of(const QComboBox* combo);

// Makes `button` the effects' colour button over `choice` (which must outlive it): a 10 x 10 DIP
// swatch of the custom colour at the reading start while one is set. A click clears the custom
// colour, or asks `pick` for one starting from the current colour; then the text is set again
// from `text_of(custom_color)` and `changed` runs.
void make_effect_colour_button(DarkDialogButton* button, LiveEffectsChoice& choice,
                               DialogColourPicker pick, std::function<QString(bool)> text_of,
                               std::function<void()> changed);

} // namespace vemo::gui
