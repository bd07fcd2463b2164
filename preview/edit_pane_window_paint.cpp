// The edit pane window's painting: header, preview, toolbar, timeline, zoom buttons, scroll row
// and hint, into Qt's back buffer in one pass.
#include "preview/edit_pane_window.h"

#include "preview/preview_text.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

const QColor kBackground(0x1B, 0x1D, 0x21);
const QColor kText(0xE8, 0xEA, 0xED);
const QColor kMuted(0x6B, 0x72, 0x7A);
const QColor kSecondary(0x9B, 0xA3, 0xAD);
const QColor kPreviewFill(0x11, 0x12, 0x15);
const QColor kPreviewBorder(0x2A, 0x2D, 0x33);
const QColor kButton(0x30, 0x34, 0x3A);
const QColor kButtonHot(0x3B, 0x40, 0x48);
const QColor kButtonBorder(0x46, 0x4B, 0x53);
const QColor kAccent(0x2F, 0x81, 0xF7);
const QColor kTimeline(0x1E, 0x20, 0x26);
const QColor kRowHeader(0x2C, 0x2F, 0x37);
const QColor kRowHeaderText(0xC4, 0xCA, 0xD2);
const QColor kTrack(0x26, 0x29, 0x30);
const QColor kRuler(0x3D, 0x2B, 0x58);
const QColor kTick(0xA6, 0x84, 0xD2);
const QColor kTickLabel(0xD4, 0xC5, 0xEA);
const QColor kMinorTick(0x8B, 0x70, 0xB0);
// Neighbouring segments take these by k % 2, so the border between two blocks shows even where
// both come from the same source.
const QColor kVideoBlock[2] = {QColor(0x3A, 0x41, 0x4B), QColor(0x32, 0x38, 0x41)};
const QColor kAudioBlock[2] = {QColor(0x24, 0x3C, 0x48), QColor(0x20, 0x35, 0x40)};
const QColor kNameBand(0x21, 0x23, 0x2B);
const QColor kNameText(0xF0, 0xF3, 0xF7);
const QColor kOutline(0x60, 0x56, 0x6E);
const QColor kSelected(0xB8, 0x78, 0xFF);
const QColor kWave(0x55, 0xA5, 0xA0);
const QColor kDrop(0xFF, 0xD6, 0x65);
const QColor kRange(0xFF, 0x6B, 0x6B);
const QColor kRangeText(0x1D, 0x10, 0x10);
const QColor kPlayhead(0x4C, 0x96, 0xFF);
const QColor kZoomOn(0x4A, 0x36, 0x6A);
const QColor kInput(0x2B, 0x2F, 0x35);
const QColor kThumb(0x8B, 0x70, 0xB0);
const QColor kThumbDragged(0xB8, 0x78, 0xFF);

// Gives the edge just past the last pixel, while QRect::right() gives the last pixel itself. For x
// = 10 and width = 5, right() is 14 and this is 15. The layout arithmetic below works with such
// exclusive edges, as does bottom_of().
int right_of(const QRect& r) {
    return r.x() + r.width();
}
int bottom_of(const QRect& r) {
    return r.y() + r.height();
}

// Horizontal placement that QPainter does not mirror again under a right-to-left painter.
int h_align(bool right) {
    return Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft);
}

