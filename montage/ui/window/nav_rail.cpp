// The frame's navigation rail and page header, which the window paints itself (they are never
// laid out by Qt): the rail's rows from the last layout, the current page's title over its panel.
#include "montage/ui/controls/fitted_text.h"
#include "montage/ui/layout/frame.h"
#include "montage/ui/window/montage_window.h"
#include "shell/draw.h"
#include "shell/icons.h"
#include "shell/ui_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

const QColor kRail(0x22, 0x24, 0x28);
const QColor kLine(0x39, 0x3D, 0x44);
const QColor kSelectedRow(0x2B, 0x3B, 0x52);
const QColor kHoverRow(0x2E, 0x33, 0x3A);
const QColor kAccentBar(0x2F, 0x81, 0xF7);
const QColor kSelectedGlyph(0x4C, 0x96, 0xFF);
const QColor kGlyph(0x9B, 0xA3, 0xAD);
const QColor kRowLabel(0xC4, 0xCA, 0xD2);
const QColor kTitleText(0xE8, 0xEA, 0xED);
const QColor kPanelFill(0x24, 0x27, 0x2B);

constexpr TextId kPageTitles[] = {
    TextId::project,      TextId::timeline,          TextId::transitions,
    TextId::titles,       TextId::shapes_and_images, TextId::filters,
    TextId::audio_tracks, TextId::video_overlays,    TextId::export_page};

// One line, vertically centred, elided at its end; from the right in right-to-left reading.
// The boxes are mirrored by hand already, so the alignment is absolute: Qt would swap it again in
// a right-to-left frame.
void draw_line_text(QPainter& painter, const QRect& box, const QString& text, bool rtl) {
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width());
    const int align = Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignAbsolute |
                      (rtl ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(box, align, shown);
}

// One line, or two where the text is wider than its box and the box is tall enough
// (fitted_lines), in a smaller font where a single word is still too wide (fitted_font); each
// line elided at its end should it still not fit.
void draw_fitted_text(QPainter& painter, const QRect& box, const QString& text, bool rtl) {
    painter.setFont(fitted_font(painter.font(), box, text));
    const QFontMetricsF metrics(painter.font());
    const QStringList lines = fitted_lines(metrics, box, text);
    if (lines.size() < 2) {
        draw_line_text(painter, box, text, rtl);
        return;
    }
    const int height = static_cast<int>(std::ceil(metrics.lineSpacing()));
    const int top = box.top() + (box.height() - 2 * height) / 2;
    for (int i = 0; i < 2; ++i)
        draw_line_text(painter, QRect(box.left(), top + i * height, box.width(), height), lines[i],
                       rtl);
}

} // namespace

void MontageWindow::paint_nav_rail(QPainter& painter, const QRect& rail) {
    const bool rtl = ui_is_rtl();
    painter.save();
    fill_rect(painter, rail, kRail);
    const int edge = rtl ? rail.left() : rail.right();
    draw_line(painter, edge, rail.top(), edge, rail.bottom() + 1, kLine);

    painter.setFont(font_semibold);
    painter.setPen(kTitleText);
    draw_fitted_text(painter,
                     rect_ltrb(rail.left() + dip(18), rail.top() + dip(14),
                               rail.right() + 1 - dip(18), rail.top() + dip(62)),
                     ui_text(TextId::vemo_montage_studio), rtl);

    for (std::size_t i = 0; i < nav_rows.size(); ++i) {
        const NavRow& r = nav_rows[i];
        const QRect row = r.row;
        const bool selected = r.kind == kNavPageRow && r.page == page;
        if (selected) {
            fill_round_rect(painter, row, kSelectedRow, dpi);
            const int bar_x = rtl ? row.right() + 1 - dip(3) : row.left();
            fill_rect(
                painter,
                QRect(bar_x, row.top() + dip(7), dip(3), std::max(0, row.height() - 2 * dip(7))),
                kAccentBar);
        } else if (static_cast<int>(i) == nav_hover) {
            fill_round_rect(painter, row, kHoverRow, dpi);
        }
        const int box_width = dip(30);
        const QRect glyph_box =
            rtl ? QRect(row.right() + 1 - dip(4) - box_width, row.top(), box_width, row.height())
                : QRect(row.left() + dip(4), row.top(), box_width, row.height());
        draw_icon(painter, r.glyph, QRectF(glyph_box), selected ? kSelectedGlyph : kGlyph, dip(16));
        const QRect label_box = rtl ? rect_ltrb(row.left() + dip(10), row.top(),
                                                glyph_box.left() - dip(2), row.bottom() + 1)
                                    : rect_ltrb(glyph_box.right() + 1 + dip(2), row.top(),
                                                row.right() + 1 - dip(10), row.bottom() + 1);
        painter.setFont(selected ? font_semibold : font_normal);
        painter.setPen(selected ? QColor(Qt::white) : kRowLabel);
        draw_fitted_text(painter, label_box, ui_text(r.label_text_id), rtl);
    }
    painter.restore();
}

void MontageWindow::paint_page_header(QPainter& painter) {
    if (page_panel_rect.isEmpty())
        return;
    const bool rtl = ui_is_rtl();
    const QRect& panel = page_panel_rect;
    painter.save();
    fill_round_rect(painter, panel, kPanelFill, dpi);
    frame_round_rect(painter, panel, kLine, dpi);
    const TextId title = page >= 0 && page <= 8 ? kPageTitles[page] : TextId::project;
    painter.setFont(font_semibold);
    painter.setPen(kTitleText);
    draw_line_text(painter,
                   rect_ltrb(panel.left() + dip(18), panel.top() + dip(12),
                             panel.right() + 1 - dip(18), panel.top() + dip(38)),
                   ui_text(title), rtl);
    draw_line(painter, panel.left() + dip(12), panel.top() + dip(42), panel.right() + 1 - dip(12),
              panel.top() + dip(42), kLine);
    painter.restore();
}

} // namespace vemo::gui
