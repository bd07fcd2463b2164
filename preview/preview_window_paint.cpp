// Layout and painting of the preview pane.
#include "preview/preview_text.h"
#include "preview/preview_window.h"

#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vemo::gui {

namespace {

const QColor kPictureArea{0x11, 0x12, 0x15};
const QColor kPictureFrame{0x2A, 0x2D, 0x33};
const QColor kSeekTrack{0x33, 0x37, 0x3E};
const QColor kKeptRange{0x2B, 0x4C, 0x7E};
const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");

// Alignment that an RTL painter does not mirror a second time.
int align(bool right, int vertical = Qt::AlignVCenter) {
    return Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft) | vertical;
}

// One line of text, cut with an ellipsis when it does not fit. Numbers, sizes and codec names
// read left to right also in a right-to-left pane: an RTL paragraph would show "640 × 360" as
// "360 × 640" and a time range backwards.
void draw_line_text(QPainter& p, const QRect& r, const QString& text, const QColor& colour,
                    int flags, bool left_to_right = false) {
    p.save();
    p.setPen(colour);
    if (left_to_right)
        p.setLayoutDirection(Qt::LeftToRight);
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, r.width()));
    p.drawText(r, flags | Qt::TextSingleLine, shown);
    p.restore();
}

QString file_name(const MediaDetails& d) {
    return QString::fromStdString(d.path.filename().string());
}

} // namespace

// Computes the rectangles that the paint methods, hit_button() and the seek bar work from, so it
// has to run again after a change of size, trim_enabled_, is_still_ or player_. Taking dip(n) as
// n, an 800 by 600 left-to-right video pane gets a 200 wide panel at x 592 to 792, the picture at
// 8 to 580 and 28 to 498, the seek bar at 530 to 538 and the buttons at 562. A right-to-left pane
// swaps picture and panel.
void PreviewWindow::layout() {
    const int w = width();
    const int h = height();
    const int m = dip(8);
    const bool r2l = rtl();
    const int button_top = h - dip(30) - m;
    // Stills have no timeline, so the height kept for the time labels and the seek bar goes to the
    // picture instead.
    const int band = is_still_ ? 0 : dip(48);
    const int panel = std::clamp(w / 4, dip(170), dip(230));
    const int bottom = is_still_ ? button_top - dip(12) - m : button_top - m - band - m;
    const int top = m + dip(20);
    if (!r2l) {
        picture_rect_ = rect_ltrb(m, top, w - m - panel - dip(12), bottom);
        info_rect_ = rect_ltrb(w - m - panel, top, w - m, bottom);
    } else {
        info_rect_ = rect_ltrb(m, top, m + panel, bottom);
        picture_rect_ = rect_ltrb(m + panel + dip(12), top, w - m, bottom);
    }
    // QRect::bottom() is the last row inside the rectangle, so the 1 is added to measure the gap
    // from the edge itself. The gap leaves room for the time and trim labels, which
    // paint_seek_bar() places relative to the top of the bar.
    seek_rect_ = is_still_ ? QRect()
                           : QRect(picture_rect_.left(), picture_rect_.bottom() + 1 + dip(32),
                                   picture_rect_.width(), dip(8));
    buttons_.clear();
    // x is the edge where the next button starts: it moves right from the left margin, or left
    // from the right margin in a right-to-left pane. With dip(n) as n, the first two trim buttons
    // take 8 to 92 and 100 to 184.
    int x = r2l ? w - m : m;
    const auto add = [&](int width_dip, int action) {
        const int bw = dip(width_dip);
        const QRect r = r2l ? rect_ltrb(x - bw, button_top, x, button_top + dip(30))
                            : rect_ltrb(x, button_top, x + bw, button_top + dip(30));
        buttons_.push_back({r, action});
        x += r2l ? -(bw + m) : bw + m;
    };
    if (trim_enabled_) {
        add(84, set_in);
        add(84, set_out);
        add(104, reset);
    }
    // A video or sound file gets transport buttons only if the player exists at the time of this
    // call; opening it later needs another layout().
    if (is_still_) {
        add(40, zoom_out);
        add(40, zoom_in);
    } else if (player_) {
        add(52, play_pause);
        add(52, stop);
    }
    // The close button is placed from the opposite edge, independent of x, so it stays put
    // whichever other buttons are present.
    const int cw = dip(104);
    buttons_.push_back({r2l ? rect_ltrb(m, button_top, m + cw, button_top + dip(30))
                            : rect_ltrb(w - m - cw, button_top, w - m, button_top + dip(30)),
                        close_pane});
}

// The result is an index into buttons_ in the order layout() added them, the same numbering
// paint_buttons() compares with hover_. It is not an Action value.
int PreviewWindow::hit_button(const QPoint& point) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].rect.contains(point))
            return static_cast<int>(i);
    return -1;
}