// Measures with the painter's current font, so the caller must set the font before the call. A
// rectangle without area draws nothing.
void draw_elided(QPainter& p, const QRect& r, int flags, const QString& text) {
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.drawText(r, flags | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

QString file_name(const std::filesystem::path& p) {
    return QString::fromStdString(p.filename().string());
}

} // namespace

// Paints from back to front: the background must come first because everything after it draws over
// it. Each paint_ helper sets the fonts and pens it needs, so the hint at the end sets its own
// again.
void EditPaneWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fill_rect(p, rect(), kBackground);
    const bool rtl = ui_is_rtl();
    // Header: the time at the end side, the title elided so it never runs under the time.
    const QString time = QStringLiteral("\u200E") + format_timestamp(pane_->playhead()) +
                         QStringLiteral(" / ") + format_timestamp(pane_->total_duration());
    // The text starts with U+200E, a left-to-right mark, which keeps the two times and the slash
    // in reading order in a right-to-left interface. The other timestamps in this window carry the
    // same mark.
    p.setFont(mono_);
    p.setPen(kText);
    p.drawText(header_, h_align(!rtl) | Qt::AlignVCenter | Qt::TextSingleLine, time);
    // The width has to be measured while the monospaced font is still set, because the title's
    // room is what this text leaves over.
    const int time_width = p.fontMetrics().horizontalAdvance(time);
    p.setFont(font_);
    p.setPen(kSecondary);
    // The title starts with the whole header and gives up the time's width plus a gap on the side
    // where the time stands: the left under a right-to-left interface, the right otherwise.
    QRect title = header_;
    if (rtl)
        title.setLeft(title.left() + time_width + dip(8));
    else
        title.setRight(title.right() - time_width - dip(8));
    draw_elided(p, title, h_align(rtl) | Qt::AlignVCenter, title_text());
    paint_preview(p);
    paint_toolbar(p);
    paint_timeline(p);
    p.setFont(font_);
    p.setPen(kMuted);
    // A hint row laid out with no height leaves the hint out.
    if (hint_.height() > 0)
        p.drawText(hint_, h_align(rtl) | Qt::AlignVCenter | Qt::TextWordWrap,
                   ui_text(TextId::timeline_keys_hint));
}

// Shows either the current picture, fitted and centred, or, for audio-only panes and while no
// frame is there, the name and position of the source under the playhead. A preview less than 8
// dip high paints nothing, not even its border.
void EditPaneWindow::paint_preview(QPainter& p) {
    if (preview_.height() < dip(8))
        return;
    fill_rect(p, preview_, kPreviewFill);
    const QImage& frame = pane_->shown_frame();
    if (!pane_->audio_only() && pane_->has_frame() && !frame.isNull()) {
        // The smaller ratio makes the whole picture fit and keeps its shape. A 1440 x 1080 frame
        // in a 640 x 360 preview gives min(0.333, 0.444), so it is drawn 480 x 360 with 80 pixels
        // free on either side. The factor may exceed 1, so small frames are enlarged.
        const double k = std::min(static_cast<double>(preview_.height()) / frame.height(),
                                  static_cast<double>(preview_.width()) / frame.width());
        // A very long, thin frame could round to zero pixels on one side; one pixel is the least
        // that is drawn.
        const int w = std::max(1, static_cast<int>(std::lround(frame.width() * k)));
        const int h = std::max(1, static_cast<int>(std::lround(frame.height() * k)));
        const QRect target(preview_.left() + (preview_.width() - w) / 2,
                           preview_.top() + (preview_.height() - h) / 2, w, h);
        // Save and restore keep the smooth scaling hint from reaching the drawing that follows.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame);
        p.restore();
    } else {
        double o = 0;
        // segment_at() also yields the offset into the segment through o. A negative index means
        // no segment lies at the playhead, and then only the fill and the border are painted.
        const int i = pane_->segment_at(pane_->playhead(), &o);
        if (i >= 0) {
            const EditSegment& seg = pane_->segments()[static_cast<std::size_t>(i)];
            // The middle line splits the text: the file name sits in the 22 dip above it and the
            // time in the 22 dip below.
            const int mid = preview_.top() + preview_.height() / 2;
            p.setFont(semibold_);
            p.setPen(kText);
            draw_elided(p, rect_ltrb(preview_.left(), mid - dip(22), right_of(preview_), mid),
                        Qt::AlignCenter,
                        file_name(pane_->sources()[static_cast<std::size_t>(seg.source)].path));
            p.setFont(mono_);
            p.setPen(kSecondary);
            // This is the position inside the source file, not on the timeline: a segment cut in
            // at 12 s with the playhead 3 s into it shows 15 s.
            p.drawText(rect_ltrb(preview_.left(), mid, right_of(preview_), mid + dip(22)),
                       Qt::AlignCenter | Qt::TextSingleLine,
                       QStringLiteral("\u200E") + format_timestamp(seg.in_s + o));
        }
    }
    // Drawn last in both cases, so the border lies on top of a picture that fills the preview.
    frame_round_rect(p, preview_, kPreviewBorder);
}

