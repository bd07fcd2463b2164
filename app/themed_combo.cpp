/*
 * Gives a combo box the window's dark colours and replaces the arrow that the style draws. The
 * constructor sets the palette once. Each paint lets the base class draw first and then covers the
 * rectangle from arrow_area(), so the layout direction at that moment decides the side.
 */
#include "app/themed_combo.h"

#include "shell/draw.h"
#include "shell/palette.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace vemo::gui {

ThemedCombo::ThemedCombo(QWidget* parent, int control_id)
    : QComboBox(parent), control_id_(control_id) {
    setObjectName(QStringLiteral("combo_%1").arg(control_id));
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kInput);
    pal.setColor(QPalette::Button, kInput);
    pal.setColor(QPalette::Text, kText);
    pal.setColor(QPalette::ButtonText, kText);
    setPalette(pal);
    // The popup list is a widget of its own, so it is given the palette explicitly.
    view()->setPalette(pal);
}

QRect ThemedCombo::arrow_area() const {
    const QRect r = rect();
    const int w = std::min(r.width(), 22);
    // A mirrored combo (right to left) carries its arrow on the left.
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(r.left(), r.top(), w, r.height());
    // A combo 200 pixels wide gets its arrow area at x = 178; one narrower than 22 is all arrow
    // area.
    return QRect(r.left() + r.width() - w, r.top(), w, r.height());
}

void ThemedCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    const QRect area = arrow_area();
    fill_rect(p, area, kInput);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The separator belongs on the side facing the text: the area's last column when mirrored, its
    // first otherwise.
    const int edge = rtl ? area.left() + area.width() - 1 : area.left();
    draw_line(p, edge, area.top(), edge, area.top() + area.height(), kBorder);
    const int c = std::max(4, 3);
    const int cx = (area.left() + area.left() + area.width()) / 2;
    const int cy = (area.top() + area.top() + area.height()) / 2;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kSecondaryText, 1));
    p.drawPolyline(QPolygonF(
        {QPointF(cx - c, cy - c / 2), QPointF(cx, cy + c / 2), QPointF(cx + c, cy - c / 2)}));
}

} // namespace vemo::gui
