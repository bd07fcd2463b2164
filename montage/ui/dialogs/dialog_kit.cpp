/*
 * Draws the dark dialogs' controls by hand and attaches their behaviour through callbacks. A list
 * becomes a tick list in make_tick_list, where Qt's own selection is the tick state:
 * TickListDelegate paints it and ticked_rows reads it back. The effect lists use the combo index
 * directly as the level. The colour button keeps no copy of the choice; its paint and click
 * callbacks both work on the caller's record.
 */
#include "montage/ui/dialogs/dialog_kit.h"

#include "shell/ui_text.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vemo::gui {
namespace {

// Several of these repeat colours of the style sheet in build_dialog (27, 29, 33 is #1B1D21), so
// painted and styled controls blend; change both together.
const QColor kBackground(27, 29, 33), kField(43, 47, 53), kAccent(47, 129, 247),
    kAccentLight(76, 150, 255), kBorder(70, 75, 83), kText(232, 234, 237), kDim(155, 163, 173);

// Gives 1.0 without a widget, since a style option may carry none; the floor of 1 DPI keeps the
// scale above zero.
double dip_scale(const QWidget* w) {
    return w ? std::max(1, w->logicalDpiX()) / 96.0 : 1.0;
}

// Adds a half before truncating, which rounds to nearest for n of zero or more: 22 at 120 DPI is
// 27.5 and gives 28.
int dip(const QWidget* w, int n) {
    return static_cast<int>(n * dip_scale(w) + 0.5);
}

} // namespace

DarkDialogButton::DarkDialogButton(int id, QWidget* parent) : QAbstractButton(parent), id_(id) {
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QString::number(id));
}

QSize DarkDialogButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + dip(this, 24), dip(this, 24)};
}

void DarkDialogButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // The whole rectangle is filled first because the rounded face leaves the corners uncovered.
    p.fillRect(r, kBackground);
    const bool accent = id_ == 1;
    const bool pressed = isDown();
    const QColor face = pressed ? (accent ? kAccentLight : QColor(39, 42, 47))
                                : (accent ? kAccent : QColor(48, 52, 58));
    const QColor border = hasFocus() ? kAccentLight : (accent ? kAccent : kBorder);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border, 1));
    p.setBrush(face);
    const double radius = dip(this, 8) / 2.0;
    // The half-pixel inset keeps the 1-pixel border inside the widget; without it the outer half
    // of the line would be clipped.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (decorate)
        decorate(p, r);
    p.setPen(accent ? QColor(Qt::white) : kText);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text().left(127));
}

void TickListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (!index.isValid())
        return;
    const QWidget* w = option.widget;
    const int s = dip(w, 14);
    const QRect row = option.rect;
    const bool ticked = option.state & QStyle::State_Selected;
    const bool rtl = ui_is_rtl();
    // The view uses one painter for many rows, so the pen, brush and render hints changed here
    // must be restored at the end.
    painter->save();
    painter->fillRect(row, ticked ? QColor(38, 58, 87) : kField);
    const int top = row.top() + (row.height() - s) / 2;
    // QRect::right() is the last pixel inside, hence the + 1. For a row at 0 of width 100 at 96
    // DPI, right to left gives 99 + 1 - 6 - 14 = 80, which leaves 6 pixels free after the box.
    const int left = rtl ? row.right() + 1 - dip(w, 6) - s : row.left() + dip(w, 6);
    const QRect box(left, top, s, s);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(ticked ? kAccent : kBorder);
    painter->setBrush(ticked ? kAccent : kField);
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), dip(w, 4) / 2.0,
                             dip(w, 4) / 2.0);
    if (ticked) {
        painter->setPen(QPen(Qt::white, std::max(1, dip(w, 2))));
        painter->setBrush(Qt::NoBrush);
        // The tick is laid out on a 14-unit grid and scaled to the box; multiplying before
        // dividing keeps the precision. A 28-pixel box turns 3, 7 into 6, 14.
        const QPoint points[] = {{left + 3 * s / 14, top + 7 * s / 14},
                                 {left + 6 * s / 14, top + 10 * s / 14},
                                 {left + 11 * s / 14, top + 4 * s / 14}};
        painter->drawPolyline(points, 3);
    }
    QRect text = row;
    if (rtl) {
        text.setRight(box.left() - dip(w, 6));
        text.setLeft(text.left() + dip(w, 4));
    } else {
        text.setLeft(box.right() + 1 + dip(w, 6));
        text.setRight(text.right() - dip(w, 4));
    }
    painter->setPen(ticked ? kText : kDim);
    const QString label = index.data(Qt::DisplayRole).toString();
    const int flags =
        Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine;
    painter->drawText(
        text, flags,
        option.fontMetrics.elidedText(label, Qt::ElideRight, std::max(0, text.width())));
    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(kAccentLight);
        painter->setBrush(Qt::NoBrush);
        // A 1-pixel outline reaches one pixel beyond the rectangle's width and height, so both
        // shrink by one to stay within the row.
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize TickListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {40, dip(option.widget, 22)};
}

