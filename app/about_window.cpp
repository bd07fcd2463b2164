/*
 * Shows a modal dialog that paints its own icon, texts and link, with two child buttons on top.
 * The constructor measures the texts to fix the window's height, and measure_height() stores the
 * vertical positions that painting, hovering and clicking read later. Horizontal positions are
 * worked out for a left-to-right interface and turned over by mirrored() at the point of use. A
 * button sets choice_ before it closes the dialog, and show_about() returns that value once exec()
 * ends.
 */
#include "app/about_window.h"

#include "app/help_window.h"
#include "app/ui_fonts.h"
#include "app/update_check.h"
#include "shell/draw.h"
#include "shell/icons.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vemo::gui {

namespace {

// The gap between the separator and the button row.
constexpr int kSeparatorGap = 20;
constexpr int kButtonHeight = 34;

// AlignAbsolute stops QPainter from swapping left and right again in a right-to-left window, so
// the side picked here is the side drawn.
Qt::Alignment leading(Qt::LayoutDirection direction) {
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

} // namespace

// The text is searched once, before the replacement, so a "{}" inside arg stays as it is. "Version
// {}" with "1.2" gives "Version 1.2".
QString ui_text_with_arg(TextId id, const QString& arg) {
    QString text = ui_text(id);
    const auto at = text.indexOf(QStringLiteral("{}"));
    if (text.size() < 2 || at < 0)
        return text;
    return text.replace(at, 2, arg);
}

QUrl website_url() {
    return QUrl(QString::fromStdString(update_base_url()));
}

QString website_link_text() {
    // A URL without a host part yields an empty host, and the link then shows the URL's full text.
    const QString host = website_url().host();
    return host.isEmpty() ? website_url().toString() : host;
}

AboutWindow::AboutWindow(QWidget* owner, UrlOpener open)
    : QDialog(owner), open_(std::move(open)), title_font_(interface_font(22, 600)),
      body_font_(interface_font(14, 400)), button_font_(interface_font(14, 600)),
      link_font_(interface_font(14, 600)), icon_(program_icon()) {
    // Set before measure_height() runs, as the link's metrics are taken from this font.
    link_font_.setUnderline(true);
    setObjectName(QStringLiteral("VEMO_AboutWindow"));
    setLayoutDirection(ui_layout_direction());
    setWindowTitle(ui_text(TextId::about_vemo_media_studio));
    setWindowIcon(icon_);
    // Qt does not erase the background with this attribute, so paintEvent() has to fill the whole
    // window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a mouse button is held, and the link would
    // not react to a plain hover.
    setMouseTracking(true);
    setFixedSize(kWidth, measure_height());

    check_ = new DialogButton(this, kCheckForUpdates, false, button_font_);
    check_->setText(ui_text(TextId::check_for_updates));
    close_ = new DialogButton(this, kClose, true, button_font_);
    close_->setText(ui_text(TextId::close_help));
    // Close first in the tab order, as it has the focus.
    setTabOrder(close_, check_);
    connect(check_, &QAbstractButton::clicked, this, [this] {
        choice_ = 1;
        accept();
    });
    // Esc and the close box reach reject() without this handler; they give the same answer because
    // choice_ starts at 0.
    connect(close_, &QAbstractButton::clicked, this, [this] {
        choice_ = 0;
        reject();
    });
    // Needs the button texts, the fixed height and the layout direction, which are set above.
    layout_buttons();
    close_->setFocus();
}

DialogButton* AboutWindow::button(int control_id) const {
    return control_id == kCheckForUpdates ? check_ : control_id == kClose ? close_ : nullptr;
}

QRect AboutWindow::mirrored(const QRect& rect) const {
    if (layoutDirection() != Qt::RightToLeft)
        return rect;
    // The icon's box at x = 28, 56 wide, moves to 560 - 28 - 56 = 476 in a right-to-left window.
    return {width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
}

QRect AboutWindow::link_rect() const {
    return mirrored(link_);
}

QRect AboutWindow::icon_rect() const {
    return mirrored({kMargin, 24, kIconSize, kIconSize});
}

// Works downwards from the icon and returns the window's height. The description starts at 24 + 56
// + 18 = 98; wrapped to 40 pixels, it puts the link's top at 98 + 40 + 8 = 146. The wrap width
// must equal the one paintEvent() draws with, or the text would be cut off or leave a gap.
int AboutWindow::measure_height() {
    const int m = kMargin;
    const int text_width = kWidth - 2 * m;
    description_height_ = QFontMetrics(body_font_)
                              .boundingRect(QRect(0, 0, text_width, 10000), Qt::TextWordWrap,
                                            ui_text(TextId::program_description))
                              .height();
    const QFontMetrics link_metrics(link_font_);
    const int link_width = link_metrics.horizontalAdvance(website_link_text());
    description_top_ = 24 + kIconSize + 18;
    const int link_top = description_top_ + description_height_ + 8;
    link_ = rect_ltrb(m, link_top, m + link_width, link_top + std::max(22, link_metrics.height()));
    // QRect::bottom() is the last pixel row inside the rectangle, so 1 is added to reach the edge
    // below it.
    separator_y_ = link_.bottom() + 1 + 18;
    return separator_y_ + kSeparatorGap + kButtonHeight + 22;
}

// Places the buttons from the trailing edge inwards, Close outermost. The top is height() - 56,
// which is separator_y_ + 20, as measure_height() adds 20 + 34 + 22 below the separator; change
// both together. With Close at its least width of 110 it spans 422 to 532, and the next button
// ends at 412.
void AboutWindow::layout_buttons() {
    const int y = height() - kButtonHeight - kMargin + 6;
    int x = width() - kMargin;
    const QFontMetrics metrics(button_font_);
    for (DialogButton* button : {close_, check_}) {
        const int w = std::max(110, metrics.horizontalAdvance(button->text()) + 32);
        button->setGeometry(mirrored({x - w, y, w, kButtonHeight}));
        x -= w + 10;
    }
    update();
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QPainter starts in the application's direction, not the window's.
    painter.setLayoutDirection(layoutDirection());
    const int w = width(), m = kMargin;
    const Qt::Alignment lead = leading(layoutDirection());
    fill_rect(painter, rect(), kWindowBackground);

    // Placed on the mirrored side but drawn unmirrored.
    icon_.paint(&painter, icon_rect());

    const int text_left = m + kIconSize + 16;
    const QRect title = mirrored(rect_ltrb(text_left, 24 - 2, w - m, 24 + 30));
    painter.setFont(title_font_);
    painter.setPen(kText);
    painter.drawText(
        title, lead | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(title_font_)
            .elidedText(ui_text(TextId::vemo_media_studio), Qt::ElideRight, title.width()));

    painter.setFont(body_font_);
    painter.setPen(kSecondaryText);
    painter.drawText(
        mirrored(rect_ltrb(text_left, 24 + 32, w - m, 24 + 56)), lead | Qt::TextSingleLine,
        ui_text_with_arg(TextId::version_number, QString::fromUtf8(program_version())));
    // Runs from margin to margin, so it looks the same mirrored and needs no mirrored() call; the
    // separator below is alike.
    painter.drawText(rect_ltrb(m, description_top_, w - m, description_top_ + description_height_),
                     lead | Qt::TextWordWrap, ui_text(TextId::program_description));

    painter.setFont(link_font_);
    painter.setPen(hover_ ? kAccentLight : kAccent);
    painter.drawText(link_rect(), lead | Qt::AlignVCenter | Qt::TextSingleLine,
                     website_link_text());

    draw_line(painter, m, separator_y_, w - m, separator_y_, kBorder);
}

// Returns early when nothing changed, since mouse moves come in a stream and would otherwise
// repaint the link each time.
void AboutWindow::set_hover(bool hover) {
    if (hover == hover_)
        return;
    hover_ = hover;
    if (hover)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update(link_rect());
}

void AboutWindow::mouseMoveEvent(QMouseEvent* event) {
    set_hover(link_rect().contains(event->position().toPoint()));
    QDialog::mouseMoveEvent(event);
}

void AboutWindow::leaveEvent(QEvent* event) {
    // No move event follows once the pointer is outside, so the highlight is taken back here.
    set_hover(false);
    QDialog::leaveEvent(event);
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Tests the mirrored rectangle, the same one that is painted and hovered.
    if (event->button() == Qt::LeftButton && link_rect().contains(event->position().toPoint())) {
        open_url(this, open_, website_url());
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

int show_about(QWidget* owner, const UrlOpener& open) {
    AboutWindow window(owner, open);
    centre_on_owner(&window, owner);
    window.exec();
    // A quit leaves the window shown and returns 0: the quit carries on to the application loop.
    const bool quit = window.isVisible();
    if (owner && !quit) {
        owner->raise();
        owner->activateWindow();
    }
    return quit ? 0 : window.choice();
}

} // namespace vemo::gui
