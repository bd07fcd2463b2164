/*
 * Draws a combo box by hand in the dark input colours, both its closed face and the rows of its
 * drop list, in either reading direction. The constructor sets the palettes and installs the row
 * delegate; after that the delegate paints the rows and paintEvent the face, cutting and aligning
 * text in the same way. The face asks for the arrow's area first, to know where its text must
 * stop, and draws the arrow last.
 */
#include "montage/ui/controls/dark_combo.h"

#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/palette.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vemo::gui {
namespace {

// An item's text cut to `width`. Right to left a Latin item ("CRF (constant quality)") is
// isolated so that its ellipsis stays at its own end instead of jumping to the line's start.
QString shown_text(const QFontMetrics& metrics, const QString& text, int width, bool rtl) {
    return rtl ? elided_name(metrics, text, width) : metrics.elidedText(text, Qt::ElideRight, width);
}

// The drop list's rows: accent when highlighted, else the input colour; no style gradients.
class DarkItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool highlighted = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        // The view uses one painter for many rows, so the pen, font and direction set here must be
        // put back.
        painter->save();
        fill_rect(*painter, option.rect, highlighted ? kAccent : kInput);
        const int pad = scale_dip(4, ui_dpi());
        const QRect text_rect = option.rect.adjusted(pad, 0, -pad, 0);
        painter->setFont(option.font);
        // Disabled wins over highlighted, so such a row keeps muted text even on the accent
        // colour.
        painter->setPen(!enabled ? kMutedText : highlighted ? kWhite : kText);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QString text = shown_text(option.fontMetrics, index.data(Qt::DisplayRole).toString(),
                                        text_rect.width(), rtl);
        painter->setLayoutDirection(option.direction);
        // Without AlignAbsolute Qt would swap the sides under a right-to-left painter, and
        // AlignRight would put the text on the left.
        const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        painter->drawText(text_rect, int(side | Qt::AlignVCenter) | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 6 pixels taller than the font: a font height of 16 gives 22 or more.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 6));
        return size;
    }
};

QPalette dark_input_palette(const QPalette& base) {
    QPalette p = base;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Base, kInput);
        p.setColor(group, QPalette::Window, kInput);
        p.setColor(group, QPalette::Button, kInput);
        p.setColor(group, QPalette::Text, disabled ? kMutedText : kText);
        p.setColor(group, QPalette::WindowText, disabled ? kMutedText : kText);
        p.setColor(group, QPalette::ButtonText, disabled ? kMutedText : kText);
        p.setColor(group, QPalette::Highlight, kAccent);
        p.setColor(group, QPalette::HighlightedText, kWhite);
    }
    return p;
}

} // namespace

void draw_chevron(QPainter& painter, int cx, int cy, int half, const QColor& colour,
                  bool mirrored) {
    // With cx 10, cy 10 and half 4 the strokes run (6,8) to (10,12) to (14,8), pointing down.
    // Mirrored, they start at (14,8) instead, so the shape is the same but drawn from the other
    // end.
    const int step = mirrored ? -half : half;
    draw_line(painter, cx - step, cy - half / 2, cx, cy + half / 2, colour);
    draw_line(painter, cx, cy + half / 2, cx + step, cy - half / 2, colour);
}

QRect combo_arrow_area(const QRect& client, int dpi, bool right_to_left) {
    // The limit keeps the area inside a very narrow combo. With a scaled width of 22 and a client
    // 100 wide from 0, the area covers x 78 to 99, or 0 to 21 right to left.
    const int width = std::min(client.width(), scale_dip(22, dpi));
    if (right_to_left)
        return QRect(client.left(), client.top(), width, client.height());
    return QRect(client.left() + client.width() - width, client.top(), width, client.height());
}

void paint_combo_arrow(QPainter& painter, const QRect& client, int dpi, bool right_to_left) {
    const QRect area = combo_arrow_area(client, dpi, right_to_left);
    if (area.isEmpty())
        return;
    fill_rect(painter, area, kInput);
    // The divider stands on the side that faces the text, which is the area's last column when the
    // arrow is on the left.
    const int edge = right_to_left ? area.left() + area.width() - 1 : area.left();
    draw_line(painter, edge, area.top(), edge, area.top() + area.height(), kBorder);
    int half = scale_dip(4, dpi);
    if (half < 4)
        half = 3;
    // Placed as in a left-to-right area, then mirrored pixel for pixel.
    const int offset = area.width() / 2;
    // In a 22 pixel area the offset is 11, so the centre is left + 11, and its mirror image is
    // left + 10.
    const int cx = right_to_left ? area.left() + area.width() - 1 - offset : area.left() + offset;
    const int cy = (2 * area.top() + area.height()) / 2;
    draw_chevron(painter, cx, cy, half, kSecondaryText, right_to_left);
}

DarkCombo::DarkCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setPalette(dark_input_palette(palette()));
    setItemDelegate(new DarkItemDelegate(this));
    view()->setPalette(dark_input_palette(view()->palette()));
    // The popup frame around the list is a separate widget, so it needs the palette too or its
    // margins could keep other colours.
    if (QWidget* container = view()->parentWidget())
        container->setPalette(dark_input_palette(container->palette()));
}

bool DarkCombo::event(QEvent* event) {
    // The arrow's side depends on the direction and the text colour on the enabled state, so
    // either change needs a repaint; the event still goes on to QComboBox.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::EnabledChange)
        update();
    return QComboBox::event(event);
}

void DarkCombo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    const bool rtl = isRightToLeft();
    const int dpi = ui_dpi();
    fill_rect(painter, client, kInput);
    const QRect arrow = combo_arrow_area(client, dpi, rtl);
    const int pad = scale_dip(4, dpi);
    // QRect::right() is the last column inside, hence the + 1. For the 100 wide example with a pad
    // of 4, the text runs from 26 to 96 right to left, else from 4 to 74.
    QRect text_rect =
        rtl ? rect_ltrb(arrow.right() + 1 + pad, 0, client.width() - pad, client.height())
            : rect_ltrb(pad, 0, arrow.left() - pad, client.height());
    if (text_rect.width() > 0) {
        painter.setFont(font());
        painter.setPen(isEnabled() ? kText : kMutedText);
        const QString text = shown_text(fontMetrics(), currentText(), text_rect.width(), rtl);
        painter.setLayoutDirection(layoutDirection());
        const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        painter.drawText(text_rect, int(side | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
    // The frame marks the focus in the accent colour; the arrow area is painted over it whole.
    painter.setPen(hasFocus() ? kAccent : kBorder);
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom lines just outside the given size, so the
    // rectangle is one smaller to keep them visible.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    paint_combo_arrow(painter, client, dpi, rtl);
}

} // namespace vemo::gui
