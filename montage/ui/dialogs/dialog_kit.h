// The dark dialogs' own controls: the rounded push button (OK, id 1, in the accent colour), the
// tick-list row painter and the tick list itself (columns filled top to bottom, scrolling
// sideways, a click ticks a row), and an area painted by a callback. User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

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

class DialogPaintArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter&, const QRect&)> painter;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace vemo::gui
