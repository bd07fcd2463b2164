/*
 * Draws the editor's buttons from two sources: the project, selection, playhead and DPI read
 * through view_, and the button's own pressed, hovered, disabled and focus states. paintEvent
 * gathers those states in a Look and hands it to paint, which picks the check face for the trail
 * button and the push face for the rest. Both faces are laid out left to right and then mirrored
 * when the interface runs right to left. view_ holds references, so each paint sees current
 * values, but a change behind them shows only once something repaints the button.
 */
#include "montage/ui/controls/drawn_button.h"

#include "montage/model/keyframes.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/dark_combo.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace vemo::gui {
namespace {

struct Colours {
    QColor face, text, border;
};

// Disabled outranks pressed in the accent and danger styles, so a button that is both gets the
// plain fill and muted text. Hover changes the face of the normal style only.
Colours push_colours(int style, const DrawnButton::Look& look) {
    Colours c;
    if (style == 1) {
        c.face = look.disabled ? kButtonFill : look.pressed ? QColor(39, 107, 208) : kAccent;
        c.text = look.disabled ? kMutedText : kWhite;
    } else if (style == 2) {
        c.face = look.disabled  ? kButtonFill
                 : look.pressed ? QColor(143, 52, 52)
                                : QColor(92, 42, 42);
        c.text = look.disabled ? kMutedText : QColor(255, 232, 232);
    } else {
        // A disabled normal button keeps its face and text; only the border tells.
        c.face = look.pressed ? kButtonPressed : look.hovered ? kButtonHot : kButtonFill;
        c.text = kText;
    }
    c.border = look.disabled ? kBorder : kButtonBorder;
    return c;
}

// The rectangle `r` as it lies in a widget `width` pixels wide drawn mirrored.
QRect mirrored(const QRect& r, int width) {
    // Distance from the left edge becomes distance from the right: x 8 and width 12 in a widget
    // 100 wide gives 100 - 8 - 12 = 80. Mirroring twice gives the first rectangle back.
    return QRect(width - r.x() - r.width(), r.y(), r.width(), r.height());
}

} // namespace

DrawnButton::DrawnButton(const EditorView& editor, int id, QWidget* parent)
    : QAbstractButton(parent), view_(editor), id_(id) {
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the button when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

int DrawnButton::style_index() const {
    bool ok = false;
    // A missing property, or one that does not convert to a number, leaves `ok` false and so gives
    // style 0, as does a number such as 3.
    const int s = property("vemo-style").toInt(&ok);
    return ok && (s == 1 || s == 2) ? s : 0;
}

DrawnButton::Look DrawnButton::current_look() const {
    return {isDown(), hovered_ || underMouse(), !isEnabled(), hasFocus()};
}

bool DrawnButton::trail_ticked() const {
    const MontageProject& project = view_.project;
    // The selected index may be -1, and is checked against the list's present size before it is
    // used.
    if (view_.selection.title < 0 || view_.selection.title >= int(project.titles.size()))
        return false;
    const Title& title = project.titles[std::size_t(view_.selection.title)];
    // Time within the title: for one from 2 s to 5 s, a playhead at 7 s gives 3 and one at 1 s
    // gives 0. The inner max keeps the upper bound from falling below 0, since std::clamp needs
    // ordered bounds.
    const double t =
        std::clamp(view_.playhead - title.start, 0.0, std::max(0.0, title.end - title.start));
    return title_state_at(title, t).path_trace;
}

QSize DrawnButton::sizeHint() const {
    const int dpi = view_.dpi;
    const int text_width = fontMetrics().horizontalAdvance(text());
    // Room beside the text: 24 DIP for every button, 32 more for the chevron zone or 24 more for
    // the swatch or check box. At 96 DPI a Filters text 50 pixels wide asks for 50 + 24 + 32 =
    // 106.
    int extra = scale_dip(24, dpi);
    if (id_ == kFiltersButton)
        extra += scale_dip(32, dpi);
    else if (id_ == kTitleColourButton || id_ == kMotionPathTrailButton)
        extra += scale_dip(24, dpi);
    return {text_width + extra, std::max(scale_dip(30, dpi), fontMetrics().height() + 8)};
}

void DrawnButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, current_look());
}

void DrawnButton::paint(QPainter& painter, const Look& look) const {
    painter.save();
    painter.setFont(font());
    if (id_ == kMotionPathTrailButton)
        paint_check(painter, look);
    else
        paint_push(painter, look);
    painter.restore();
}