// hovered_ is an index into buttons_, so it has to be compared with the loop index. A disabled
// button does not light up under the pointer and gets muted text.
void EditPaneWindow::paint_toolbar(QPainter& p) {
    p.setFont(font_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto& [rect, c] = buttons_[i];
        const bool enabled = toolbar_button_enabled(c);
        const bool hot = enabled && static_cast<int>(i) == hovered_;
        fill_round_rect(p, rect, hot ? kButtonHot : kButton);
        frame_round_rect(p, rect, hot ? kAccent : kButtonBorder);
        p.setPen(enabled ? kText : kMuted);
        // The play button's label depends on the playback state, so whatever starts or stops
        // playback has to cause a repaint.
        const QString label = c == EditCommand::play_pause && pane_->playing()
                                  ? QStringLiteral("⏸")
                                  : edit_button_label(c);
        // A narrow pane shortens the texts; the tooltip keeps them whole.
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(label, Qt::ElideRight, rect.width() - dip(4)));
    }
}

// Settles the view first and then paints from back to front: row headers, ruler, segments, drop
// mark, range, playhead and the scroll row. It can change the pane's view while painting.
// Thumbnails it fails to find are collected on the way and requested in one batch at the end.
void EditPaneWindow::paint_timeline(QPainter& p) {
    EditPane& pane = *pane_;
    const bool rtl = ui_is_rtl();
    pane.clamp_view();
    // During zoomed playback the view follows the playhead once it leaves the visible part, and
    // puts it 5% of the span after the view's start. With a 20 s span and the playhead at 20.1 s,
    // the view is set to start at 19.1 s. This must happen before the span and start are read
    // below, or ruler and blocks would mix two views.
    if (pane.playing() && pane.zoom() > 1 &&
        (pane.playhead() < pane.view_start() ||
         pane.playhead() > pane.view_start() + pane.visible_span()))
        pane.set_view(pane.zoom(), pane.playhead() - pane.visible_span() * 0.05);
    const double span = pane.visible_span();
    const double view_start = pane.view_start();
    const double view_end = view_start + span;
    const double total = pane.total_duration();
    // At least 1, because the width is a divisor for the ruler step, the thumbnail tiles and the
    // waveform columns.
    const int w = std::max(1, track_right_ - track_left_);
    const int ruler_bottom = bottom_of(ruler_);
    const int audio_bottom = bottom_of(audio_);
    // The label column can lie on either side of the track, so the outer edges are found with min
    // and max.
    fill_rect(p,
              rect_ltrb(std::min(track_left_, label_left_), ruler_.top(),
                        std::max(label_right_, track_right_), audio_bottom),
              kTimeline);
    // Row headers: the label cell, then the row's track part.
    auto header = [&](const QRect& row, TextId text_id) {
        // A row laid out with no height gets neither a label nor a track.
        if (row.height() <= 0)
            return;
        const QRect cell = rect_ltrb(label_left_, row.top(), label_right_, bottom_of(row));
        fill_rect(p, cell, kRowHeader);
        p.setPen(kRowHeaderText);
        p.setFont(font_);
        draw_elided(p, cell, Qt::AlignCenter, ui_text(text_id));
        fill_rect(p, row, kTrack);
    };
    if (!pane.audio_only())
        header(video_, TextId::video);
    header(audio_, TextId::audio);

    p.save();
    // Blocks, ruler labels and the playhead may reach past the visible time; the clip keeps them
    // out of the label column until the restore() below.
    p.setClipRect(rect_ltrb(track_left_, ruler_.top(), track_right_, audio_bottom + 1));
    // Ruler: a major tick with its label every e seconds, three minor marks between.
    fill_rect(p, ruler_, kRuler);
    // The values must stay in ascending order, because the search below stops at the first one
    // that fits.
    static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1,   2,   5,    10,   15,  30,
                                        60,  120, 300, 600, 900, 1800, 3600, 7200};
    double e = 7200;
    // Takes the smallest step whose major ticks stand at least 72 dip apart. With a 60 s span on
    // 720 pixels and 72 dip being 72 pixels, the limit is 60 * 72 / 720 = 6 s, so the step is 10
    // s. If none is large enough, 7200 stays.
    for (double s : kSteps)
        if (s >= span * dip(72) / w) {
            e = s;
            break;
        }
    p.setFont(font_);
    const double ruler_end = std::min(total, view_end);
    // Starts at the multiple of the step at or before the view start, so a label that is partly
    // scrolled out is still drawn: for a start of 23 s and a step of 10 s that is 20 s. The 0.001
    // keeps a tick exactly at the end from being lost to rounding in the repeated addition.
    for (double j = std::floor(view_start / e) * e; j <= ruler_end + 0.001; j += e) {
        const int x = time_to_x(j);
        draw_line(p, x, ruler_bottom - dip(7), x, ruler_bottom, kTick);
        p.setPen(kTickLabel);
        // The label stands on the side of the tick towards which time runs, which is the left in a
        // right-to-left interface.
        const QRect box =
            rtl ? rect_ltrb(x - dip(62), ruler_.top(), x - dip(4), ruler_bottom - dip(5))
                : rect_ltrb(x + dip(4), ruler_.top(), x + dip(62), ruler_bottom - dip(5));
        p.drawText(box, h_align(rtl) | Qt::AlignVCenter | Qt::TextSingleLine,
                   ruler_label(j, e < 1));
        for (int k = 1; k <= 3; ++k) {
            // Quarters of the step: for 10 s the marks fall 2.5, 5 and 7.5 s after the major tick.
            // None is drawn beyond the end of the view or of the material.
            const double minor = j + e * 0.25 * k;
            if (minor > ruler_end)
                break;
            const int mx = time_to_x(minor);
            fill_rect(p, QRect(mx, ruler_.top() + dip(4), dip(2), dip(2)), kMinorTick);
        }
    }
    // Segments.
    std::vector<std::pair<int, int>> missing;
    // Running start of the current segment on the timeline. Segments lie end to end, so lengths of
    // 4 s and 6 s start at 0 and 4. It has to advance for segments outside the view as well.
    double s = 0;
    for (std::size_t k = 0; k < pane.segments().size(); ++k) {
        const EditSegment& seg = pane.segments()[k];
        const double end = s + seg.length();
        if (view_start <= end && view_end >= s) {
            // In a right-to-left interface the start of a segment lies to the right of its end, so
            // the edges are ordered before they are used as left and right.
            const int x1 = std::min(time_to_x(s), time_to_x(end));
            const int x2 = std::max(time_to_x(s), time_to_x(end));
            const EditSource& src = pane.sources()[static_cast<std::size_t>(seg.source)];
            const QString name = file_name(src.path);
            const QColor outline = static_cast<int>(k) == pane.selected() ? kSelected : kOutline;
            // The visible part of the block. Names are placed in it so that they stay readable
            // when the segment's beginning is scrolled away, and the waveform loop visits just
            // these columns.
            const int band_l = std::max(x1, track_left_);
            const int band_r = std::min(track_right_, x2);
            if (!pane.audio_only()) {
                const QRect block =
                    rect_ltrb(x1, video_.top() + dip(2), x2, bottom_of(video_) - dip(2));
                fill_rect(p, block, kVideoBlock[k % 2]);
                if (src.details.has_video && src.details.width > 0 && src.details.height > 0 &&
                    block.height() > 0) {
                    const int h = block.height();
                    // The tile keeps the video's shape at the block's height: 1920 x 1080 at a
                    // height of 54 gives 96 pixels. The minimum of 24 dip limits the number of
                    // tiles for tall, narrow videos.
                    const int tw =
                        std::max(dip(24), src.details.width * h / std::max(1, src.details.height));
                    // Seconds of timeline under one tile: 96 pixels of a 720 pixel track that
                    // shows 60 s cover 8 s.
                    const double o = span * tw / w;
                    // Sample times are rounded to multiples of this many milliseconds. With a step
                    // of 8000, samples at 6.9 s and 7.1 s both become 8000, so a small shift of
                    // the cut finds the same cached picture.
                    const int step = std::max(40, static_cast<int>(o * 1000));
                    p.save();
                    // Intersecting keeps the track's clip in force and cuts the last tile at the
                    // end of the block.
                    p.setClipRect(block, Qt::IntersectClip);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    // Skips the tiles that end before the view. They are counted from the
                    // segment's start, so they stay put while scrolling: with the segment at 10 s,
                    // 8 s tiles and the view at 53 s, n is 5 and the first tile starts at 50 s.
                    const double n = std::max(0.0, std::floor(std::max(view_start - s, 0.0) / o));
                    for (double t = s + n * o; t < std::min(view_end, end); t += o) {
                        // Samples the middle of the tile in source time, but no later than 1 ms
                        // before the segment's out point, as the last tile may reach past it.
                        const double st = std::min(t - s + seg.in_s + o / 2, seg.out_s - 0.001);
                        const int ms = step * static_cast<int>(std::llround(st * 1000 / step));
                        const EditThumbnail* thumb = pane.thumbnails().use({seg.source, ms});
                        if (!thumb) {
                            // One pass asks for at most 64 pictures; tiles beyond that are found
                            // missing again at a later repaint.
                            if (missing.size() < 64)
                                missing.push_back({seg.source, ms});
                            // Until the exact picture has been decoded, another one may fill the
                            // tile. If there is none either, the block's colour shows through.
                            thumb = pane.thumbnails().stand_in({seg.source, ms});
                        }
                        if (thumb && !thumb->image.isNull()) {
                            // Both edges come from time_to_x(), so adjoining tiles round to the
                            // same pixel and leave no gap between them.
                            const int a = std::min(time_to_x(t), time_to_x(t + o));
                            const int b = std::max(time_to_x(t), time_to_x(t + o));
                            p.drawImage(QRect(a, block.top(), b - a, h), thumb->image);
                        }
                    }
                    p.restore();
                }
                // Blocks under 60 dip wide carry no name.
                if (block.width() >= dip(60)) {
                    const QRect band =
                        rect_ltrb(band_l, bottom_of(block) - dip(13), band_r, bottom_of(block));
                    fill_rect(p, band, kNameBand);
                    p.setFont(mono_);
                    p.setPen(kNameText);
                    draw_elided(p, band.adjusted(dip(3), 0, -dip(3), 0),
                                h_align(rtl) | Qt::AlignVCenter, name);
                }
                // Drawn after the pictures and the name band, which would otherwise cover the
                // outline that marks the selected segment.
                frame_round_rect(p, block, outline, ui_dpi());
            }
            const QRect ablock =
                rect_ltrb(x1, audio_.top() + dip(2), x2, bottom_of(audio_) - dip(2));
            fill_rect(p, ablock, kAudioBlock[k % 2]);
            if (!src.peaks.empty()) {
                // One column at a time, from the peaks under that column only.
                const int hh = std::max(1, ablock.height() / 2 - dip(2));
                const int yc = (ablock.top() + bottom_of(ablock)) / 2;
                const double column = span / w;
                const std::size_t count = src.peaks.size();
                for (int px = band_l; px < band_r; ++px) {
                    // From pixel to timeline time, then to source time: 33 s on the timeline in a
                    // segment that starts at 30 s and is cut in at 12 s is 15 s in the source.
                    const double a = x_to_time(px) - s + seg.in_s;
                    // The 40 is the number of peaks per second and must match kPeaksPerSecond in
                    // edit_pane_workers.cpp. A column at 2.5 s starts with peak 100. Rounding to
                    // pixels can put the time slightly below zero, which must not be cast to an
                    // unsigned type.
                    const auto lo = static_cast<std::size_t>(std::max(0.0, a * 40));
                    const auto hi = static_cast<std::size_t>(std::max(0.0, (a + column) * 40));
                    float d = 0;
                    // The upper index is included, so a column narrower than one peak still reads
                    // one. Columns past the last peak find none and draw as silence.
                    for (std::size_t i = lo; i <= hi && i < count; ++i)
                        d = std::max(d, src.peaks[i]);
                    const int amp = std::max(1, static_cast<int>(d * hh));
                    fill_rect(p, QRect(px, yc - amp, 1, 2 * amp + 1), kWave);
                }
            } else if (!src.details.has_audio) {
                // The dash is just for sources without sound. A source that has sound but no peaks
                // yet leaves the block plain.
                p.setFont(font_);
                p.setPen(kMuted);
                p.drawText(ablock, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("—"));
            }
            // Without a video row there is no name band, so the name goes to the top of the audio
            // block.
            if (pane.audio_only() && ablock.width() >= dip(60)) {
                p.setFont(mono_);
                p.setPen(kNameText);
                draw_elided(p,
                            rect_ltrb(band_l + dip(4), ablock.top() + dip(1), band_r - dip(4),
                                      ablock.top() + dip(15)),
                            h_align(rtl) | Qt::AlignVCenter, name);
            }
            frame_round_rect(p, ablock, outline, ui_dpi());
        }
        s = end;
    }
    // Where a dragged segment would land.
    if (mode_ == Mode::move && moved_ && move_target_ >= 0) {
        const int x = time_to_x(pane.segment_start(move_target_));
        fill_rect(p, rect_ltrb(x - dip(2), ruler_bottom, x + dip(2), audio_bottom), kDrop);
    }
    if (pane.range_active()) {
        const int xa = time_to_x(pane.range_anchor());
        const int xb = time_to_x(pane.range_end());
        // The range may have been dragged either way, and right-to-left layout flips it once more,
        // so its edges are sorted and then cut to the track. A range that is empty or out of view
        // fails the test below.
        const int l = std::max(track_left_, std::min(xa, xb));
        const int r = std::min(std::max(xa, xb), track_right_);
        if (l < r) {
            fill_rect(p, rect_ltrb(l, ruler_.top(), r, ruler_bottom), kRange);
            // The hatch pattern leaves the space between its lines unpainted, so the segments
            // remain visible under the range.
            p.fillRect(rect_ltrb(l, ruler_bottom, r + 1, audio_bottom + 1),
                       QBrush(kRange, Qt::BDiagPattern));
            draw_line(p, l, ruler_.top(), l, audio_bottom, kRange);
            draw_line(p, r - 1, ruler_.top(), r - 1, audio_bottom, kRange);
            p.setFont(mono_);
            p.setPen(kRangeText);
            p.drawText(rect_ltrb(l, ruler_.top(), r, ruler_bottom),
                       Qt::AlignCenter | Qt::TextSingleLine,
                       QStringLiteral("\u200E") +
                           format_timestamp(std::abs(pane.range_end() - pane.range_anchor())));
        }
    }
    // Painted after segments and range so that neither covers the playhead.
    const int x = time_to_x(pane.playhead());
    draw_line(p, x, ruler_.top(), x, audio_bottom, kPlayhead);
    p.setPen(Qt::NoPen);
    p.setBrush(kPlayhead);
    p.drawEllipse(rect_ltrb(x - dip(5), ruler_.top(), x + dip(5), ruler_.top() + dip(9)));
    p.setBrush(Qt::NoBrush);
    // Ends the track clip, which would otherwise cut off the scroll row.
    p.restore();
    paint_scroll_row(p);
    // The request replaces the worker's queue, so tiles of an earlier view that are still waiting
    // are dropped in favour of those now on screen.
    if (!missing.empty())
        pane.request_thumbnails(missing);
}

