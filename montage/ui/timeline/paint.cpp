// The timeline's paint: the order of the steps, the ruler, the drawing steps the rows share, the
// selected clip's markers, the range, the playhead and the bottom strip with the zoom buttons.
#include "montage/ui/timeline/paint.h"
#include "montage/model/clip_edits.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/fitted_text.h"
#include "montage/ui/timeline/paint_context.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

QRect q(const TimelineRect& r) {
    return rect_ltrb(r.left, r.top, r.right, r.bottom);
}

// An ellipse inside left..right - 1, top..bottom - 1 with the painter's 1-px black outline, as
// an ellipse drawn without choosing a pen looks.
void outlined_ellipse(QPainter& p, int left, int top, int right, int bottom, const QColor& fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    // A one-pixel outline covers one pixel more than the rectangle's size, so both sides are made
    // one smaller: left 10 and right 18 give width 7 and paint columns 10 to 17.
    p.drawEllipse(QRect(left, top, std::max(right - left - 1, 0), std::max(bottom - top - 1, 0)));
}

// Draws a labelled tick at each multiple of the major step and three dots at the quarters between.
// Each time is computed as k * step instead of being added up, so long rulers do not drift.
void paint_ruler(TlPaint& c) {
    QPainter& p = c.p;
    const int band_top = c.m.ruler_top, band_bottom = c.m.ruler_top + c.m.ruler_height;
    // The clip stays open over the right margin, so a label at the end of the band is not cut
    // there.
    p.setClipRect(rect_ltrb(c.m.header_width, 0, c.width, c.height));
    const int band_right = c.width - c.m.right_margin;
    fill_rect(p, rect_ltrb(c.m.header_width, band_top, band_right, band_bottom), rgb(61, 43, 88));
    const double step =
        ruler_major_step(c.axis.visible, band_right - c.m.header_width, c.w.editor.dpi);
    const bool tenths = step < 1;
    const double limit = std::min(c.axis.total, c.view_end);
    const int r = c.dip(1);
    const QColor tick(166, 132, 210), label(212, 197, 234), dot(139, 112, 176);
    // Starts at the last major tick at or before the view's start, because its dots and label may
    // reach into the view. With scroll 12.3 and step 5 the first tick is 10, and its dots at 12.5
    // and 13.75 are visible.
    for (double k = std::max(0.0, std::floor(c.scroll / step));; k += 1) {
        const double t = k * step;
        // The tolerance admits a tick that rounding puts just past the limit. The negated test
        // also ends the loop when t is not a number.
        if (!(t <= limit + 0.001))
            break;
        const int x = c.x(t);
        draw_line(p, x, band_bottom - c.dip(7), x, band_bottom, tick);
        const QString text = format_ruler_time(t, tenths);
        // Time runs leftwards in a right-to-left layout, so the label goes on the left of its
        // tick, still on the later side.
        if (c.rtl)
            c.text(rect_ltrb(x - c.dip(62), band_top, x - c.dip(4), band_bottom - c.dip(5)), text,
                   label, c.w.editor.font_normal, Qt::AlignRight);
        else
            c.text(rect_ltrb(x + c.dip(4), band_top, x + c.dip(62), band_bottom - c.dip(5)), text,
                   label, c.w.editor.font_normal, Qt::AlignLeft);
        for (int j = 1; j <= 3; ++j) {
            const double tq = t + step * j / 4;
            if (tq > limit)
                break;
            const int xq = c.x(tq);
            const int y = band_top + c.dip(5);
            outlined_ellipse(p, xq - r, y - r, xq + r + 1, y + r + 1, dot);
        }
    }
    draw_line(p, c.m.header_width, band_bottom - 1, band_right, band_bottom - 1, rgb(104, 76, 138));
}

