/*
 * Paints a push button completely by itself, while QAbstractButton supplies the clicking, pressed
 * state and focus. The enter and leave handlers only flip the hover bit and ask for a repaint;
 * paintEvent then works out the colours afresh from the kind and the current state. Positions are
 * written for left-to-right and mirrored just before drawing.
 */
#include "app/owner_button.h"

#include "shell/draw.h"
#include "shell/icons.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QPainter>

namespace vemo::gui {

OwnerButton::OwnerButton(QWidget* parent, int control_id, ButtonInfo info)
    : QAbstractButton(parent), control_id_(control_id), info_(info) {
    // The name carries the id, so control 7 can be looked up as "button_7".
    setObjectName(QStringLiteral("button_%1").arg(control_id));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
}

void OwnerButton::set_fonts(const QFont& caption, int icon_pixels) {
    caption_font_ = caption;
    icon_pixels_ = icon_pixels;
    setFont(caption);
    update();
}

QSize OwnerButton::sizeHint() const {
    return {100, 32};
}

void OwnerButton::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OwnerButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OwnerButton::paintEvent(QPaintEvent*) {
    const bool disabled = !isEnabled();
    const bool pressed = isDown();
    // The hover bit can stay set on a disabled button, so it is masked here rather than in the
    // event handlers.
    const bool hot = hot_ && !disabled;
    QColor fill, border, text;
    switch (info_.kind) {
    case ButtonKind::Primary:
        fill = hot && !pressed ? kSuccessLight : kSuccess;
        border = kSuccessLight;
        text = kWhite;
        break;
    case ButtonKind::Danger:
        fill = pressed ? kDangerPressed : hot ? kDangerHot : kDangerFill;
        border = kDangerBorder;
        text = kWhite;
        break;
    case ButtonKind::Toolbar:
        fill = pressed ? kButtonPressed : hot ? kButtonHot : kHeaderBand;
        border = hot ? kAccent : kHeaderBand;
        text = hot ? kText : kSecondaryText;
        break;
    case ButtonKind::Normal:
        fill = pressed ? kButtonPressed : hot ? kButtonHot : kButtonFill;
        border = kButtonBorder;
        text = kText;
        break;
    }
    // Comes after the switch so that the disabled colours replace those of whichever kind was
    // chosen.
    if (disabled) {
        fill = kButtonFill;
        border = kBorder;
        text = kMutedText;
    }

    QPainter p(this);
    const QRect r = rect();
    fill_round_rect(p, r, fill);
    frame_round_rect(p, r, border);

    const QString caption = info_.icon_only ? QString() : this->text();
    p.setFont(caption_font_);
    p.setPen(text);
    // A right-to-left window mirrors the button: the icon leads on the right.
    const bool rtl = ui_is_rtl();
    // In a button 100 wide, a box 18 wide at x = 4 moves to x = 100 - 4 - 18 = 78.
    auto mirrored = [&](QRect box) {
        return rtl ? QRect(r.width() - box.left() - box.width(), box.top(), box.width(),
                           box.height())
                   : box;
    };
    if (info_.icon != 0) {
        // Without a caption the icon gets the whole button; otherwise it keeps a strip at the
        // leading edge.
        const QRect icon_box = caption.isEmpty() ? r : mirrored(rect_ltrb(4, 0, 22, r.height()));
        draw_icon(p, info_.icon, icon_box, text, icon_pixels_);
        if (!caption.isEmpty()) {
            const QRect caption_box = mirrored(rect_ltrb(26, 0, r.width() - 6, r.height()));
            const QString shown =
                p.fontMetrics().elidedText(caption, Qt::ElideRight, caption_box.width());
            // AlignAbsolute stops Qt from swapping left and right itself, which would undo the
            // side picked here.
            p.drawText(caption_box,
                       Qt::AlignVCenter | Qt::AlignAbsolute |
                           (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                       shown);
        }
    } else if (!caption.isEmpty()) {
        const QString shown = p.fontMetrics().elidedText(caption, Qt::ElideRight, r.width());
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    // Drawn last so that the fill and the caption cannot cover the focus ring.
    if (hasFocus())
        frame_round_rect(p, r.adjusted(4, 4, -4, -4), kAccentLight);
}

} // namespace vemo::gui