// Paints the zoom group and the time labels at every zoom, and the scrollbar just when zoomed in.
void EditPaneWindow::paint_scroll_row(QPainter& p) {
    const EditPane& pane = *pane_;
    const bool rtl = ui_is_rtl();
    p.setFont(font_);
    for (int i = 0; i < 3; ++i) {
        const QRect r = zoom_button_rect(i);
        const bool on = zoom_button_enabled(i);
        fill_round_rect(p, r, on ? kZoomOn : kInput);
        p.setPen(on ? kNameText : kSecondary);
        // Button 0 zooms out, button 1 zooms in, and button 2 shows the current zoom: 1.5 reads
        // 150%.
        const QString label =
            i == 0   ? QStringLiteral("\u2212")
            : i == 1 ? QStringLiteral("+")
                     : QString::number(std::lround(pane.zoom() * 100)) + QLatin1Char('%');
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    // Time labels: the view start at the start side (after the zoom group), the view end or
    // the whole duration at the other.
    const int shift = start_label_shift();
    const int top = scroll_.top();
    const int bottom = bottom_of(scroll_);
    const QRect start_box =
        rtl ? rect_ltrb(track_right_ - shift - dip(104), top, track_right_ - shift, bottom)
            : rect_ltrb(track_left_ + shift, top, track_left_ + shift + dip(104), bottom);
    const QRect end_box = rtl ? rect_ltrb(track_left_, top, track_left_ + dip(104), bottom)
                              : rect_ltrb(track_right_ - dip(104), top, track_right_, bottom);
    const double end =
        pane.zoom() > 1 ? pane.view_start() + pane.visible_span() : pane.total_duration();
    p.setFont(mono_);
    p.setPen(kSecondary);
    p.drawText(start_box, h_align(rtl) | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("\u200E") + format_timestamp(pane.view_start()));
    p.drawText(end_box, h_align(!rtl) | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("\u200E") + format_timestamp(end));
    if (pane.zoom() <= 1)
        return;
    const QRect bar = scrollbar_rect();
    if (bar.isEmpty())
        return;
    fill_round_rect(p, bar, kInput);
    // The lower bound keeps the divisions below defined for an empty timeline.
    const double total = std::max(pane.total_duration(), 0.001);
    const int bw = bar.width();
    // The thumb's ends are offsets from the bar's time zero. On a 400 pixel bar for 100 s, a view
    // from 25 s to 45 s gives 100 and 180. The thumb is widened to at least 10 dip so it can be
    // grabbed, but it does not pass the end of the bar.
    const int a = static_cast<int>(std::lround(pane.view_start() / total * bw));
    const int b =
        std::min(bw, std::max(static_cast<int>(std::lround(
                                  (pane.view_start() + pane.visible_span()) / total * bw)),
                              a + dip(10)));
    // Right-to-left layout measures the same offsets from the right edge, so 100 to 180 on a 400
    // pixel bar covers pixels 220 to 300.
    const QRect thumb =
        rtl ? rect_ltrb(right_of(bar) - b, bar.top(), right_of(bar) - a, bottom_of(bar))
            : rect_ltrb(bar.left() + a, bar.top(), bar.left() + b, bottom_of(bar));
    fill_round_rect(p, thumb, mode_ == Mode::scroll ? kThumbDragged : kThumb);
    // The mark refers to the whole duration, not the view, so it also shows where the playhead is
    // when that is scrolled out of sight.
    const int mark =
        static_cast<int>(std::lround(std::clamp(pane.playhead() / total, 0.0, 1.0) * bw));
    const int mx = rtl ? right_of(bar) - mark : bar.left() + mark;
    draw_line(p, mx, bar.top(), mx, bottom_of(bar), kPlayhead);
}

} // namespace vemo::gui