void paint_clip_markers(TlPaint& c) {
    const int sel = c.w.editor.selection.clip;
    // A negative index, or one beyond the spans, draws nothing; the check also guards the lookup
    // below.
    if (sel < 0 || static_cast<std::size_t>(sel) >= c.spans.size())
        return;
    const TimelineRect row = c.row_rect(kClipRow);
    const ClipSpan span = c.spans[static_cast<std::size_t>(sel)];
    for (const auto& [t, colour] :
         {std::pair{span.start, rgb(46, 160, 67)}, std::pair{span.end, rgb(227, 179, 65)}}) {
        const int x = c.x(t);
        draw_line(c.p, x, row.top, x, row.bottom, colour);
        const QPoint triangle[3] = {
            {x - c.dip(5), row.top}, {x + c.dip(5), row.top}, {x, row.top + c.dip(7)}};
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(colour);
        c.p.drawPolygon(triangle, 3);
    }
}

void paint_range(TlPaint& c) {
    if (!c.w.range.active)
        return;
    const int x1 = c.x(c.w.range.start), x2 = c.x(c.w.range.end);
    // The two ends can come in either order, through the range itself or a mirrored axis, so they
    // are sorted before being cut to the track area. A range wholly outside the view leaves left
    // >= right and is skipped.
    const int left = std::max(c.m.header_width, std::min(x1, x2));
    const int right = std::min(std::max(x1, x2), c.width - c.m.right_margin);
    if (left >= right)
        return;
    QPainter& p = c.p;
    const QColor red(255, 107, 107);
    const int band_top = c.m.ruler_top, band_bottom = c.m.ruler_top + c.m.ruler_height;
    fill_rect(p, rect_ltrb(left, band_top, right, band_bottom), red);
    // The hatch pattern paints only its lines, so the blocks underneath stay visible.
    p.fillRect(rect_ltrb(left, c.m.tracks_top, right + 1, c.rows_bottom + 1),
               QBrush(red, Qt::BDiagPattern));
    draw_line(p, left, band_top, left, c.rows_bottom, red);
    draw_line(p, right - 1, band_top, right - 1, c.rows_bottom, red);
    p.setFont(c.w.editor.font_mono);
    p.setPen(rgb(29, 16, 16));
    // The length may run over the edges of a narrow range instead of being cut. The absolute value
    // serves a range whose end lies before its start.
    p.drawText(rect_ltrb(left, band_top, right, band_bottom),
               Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
               from_utf8(format_timecode(std::abs(c.w.range.end - c.w.range.start), true)));
}

// The position is not limited here: the clip set in paint_timeline hides a playhead outside the
// view, and cuts the line at the bottom of the tracks.
void paint_playhead(TlPaint& c) {
    const int x = c.x(c.w.editor.playhead);
    const QColor blue(76, 150, 255);
    const int top = c.m.ruler_top;
    draw_line(c.p, x, top, x, c.rows_bottom + 2, blue);
    outlined_ellipse(c.p, x - c.dip(4), top, x + c.dip(4), top + c.dip(8), blue);
}

void paint_vertical_scroll_bar(TlPaint& c, int maximum) {
    if (maximum <= 0)
        return;
    const int left = c.width - c.m.right_margin + c.dip(3);
    const int top = c.m.tracks_top, bottom = c.area.bottom;
    fill_rect(c.p, rect_ltrb(left, top, left + c.dip(4), bottom), rgb(43, 47, 53));
    const int v = bottom - top;
    const int span = v + maximum < 2 ? 1 : v + maximum;
    // The thumb takes the share of the track that the visible height has in the whole height: 300
    // visible with 100 to scroll gives 300 * 300 / 400 = 225. The product is formed in 64 bits so
    // that it cannot overflow an int.
    const int thumb = std::max(c.dip(12), static_cast<int>(static_cast<long long>(v) * v / span));
    const int scroll = c.w.timeline_row_state->vertical_scroll;
    // The thumb travels over the height it leaves free, so the greatest scroll puts its lower edge
    // at the bottom: in the example above, 300 - 225 = 75 pixels down.
    const int thumb_top =
        top + static_cast<int>(static_cast<long long>(v - thumb) * scroll / std::max(maximum, 1));
    fill_rect(c.p, rect_ltrb(left, thumb_top, left + c.dip(4), thumb_top + thumb),
              rgb(139, 112, 176));
}