// The face and border go down first, then the extra of the button's id, which also narrows
// text_rect, and last the text in what is left.
void DrawnButton::paint_push(QPainter& painter, const Look& look) const {
    const int dpi = view_.dpi;
    const bool rtl = ui_is_rtl();
    const int w = width(), h = height();
    const QRect all = rect();
    const Colours c = push_colours(style_index(), look);
    fill_round_rect(painter, all, c.face);
    frame_round_rect(painter, all, c.border);

    // Laid out left to right, then mirrored as a whole in right-to-left mode.
    QRect text_rect = all;
    if (id_ == kFiltersButton) {
        const int zone = scale_dip(28, dpi);
        const int zone_left = w - zone;
        const int inset = scale_dip(5, dpi);
        // A single pixel column mirrors as w - 1 - x, unlike a rectangle. With w = 100 at 96 DPI
        // the zone starts at 72, so the line stands at 72, or at 27 when mirrored, and the
        // chevron's centre at 86 or 13.
        const int x_sep = rtl ? w - 1 - zone_left : zone_left;
        draw_line(painter, x_sep, inset, x_sep, h - inset, kButtonBorder);
        const int cx = (zone_left + w) / 2, cy = h / 2;
        draw_chevron(painter, rtl ? w - 1 - cx : cx, cy, scale_dip(4, dpi), kSecondaryText, rtl);
        text_rect.setWidth(w - zone - scale_dip(4, dpi));
    } else if (id_ == kTitleColourButton && view_.selection.title >= 0 &&
               view_.selection.title < int(view_.project.titles.size())) {
        const int size = scale_dip(12, dpi);
        const QRect swatch(scale_dip(8, dpi), (h - size) / 2, size, size);
        // The title's colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0
        // to 7.
        const std::int32_t rgb = view_.project.titles[std::size_t(view_.selection.title)].color;
        fill_rect(painter, rtl ? mirrored(swatch, w) : swatch,
                  QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        // Moves only the left edge. At 96 DPI the swatch covers x 8 to 20 and the text area starts
        // at 24, leaving a gap of 4.
        text_rect.setLeft(2 * size);
    }
    if (rtl)
        text_rect = mirrored(text_rect, w);
    // A Filters button narrower than its zone and gap has no text area left: a width of 28 at 96
    // DPI gives 28 - 28 - 4 = -4.
    if (text_rect.width() <= 0)
        return;
    painter.setPen(c.text);
    painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width());
    painter.drawText(text_rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void DrawnButton::paint_check(QPainter& painter, const Look& look) const {
    const int dpi = view_.dpi;
    const bool rtl = ui_is_rtl();
    const int w = width(), h = height();
    fill_rect(painter, rect(), kPanel);
    const bool ticked = trail_ticked();
    const int middle = h / 2;
    const int box_size = scale_dip(16, dpi);
    // The box is centred on `middle`, which the tick uses too: with a height of 30 at 96 DPI,
    // middle is 15 and the box runs from 7 to 23.
    QRect box = rect_ltrb(scale_dip(5, dpi), middle - scale_dip(8, dpi),
                          scale_dip(5, dpi) + box_size, middle + scale_dip((16 + 1) / 2, dpi));
    if (rtl)
        box = mirrored(box, w);
    fill_rect(painter, box, ticked ? kAccent : QColor(24, 27, 32));
    painter.setPen(look.disabled ? kMutedText : kSecondaryText);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Qt's outline falls one pixel outside a rectangle on the right and bottom, hence the -1;
    // without antialiasing the line stays crisp.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (ticked) {
        // Keeps the thick pen and the antialiasing away from the text and focus rectangle drawn
        // later.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(kWhite, scale_dip(2, dpi));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // `r` is the exclusive right edge, one more than QRect::right(). The tick is placed from
        // the already mirrored box but keeps its own shape in both directions.
        const int l = box.left(), r = box.left() + box.width();
        const QPoint points[3] = {{l + scale_dip(3, dpi), middle},
                                  {l + scale_dip(6, dpi), middle + scale_dip(3, dpi)},
                                  {r - scale_dip(3, dpi), middle - scale_dip(4, dpi)}};
        painter.drawPolyline(points, 3);
        painter.restore();
    }
    const int gap = scale_dip(5, dpi);
    const QRect text_rect = rtl ? rect_ltrb(0, 0, box.left() - gap, h)
                                : rect_ltrb(box.left() + box.width() + gap, 0, w, h);
    if (text_rect.width() > 0) {
        painter.setPen(look.disabled ? kMutedText : kText);
        painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width());
        // AlignAbsolute stops Qt from swapping left and right under a right-to-left layout
        // direction, which would push the text away from the box.
        const Qt::Alignment side =
            rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute;
        painter.drawText(text_rect, int(side | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    if (look.focused) {
        QPen dotted(kSecondaryText);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        const int inset = scale_dip(2, dpi);
        painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }
}

bool DrawnButton::event(QEvent* event) {
    // Reacts to a change of any dynamic property, "vemo-style" among them; update() only schedules
    // the repaint, so the base class still handles the event first.
    if (event->type() == QEvent::DynamicPropertyChange)
        update();
    return QAbstractButton::event(event);
}

void DrawnButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DrawnButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vemo::gui