void make_tick_list(QListWidget* list) {
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of a delegate; the list as parent frees it.
    list->setItemDelegate(new TickListDelegate(list));
    // Reads the current width, so the list must have its final geometry before this call. A width
    // of 302 gives columns of 100; a width of 100 would give 32 and is raised to 40.
    const int column = std::max(40, (list->width() - 2) / 3);
    list->setGridSize(QSize(column, dip(list, 22)));
}

std::vector<int> ticked_rows(const QListWidget* list) {
    std::vector<int> rows;
    if (!list)
        return rows;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            rows.push_back(row);
    return rows;
}

void DialogPaintArea::paintEvent(QPaintEvent*) {
    if (!painter)
        return;
    QPainter p(this);
    painter(p, rect());
}

void DialogPaintArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked)
        clicked(event->position().toPoint(), false);
    QWidget::mousePressEvent(event);
}

void DialogPaintArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked)
        clicked(event->position().toPoint(), true);
    QWidget::mouseDoubleClickEvent(event);
}

void fill_effect_level_combo(QComboBox* combo, int first_text, int value) {
    if (!combo)
        return;
    // Appends without clearing, so the combo must come in empty for index 0 to mean level 0. A
    // first text of 34 adds 34, 35 and 36.
    for (int text = first_text; text < first_text + 3; ++text)
        combo->addItem(effect_text(text));
    combo->setCurrentIndex(std::clamp(value, 0, 2));
}

int effect_level_of(const QComboBox* combo) {
    // A combo with nothing selected reports -1, which becomes level 0.
    return std::clamp(combo ? combo->currentIndex() : 0, 0, 2);
}

void make_effect_colour_button(DarkDialogButton* button, LiveEffectsChoice& choice,
                               DialogColourPicker pick, std::function<QString(bool)> text_of,
                               std::function<void()> changed) {
    // Unlike pick and changed, text_of is called without a test, so it must hold a function.
    button->setText(text_of(choice.custom_color));
    button->decorate = [&choice, button](QPainter& p, const QRect& r) {
        if (!choice.custom_color)
            return;
        const int side = dip(button, 10), in = dip(button, 8);
        const int x = ui_is_rtl() ? r.right() + 1 - in - side : r.left() + in;
        p.fillRect(QRect(x, r.top() + (r.height() - side) / 2, side, side),
                   QColor::fromRgb(static_cast<QRgb>(choice.color & 0xFFFFFF)));
    };
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, &choice, pick = std::move(pick), text_of = std::move(text_of),
                      changed = std::move(changed)] {
                         // The click is a toggle. Clearing leaves choice.color as it was, so the
                         // next pick starts from the last colour.
                         if (choice.custom_color) {
                             choice.custom_color = false;
                         } else {
                             int chosen = 0;
                             // Cancel, or an empty pick, leaves the choice untouched, yet the text
                             // is still refreshed and changed still runs.
                             if (pick && pick(button->window(), choice.color & 0xFFFFFF, chosen)) {
                                 choice.custom_color = true;
                                 choice.color = chosen & 0xFFFFFF;
                             }
                         }
                         button->setText(text_of(choice.custom_color));
                         // setText does nothing when the text is the same, so the swatch needs its
                         // own repaint request.
                         button->update();
                         if (changed)
                             changed();
                     });
}

} // namespace vemo::gui