void paint_read_outs(TlPaint& c) {
    const QString start = from_utf8(format_timecode(c.scroll, true));
    // Zoomed in, the second time is the end of the view; otherwise it is the project's own
    // duration, not the end of the axis.
    const QString end = from_utf8(
        format_timecode(c.axis.zoom > 1 ? c.view_end : project_duration(c.project), true));
    const int r = c.width - c.m.right_margin;
    const QRect left_box =
        rect_ltrb(c.m.header_width, c.rows_bottom + 2, c.m.header_width + c.dip(140), c.height);
    const QRect right_box = rect_ltrb(r - c.dip(140), c.rows_bottom + 2, r, c.height);
    const QColor grey(155, 163, 173);
    // In a right-to-left layout the two boxes change places, so the start time stands where time
    // begins.
    c.text(c.rtl ? right_box : left_box, start, grey, c.w.editor.font_mono,
           c.rtl ? Qt::AlignRight : Qt::AlignLeft, false);
    c.text(c.rtl ? left_box : right_box, end, grey, c.w.editor.font_mono,
           c.rtl ? Qt::AlignLeft : Qt::AlignRight, false);
}

void paint_overview(TlPaint& c) {
    if (c.axis.zoom <= 1)
        return;
    const TimelineRect r = c.w.timeline_overview_rect();
    if (r.width() <= c.dip(20))
        return;
    fill_round_rect(c.p, q(r), rgb(43, 47, 53));
    const int w = r.width();
    const double total = c.axis.total;
    // Times become pixels by their share of the total: on a strip 200 wide for 60 s, a view from
    // 15 to 30 s covers pixels 50 to 100.
    const int p0 = static_cast<int>(c.scroll / total * w);
    const int q0 = static_cast<int>(c.view_end / total * w);
    // Keeps the thumb at least 10 DIP wide, so a high zoom does not shrink it to a sliver.
    const int far = std::max(q0, p0 + c.dip(10));
    const QRect thumb = c.rtl ? rect_ltrb(r.right - far, r.top, r.right - p0, r.bottom)
                              : rect_ltrb(r.left + p0, r.top, r.left + far, r.bottom);
    fill_rect(c.p, thumb,
              c.w.timeline_drag.overview_dragging ? rgb(184, 120, 255) : rgb(139, 112, 176));
    // The clamp holds the mark on the strip even when the playhead is past the total.
    const int offset = static_cast<int>(w * std::clamp(c.w.editor.playhead / total, 0.0, 1.0));
    const int x = c.rtl ? r.right - offset : r.left + offset;
    draw_line(c.p, x, r.top, x, r.bottom, rgb(76, 150, 255));
}

void paint_zoom_buttons(TlPaint& c) {
    const double zoom = c.axis.zoom;
    for (int i = 0; i < 3; ++i) {
        const TimelineRect r = c.w.timeline_button_rect(i);
        // The plus button is lit while the axis's seconds exceed the zoom factor, so with 60 s it
        // goes dark at zoom 60. The minus and percentage buttons are lit only above zoom 1. This
        // decides the colours alone.
        const bool active = i == 1 ? c.axis.total > zoom : zoom > 1;
        fill_round_rect(c.p, q(r), active ? rgb(74, 54, 106) : rgb(43, 47, 53));
        const QString label = zoom_button_label(i, zoom);
        c.p.setFont(c.w.editor.font_normal);
        c.p.setPen(active ? rgb(240, 243, 247) : rgb(155, 163, 173));
        c.p.drawText(q(r), Qt::AlignCenter | Qt::TextSingleLine, label);
    }
}

} // namespace

QString zoom_button_label(int index, double zoom) {
    if (index == 0)
        return QString(QChar(0x2212));
    if (index == 1)
        return QStringLiteral("+");
    // A zoom of 1.5 reads 150%. A value that is not finite shows 100%, since rounding it to an
    // integer has no defined result.
    return QStringLiteral("%1%").arg(std::isfinite(zoom) ? std::llround(zoom * 100) : 100);
}