// The background goes first because everything else is drawn over it. font_ is set once for all
// parts, so a part that switches to semibold_ has to set font_ back before it ends.
void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    fill_rect(p, rect(), kWindowBackground);
    p.setFont(font_);
    paint_header(p);
    paint_picture(p);
    if (!is_still_)
        paint_seek_bar(p);
    paint_info(p);
    paint_buttons(p);
}

QString PreviewWindow::header_text() const {
    // Each part is isolated so that it reads in its own order and the parts follow one another
    // in the line's: in Arabic the name stands rightmost and "3.1 MB" stays "3.1 MB".
    const MediaDetails& d = details_;
    // A missing container shows as a dash, while a missing codec or a frame rate of zero drops its
    // part together with the dot before it. A rate of 25 reads "25.000 " followed by the
    // translated unit.
    QString s = d.container.empty() ? kDash : isolated(from_utf8(d.container));
    if (d.has_video) {
        if (!d.video_codec.empty())
            s += kDot + isolated(from_utf8(d.video_codec));
        s += kDot + isolated(format_dimensions(d.width, d.height));
        if (d.fps > 0)
            s += kDot + isolated(QString::asprintf("%.3f ", d.fps) + ui_text(TextId::fps));
    } else if (d.has_audio) {
        s += kDot + isolated(audio_summary_text(d));
    }
    s += kDot + isolated(format_file_size(d.file_size));
    return isolated(file_name(d)) + QStringLiteral("  \u00B7  ") + s;
}

void PreviewWindow::paint_header(QPainter& p) {
    const int m = dip(8);
    const QRect r = rect_ltrb(m, m, width() - m, m + dip(18));
    draw_line_text(p, r, header_text(), kSecondaryText, align(rtl()));
}