// The row's full rectangle, which may lie partly or wholly outside the track area; the clip of the
// caller cuts it.
TimelineRect TlPaint::row_rect(int r) const {
    const TimelineRowState& rows = *w.timeline_row_state;
    const int top =
        track_row_top(rows, r, m.tracks_top, m.row0_height, m.row_height, m.row5_height, m.row_gap);
    int h = r == kClipRow ? m.row0_height : r == kWaveformRow ? m.row5_height : m.row_height;
    // Row 0 gets no extra height, and the range check keeps the index inside the array.
    if (r > 0 && r < kTimelineRowCount)
        h += rows.extra[static_cast<std::size_t>(r)];
    return {m.header_width, top, width - m.right_margin, top + h};
}

// Draws the row's name and background and returns its rectangle. It also leaves the clip on the
// track area, so what the caller paints next cannot spill over the header column or the ruler.
TimelineRect TlPaint::draw_track_header(int r) {
    const TimelineRect row = row_rect(r);
    const QRect header = rect_ltrb(dip(8), row.top, m.header_width - dip(5), row.bottom);
    // Playback repaints only a band around the playhead: the name is fitted only when its
    // column is in the repaint.
    if (shows(header)) {
        p.setClipRect(rect_ltrb(0, area.top, width, area.bottom));
        // Intersecting with the track area's height keeps the name of a partly scrolled row off
        // the ruler and the bottom strip.
        p.setClipRect(header, Qt::IntersectClip);
        // The header column keeps its design width: a name too long for it ("Shapes and
        // images") is drawn a little smaller rather than cut.
        const QString name = ui_text(track_row_info(r).header_text_id);
        text(header, name, rgb(155, 163, 173),
             fitted_font(w.editor.font_small, header, name, kFittedHeaderSmallestShare),
             rtl ? Qt::AlignRight : Qt::AlignLeft);
    }
    p.setClipRect(rect_ltrb(m.header_width, area.top, width, area.bottom));
    fill_round_rect(p, q(row), rgb(43, 47, 53));
    return row;
}

void TlPaint::text(const QRect& rect, const QString& s, const QColor& colour, const QFont& font,
                   Qt::Alignment align, bool elide) {
    // The empty check is also what makes reading the first character further down valid.
    if (rect.width() <= 0 || s.isEmpty())
        return;
    // Shaping is the dearest part of a paint: text the clip hides entirely is not laid out.
    if (!shows(rect) || (p.hasClipping() && !p.clipBoundingRect().toAlignedRect().intersects(rect)))
        return;
    // The font has to be set first, as the painter's metrics describe its current font.
    p.setFont(font);
    const QFontMetrics metrics = p.fontMetrics();
    // Where neither the first character nor the ellipsis fits, eliding leaves nothing: the many
    // blocks a pixel or two wide at a low zoom skip the shaping.
    if (elide && rect.width() <= metrics.horizontalAdvance(QChar(0x2026)) &&
        rect.width() < metrics.horizontalAdvance(s.at(0)))
        return;
    p.setPen(colour);
    const QString shown = elide ? metrics.elidedText(s, Qt::ElideRight, rect.width()) : s;
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; the callers
    // have already picked the side.
    p.drawText(rect, align | Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextSingleLine, shown);
}

void TlPaint::draw_track_block(const TimelineRect& row, double start, double end,
                               const QString& caption, const QColor& fill, bool selected) {
    // Both ends are held within 0 and the project's length, and the end is not allowed before the
    // start. With a total of 10, a block from 12 to 15 collapses to the point 10.
    start = std::clamp(std::min(start, total_for_blocks), 0.0, total_for_blocks);
    end = std::max(std::min(end, total_for_blocks), start);
    const int x1 = x(start), x2 = x(end);
    const int left = std::min(x1, x2);
    // A block too short for the zoom is still drawn one pixel wide, unless it sits at the row's
    // right edge.
    const int right = std::max(std::max(x1, x2), std::min(left + 1, row.right));
    const QRect r = rect_ltrb(left, row.top + 1, right, row.bottom - 1);
    if (!shows(r))
        return;
    fill_round_rect(p, r, selected ? rgb(47, 98, 158) : fill);
    text(r, caption, rgb(240, 243, 247), w.editor.font_normal, Qt::AlignLeft);
}

void TlPaint::draw_edge_handles(const TimelineRect& row, double start, double end, bool selected) {
    const int half = dip(4) < 4 ? 3 : dip(4);
    const QColor fill = selected ? rgb(255, 214, 101) : rgb(157, 231, 217);
    const QColor line = selected ? rgb(116, 76, 18) : rgb(22, 82, 76);
    for (double t : {start, end}) {
        const int xe = x(t);
        // The extra pixel makes the width odd, so the handle is centred on the edge: with half 4
        // it is 9 pixels wide.
        const QRect r = rect_ltrb(xe - half, row.top + 3, xe + half + 1, row.bottom - 3);
        if (!shows(r))
            continue;
        fill_round_rect(p, r, fill);
        frame_round_rect(p, r, line);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 that makes the gap
        // below the grip lines match the one above.
        for (int gx : {xe - dip(1), xe + dip(1)})
            draw_line(p, gx, r.top() + dip(3), gx, r.bottom() + 1 - dip(3), line);
    }
}

// Times match within half a frame, 0.02 s at 25 fps, so small rounding differences do not lose the
// highlight.
bool TlPaint::key_highlighted(int kind, int item, double t) const {
    return w.editor.selection.key_kind == kind && w.editor.selection.key_item == item &&
           std::abs(w.editor.selection.key_time - t) <= 0.5 / fps;
}

void TlPaint::draw_diamond(int cx, int cy, int h, const QColor& fill, const QColor& outline) {
    const int reach = h + dip(1) + 1; // the outline's pen reaches beyond the corners
    if (!shows(QRect(cx - reach, cy - reach, 2 * reach + 1, 2 * reach + 1)))
        return;
    const QPoint pts[4] = {{cx, cy - h}, {cx + h, cy}, {cx, cy + h}, {cx - h, cy}};
    p.setPen(QPen(outline, dip(1)));
    p.setBrush(fill);
    p.drawPolygon(pts, 4);
}

void TlPaint::draw_keyframe_diamond(const TimelineRect& row, double t, int kind, int item) {
    const bool lit = key_highlighted(kind, item, t);
    const QColor blue(87, 199, 255);
    draw_diamond(x(t), (row.top + row.bottom) / 2, dip(lit ? 6 : 4), lit ? blue : rgb(43, 47, 53),
                 lit ? blue : rgb(255, 214, 101));
}

void TlPaint::draw_timeline_label(const TimelineRect& row, double start, double length,
                                  const QString& s, const QColor& fill) {
    const int x1 = x(start), x2 = x(start + length);
    // The label starts at the visible part of the item, so it stays readable when the item begins
    // outside the view.
    const int left = std::max(row.left, std::min(x1, x2));
    const int room = std::min(std::max(x1, x2), row.right) - left - dip(6);
    if (room <= dip(12) ||
        !shows(rect_ltrb(left + 3, row.top + 2, left + 3 + room, row.bottom - 2)))
        return;
    const int text_width = QFontMetrics(w.editor.font_normal).horizontalAdvance(s);
    // The chip fits its text plus 4 DIP on either side but never exceeds the room: at scale 1 with
    // room 100, a text 40 wide gets 48, and one 150 wide gets 100.
    const QRect chip = rect_ltrb(left + 3, row.top + 2,
                                 left + 3 + std::min(dip(8) + text_width, room), row.bottom - 2);
    fill_round_rect(p, chip, fill);
    text(chip.adjusted(dip(4), 0, -dip(4), 0), s, rgb(240, 243, 247), w.editor.font_normal,
         rtl ? Qt::AlignRight : Qt::AlignLeft);
}