void PreviewWindow::paint_picture(QPainter& p) {
    const QRect& r = picture_rect_;
    fill_rect(p, r, kPictureArea);
    // Without video there is nothing to scale: the file name sits just above the middle of the
    // area and the sound summary with the duration just below it. A negative duration is shown as
    // zero.
    if (!details_.has_video) {
        const int mid = r.top() + r.height() / 2;
        p.setFont(semibold_);
        draw_line_text(p, QRect(r.left(), mid - dip(24), r.width(), dip(24)), file_name(details_),
                       kText, Qt::AlignCenter);
        p.setFont(font_);
        draw_line_text(p, QRect(r.left(), mid, r.width(), dip(24)),
                       audio_summary_text(details_) + QStringLiteral("  \u00B7  ") +
                           format_timestamp(std::max(details_.duration_s, 0.0)),
                       kSecondaryText, Qt::AlignCenter);
        return;
    }
    if (has_picture_ && !picture_.isNull() && r.width() > 0 && r.height() > 0) {
        // The smaller ratio fits the whole picture inside the area, enlarging small pictures too.
        // For 1920 by 1080 in 572 by 470 the ratios are 0.435 and 0.298, so at zoom 1 it is drawn
        // 572 by 322, 74 below the top. At zoom 2 the width is 1144 and the left edge lies 286
        // outside the area, before pan_ is added.
        const double s = std::min(static_cast<double>(r.height()) / picture_.height(),
                                  static_cast<double>(r.width()) / picture_.width());
        // At least one pixel is kept so that a very thin picture does not round away to nothing.
        // The literal is 1L because std::lround returns long and std::max needs both arguments of
        // one type.
        const int dw = std::max(1L, std::lround(s * picture_.width() * zoom_));
        const int dh = std::max(1L, std::lround(picture_.height() * s * zoom_));
        const QRect target(r.left() + (r.width() - dw) / 2 + pan_.x(),
                           r.top() + (r.height() - dh) / 2 + pan_.y(), dw, dh);
        p.save();
        // A zoomed or panned picture can reach beyond its area; without the clip it would cover
        // the header, which is already painted. The restore below lifts the clip again for the
        // parts that follow.
        p.setClipRect(r);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture_);
        p.restore();
    } else {
        // With no picture to draw, an empty status_ means still waiting and shows an ellipsis;
        // otherwise its text appears in the failure colour.
        draw_line_text(p, r, status_.isEmpty() ? QStringLiteral("\u2026") : status_,
                       status_.isEmpty() ? kSecondaryText : kFailure, Qt::AlignCenter);
    }
    // Drawn after the picture so that a zoomed one cannot hide the frame. A one pixel pen draws
    // drawRect() one pixel past the right and bottom, hence the adjustment, and the empty brush
    // keeps the picture from being filled over.
    p.setPen(kPictureFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void PreviewWindow::paint_seek_bar(QPainter& p) {
    const QRect& bar = seek_rect_;
    const int t = bar.top();
    const int b = bar.top() + bar.height();
    const double d = details_.duration_s;
    const QRect label(picture_rect_.left(), t - dip(26), dip(260), dip(20));
    draw_line_text(p, label,
                   format_timestamp(position_) + QStringLiteral(" / ") +
                       format_timestamp(std::max(d, 0.0)),
                   kText, align(rtl()), true);
    if (trim_enabled_) {
        const int right = picture_rect_.left() + picture_rect_.width();
        QString text = trim_label_text(TextId::in, trim_in_) + QStringLiteral("    ") +
                       trim_label_text(TextId::out, trim_out_);
        if (rtl())
            text.prepend(kLeftToRightMark);
        draw_line_text(p, rect_ltrb(right - dip(320), t - dip(26), right, t - dip(6)), text,
                       kSecondaryText, align(!rtl()));
    }
    fill_round_rect(p, bar, kSeekTrack, dpi_);
    if (trim_enabled_ && d > 0) {
        // A negative mark is unset and counts as the start or the end of the file. With a duration
        // of 60, in at 10 and out at -1, the band runs from 10 to 60. Marks that fall on the same
        // pixel or in reverse order give no band.
        const int x0 = x_of_time(std::max(trim_in_, 0.0));
        const int x1 = x_of_time(trim_out_ >= 0 ? trim_out_ : d);
        if (x1 > x0)
            fill_rect(p, rect_ltrb(x0, t, x1, b), kKeptRange);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Draws a one pixel line through the bar and a triangle above it whose tip points down at the
    // marked time.
    const auto marker = [&](double at, const QColor& colour) {
        const int x = x_of_time(at);
        fill_rect(p, rect_ltrb(x, t - dip(5), x + 1, b + dip(5)), colour);
        QPainterPath tri;
        tri.moveTo(x - dip(5), t - dip(9));
        tri.lineTo(x + dip(5), t - dip(9));
        tri.lineTo(x, t - dip(1));
        tri.closeSubpath();
        p.fillPath(tri, colour);
    };
    if (trim_enabled_ && trim_in_ >= 0)
        marker(trim_in_, kSuccess);
    if (trim_enabled_ && trim_out_ >= 0)
        marker(trim_out_, kRunning);
    // The position is drawn last so that it stays visible where it coincides with a trim marker.
    // Without a known duration it is left out.
    if (d > 0) {
        const int x = x_of_time(position_);
        fill_rect(p, rect_ltrb(x, t - dip(8), x + 1, b + dip(8)), kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // The halves centre the knob on the middle of the one pixel line rather than on its left
        // edge.
        p.drawEllipse(QPointF(x + 0.5, t - dip(8) + 0.5), dip(4), dip(4));
    }
    p.restore();
}

void PreviewWindow::paint_info(QPainter& p) {
    const QRect& panel = info_rect_;
    fill_round_rect(p, panel, kPanel, dpi_);
    frame_round_rect(p, panel, kBorder, dpi_);
    const int pad = dip(12);
    const int limit = panel.top() + panel.height() - pad;
    const int left = panel.left() + pad;
    const int row_w = panel.width() - 2 * pad;
    const bool r2l = rtl();
    // y is the cursor that title and row share. Each checks the room left above limit, and moves y
    // only if it draws, so a low pane loses entries instead of painting outside the panel.
    int y = panel.top() + pad;

    const auto title = [&](TextId id) {
        if (y + dip(32) > limit)
            return;
        p.setFont(semibold_);
        draw_line_text(p, QRect(left, y, row_w, dip(20)), ui_text(id), kText, align(r2l));
        p.setFont(font_);
        // The accent line sits under the side where reading starts, the right end in a
        // right-to-left pane.
        const int ax = r2l ? left + row_w - dip(28) : left;
        fill_rect(p, QRect(ax, y + dip(21), dip(28), 1), kAccent);
        y += dip(30);
    };
    const auto row = [&](TextId label_id, const QString& value) {
        if (y + dip(21) > limit)
            return;
        // Labels take 45 percent of the row: of 176 pixels, 79 go to the label and 97 to the
        // value. Label and value are aligned to opposite outer edges, and the two columns swap
        // sides in a right-to-left pane.
        const int label_w = row_w * 45 / 100;
        const QRect label = r2l ? QRect(left + row_w - label_w, y, label_w, dip(21))
                                : QRect(left, y, label_w, dip(21));
        const QRect val = r2l ? QRect(left, y, row_w - label_w - dip(6), dip(21))
                              : QRect(left + label_w, y, row_w - label_w, dip(21));
        draw_line_text(p, label, ui_text(label_id), kSecondaryText, align(r2l));
        draw_line_text(p, val, value, kText, align(!r2l), true);
        y += dip(21);
    };
    const auto text_or_dash = [](const std::string& s) { return s.empty() ? kDash : from_utf8(s); };

    const MediaDetails& d = details_;
    title(TextId::source);
    // A file without video names its audio codec here; one with video gets its sound summary in a
    // later row instead.
    if (d.has_video)
        row(TextId::video_codec, text_or_dash(d.video_codec));
    else
        row(TextId::audio_codec, text_or_dash(d.audio_codec));
    if (d.has_video)
        row(TextId::size, format_dimensions(d.width, d.height));
    if (!is_still_ && d.fps > 0)
        row(TextId::fps, QString::asprintf("%.3f", d.fps));
    row(TextId::bitrate_kbps, format_bit_rate(d.bit_rate));
    if (d.has_video)
        row(TextId::audio_codec, audio_summary_text(d));
    if (is_still_ && d.bit_depth > 0)
        row(TextId::quality_crf, QStringLiteral("%1 bit").arg(d.bit_depth));
    row(TextId::size, format_file_size(d.file_size));

    y += dip(10);
    // Only the rule depends on the room left; y moves on by both gaps either way, so the title
    // after it is tested against its true place.
    if (y < limit)
        fill_rect(p, QRect(left, y, row_w, 1), kBorder);
    y += dip(10);

    title(TextId::target);
    // Empty parts of the planned output are left out, unlike the missing codecs above, which keep
    // their row and show a dash.
    if (!summary_.codec.isEmpty())
        row(summary_.codec_label, summary_.codec);
    if (!summary_.size.isEmpty())
        row(TextId::size, summary_.size);
    if (!summary_.format.isEmpty())
        row(TextId::format, summary_.format);
    // The quality text may hold several lines. Each takes the full row width without a label,
    // blank ones use no space, and the first that does not fit ends the list.
    for (const QString& line : summary_.quality.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (!(y + dip(21) < limit))
            break;
        draw_line_text(p, QRect(left, y, row_w, dip(21)), line, kSecondaryText, align(r2l));
        y += dip(21);
    }
}

namespace {

// Transport glyphs are painted: the interface font has no pause sign.
void paint_glyph(QPainter& p, const QRect& r, int action, bool playing, const QColor& colour) {
    // QRectF gives the exact centre, where QRect::center() would round it: a 52 by 30 button at
    // the origin has its centre at 26, 15 rather than 25, 14. All shapes scale with s, which is
    // 5.4 for that button.
    const QPointF c = QRectF(r).center();
    const double s = std::min(r.width(), r.height()) * 0.18;
    QPainterPath path;
    // The button shows what a press will do, so it carries two pause bars during playback and a
    // triangle otherwise. Any other action draws the square of the stop button.
    if (action == PreviewWindow::play_pause && playing) {
        path.addRect(QRectF(c.x() - s, c.y() - s * 1.1, s * 0.7, s * 2.2));
        path.addRect(QRectF(c.x() + s * 0.3, c.y() - s * 1.1, s * 0.7, s * 2.2));
    } else if (action == PreviewWindow::play_pause) {
        path.moveTo(c.x() - s * 0.8, c.y() - s * 1.2);
        path.lineTo(c.x() + s * 1.2, c.y());
        path.lineTo(c.x() - s * 0.8, c.y() + s * 1.2);
        path.closeSubpath();
    } else {
        path.addRect(QRectF(c.x() - s, c.y() - s, s * 2, s * 2));
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, colour);
    p.restore();
}

} // namespace

void PreviewWindow::paint_buttons(QPainter& p) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& button = buttons_[i];
        // hover_ is -1 when no button is under the pointer, which matches no index.
        const bool hot = static_cast<int>(i) == hover_;
        fill_round_rect(p, button.rect, hot ? kButtonHot : kButtonFill, dpi_);
        frame_round_rect(p, button.rect, hot ? kAccent : kButtonBorder, dpi_);
        QString caption;
        switch (button.action) {
        case play_pause:
        case stop:
            paint_glyph(p, button.rect, button.action, playing_, kText);
            // Continues the loop over the buttons, not the switch: the glyph takes the place of a
            // caption, so the text drawing below is skipped.
            continue;
        case set_in:
            caption = ui_text(TextId::in);
            break;
        case set_out:
            caption = ui_text(TextId::out);
            break;
        case reset:
            caption = ui_text(TextId::reset);
            break;
        case close_pane:
            caption = ui_text(TextId::close);
            break;
        case zoom_out:
            caption = QStringLiteral("\u2212");
            break;
        case zoom_in:
            caption = QStringLiteral("+");
            break;
        default:
            break;
        }
        draw_line_text(p, button.rect, caption, kText, Qt::AlignCenter);
    }
}

} // namespace vemo::gui