// Settles the layout, scroll and axis first, then paints from that one context, so that all steps
// agree on where a time lies. It also writes to the room: both scroll positions may be corrected
// here.
void paint_timeline(TimelineRoom& w, QPainter& p, const QSize& size, const QRegion& dirty) {
    // Changed lane heights need a new layout of the window. The resize event with an unchanged
    // size is posted, not sent, so it is handled after this paint; the event queue takes ownership
    // of it.
    if (w.update_track_lane_heights())
        if (QWidget* frame = w.host.window())
            QCoreApplication::postEvent(frame, new QResizeEvent(frame->size(), frame->size()));
    const int width = size.width(), height = size.height();
    fill_rect(p, QRect(0, 0, width, height), rgb(36, 39, 43));
    TlPaint c(w, p);
    c.width = width;
    c.height = height;
    // An empty region means that everything is to be painted.
    c.dirty = dirty.isEmpty() ? QRegion(0, 0, width, height) : dirty;
    c.m = w.timeline_layout();
    const TimelineMetrics& m = c.m;
    // With no space for one row beside the header and below the ruler, only the background is
    // painted.
    if (!(m.header_width + w.host.dip(2) < width - m.right_margin &&
          m.ruler_height + w.host.dip(3) + m.ruler_top + m.row_height < height))
        return;
    const int track_bottom = std::max(height - m.bottom_strip, m.tracks_top + m.row_height);
    TimelineRowState& rows = *w.timeline_row_state;
    const int max_scroll = timeline_max_vertical_scroll(
        rows, m.tracks_top, track_bottom, m.row0_height, m.row_height, m.row5_height, m.row_gap);
    // The stored scroll may be too far after rows shrink or the window grows. Zero is applied last
    // and wins over a negative maximum. This must come before any row_rect call, which reads the
    // same row state.
    rows.vertical_scroll = std::max(std::min(rows.vertical_scroll, max_scroll), 0);

    // The floor keeps the total above zero for an empty project.
    c.total_for_blocks = std::max(project_duration(w.editor.project), 0.01);
    w.clamp_timeline_view();
    if (w.timeline_zoom > 1 && w.editor.playing) {
        const double visible = w.timeline_visible_seconds();
        if (!(w.editor.playhead >= w.timeline_scroll &&
              w.editor.playhead <= w.timeline_scroll + visible)) {
            // When playback leaves the zoomed view, the view jumps so that the playhead stands 5%
            // in: with 10 s visible and the playhead at 30.1, the scroll becomes 29.6. The second
            // clamp is needed as this can pass the end.
            w.timeline_scroll = w.editor.playhead - 0.05 * visible;
            w.clamp_timeline_view();
        }
    }
    // Read only now that the scroll is final; an earlier copy would place the blocks by the old
    // view.
    c.axis = w.timeline_axis();
    c.scroll = c.axis.scroll;
    c.view_end = c.axis.scroll + c.axis.visible;
    c.rtl = c.axis.rtl;
    c.fps =
        std::clamp(std::isfinite(w.editor.project.fps) ? w.editor.project.fps : 30.0, 1.0, 120.0);
    c.area = {m.header_width, m.tracks_top, width - m.right_margin, track_bottom};
    c.spans = clip_start_times(w.editor.project);

    p.save();
    paint_ruler(c);
    paint_clip_row(c);
    paint_transition_row(c);
    paint_title_rows(c);
    paint_summary_rows(c);
    paint_waveform_row(c);
    paint_lane_rows(c);
    // Must be set before the markers, range, playhead and read-outs, as the steps below take their
    // lower edge from it.
    c.rows_bottom = std::min(c.row_rect(kGraphicRow).bottom, track_bottom);
    // The rows leave their own clips behind, so a new one is set. It starts below the ruler, which
    // keeps the markers of a scrolled clip row off it; the next one starts at 0, because the range
    // and playhead do reach into the ruler.
    p.setClipRect(rect_ltrb(m.header_width, m.tracks_top, width, track_bottom));
    paint_clip_markers(c);
    p.setClipRect(rect_ltrb(m.header_width, 0, width, track_bottom));
    paint_range(c);
    paint_playhead(c);
    paint_live_level(c);
    // The bottom strip lies outside the track clip, so clipping is turned off for the remaining
    // steps.
    p.setClipping(false);
    paint_vertical_scroll_bar(c, max_scroll);
    paint_read_outs(c);
    paint_overview(c);
    paint_zoom_buttons(c);
    p.restore();
    flush_thumbnail_requests(c);
}

} // namespace vemo::gui
