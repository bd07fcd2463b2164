// The timeline's rows but the waveform row: clips, transitions, titles, the summary rows of the
// filters and the music, audio effects, overlays, subtitles and graphics.
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/names.h"
#include "montage/ui/timeline/paint.h"
#include "montage/ui/timeline/paint_context.h"
#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <algorithm>

namespace vemo::gui {
namespace {

QRect q(const TimelineRect& r) {
    return rect_ltrb(r.left, r.top, r.right, r.bottom);
}

const QColor kSelectedBlock(47, 98, 158);
const QColor kWhiteText(240, 243, 247);

// The rectangle of item n in a lane row: its lane when the row has lanes.
TimelineRect item_rect(const TimelineRect& row, const std::vector<int>& lanes_of, int lanes,
                       std::size_t n) {
    // With a single lane, or for an item without a lane of its own, the whole row is used.
    if (lanes >= 2 && n < lanes_of.size() && lanes_of[n] >= 0)
        return lane_rect(row, lanes_of[n], lanes);
    return row;
}

// Tells whether a selected transition index exists at this boundary, whose number of transitions
// may differ from another's. The tests for negative values come before the casts, which would turn
// -1 into a huge index, and the boundary is tested before it is used to index.
bool transition_index_valid(const MontageProject& project, int boundary, int index) {
    return boundary >= 0 && static_cast<std::size_t>(boundary) < project.transitions.size() &&
           index >= 0 &&
           static_cast<std::size_t>(index) <
               project.transitions[static_cast<std::size_t>(boundary)].size();
}

// The left of a chip of width c centred on `centre`, kept in the row.
int chip_left(const TimelineRect& row, int centre, int c) {
    // In a row from 100 to 900 a chip 132 wide centred on 880 moves from 814 to 768, and one
    // centred on 110 moves from 44 to 100. The left limit is applied last, so it wins if the chip
    // is wider than the row.
    const int left = centre - c / 2;
    return std::max(std::min(left, row.right - c), row.left);
}

} // namespace

// Builds each clip from the back forwards: thumbnails or a plain fill, name strip, frame, end
// handle, keyframe diamonds. Clips are painted in project order, so a later one covers what an
// earlier one paints beyond its end. The project's own keyframes come last, above all clips.
void paint_clip_row(TlPaint& c) {
    const TimelineRect row = c.draw_track_header(kClipRow);
    const MontageProject& project = c.project;
    // The spans are computed apart from the clips, so the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < project.clips.size() && i < c.spans.size(); ++i) {
        const Clip& clip = project.clips[i];
        const ClipSpan span = c.spans[i];
        const bool selected = c.w.is_clip_selected(static_cast<int>(i));
        // Right to left xa lies to the right of xb, which is why the code below orders them before
        // building rectangles.
        const int xa = c.x(span.start), xb = c.x(span.end);
        const int left = std::min(xa, xb);
        // A clip with its end handle wholly beside the track area paints nothing there.
        if (std::max(xa, xb) + c.dip(9) < c.area.left || left - c.dip(9) >= c.width)
            continue;
        // At least one pixel wide, so a very short clip stays visible when zoomed out.
        const QRect rect =
            rect_ltrb(left, row.top + 1, std::max(left + 1, std::max(xa, xb)), row.bottom - 1);
        // The end handle and the keyframe diamonds reach beyond the block.
        if (!c.shows(rect_ltrb(rect.left() - c.dip(9), row.top, rect.right() + 1 + c.dip(9),
                               row.bottom)) &&
            clip.keyframes.empty() && clip.grade_keyframes.empty()) {
            // Clips with keyframes do not come here: they are painted in full whatever the dirty
            // region is.
            paint_clip_thumbnails(c, i, rect); // draws nothing here, but asks for what it lacks
            continue;
        }
        // Neighbours alternate between two greys by index. Over thumbnails this fill is missing,
        // so a selected clip is then recognised by its frame and handle.
        if (!paint_clip_thumbnails(c, i, rect))
            fill_rect(c.p, rect,
                      selected ? kSelectedBlock : (i % 2 == 0 ? rgb(58, 65, 75) : rgb(50, 56, 65)));
        // The strip is held to the visible track area, so the name of a clip that starts before
        // the view still shows at the view's edge.
        const int strip_left = std::max(rect.left(), c.m.header_width);
        const int strip_right = std::min(rect.right() + 1, c.width - c.m.right_margin);
        // Measured on the visible part: a long clip of which less than 80 DIP is in view gets no
        // name.
        if (strip_right - strip_left >= c.dip(80)) {
            // QRect::bottom() is the last row inside the block; the + 1 turns it into the
            // exclusive edge that rect_ltrb takes.
            const QRect strip = rect_ltrb(strip_left, rect.bottom() + 1 - c.dip(12), strip_right,
                                          rect.bottom() + 1);
            fill_rect(c.p, strip, rgb(33, 35, 43));
            // Right to left a clip starts at its right edge and its end handle covers the left
            // one: the name stands where the clip starts, as it does left to right, isolated so
            // that its ellipsis stays at its own end.
            const QString name = file_label(clip.source, 28);
            c.text(strip, ui_is_rtl() ? isolated(name) : name, kWhiteText, c.w.editor.font_normal,
                   ui_is_rtl() ? Qt::AlignRight : Qt::AlignLeft);
        }
        frame_round_rect(c.p, rect, selected ? rgb(184, 120, 255) : rgb(96, 86, 110));
        // The handle is centred on the clip's end, half of it beyond the block. Hence the 9 DIP
        // added to the block in the tests above; widening the handle means widening those margins
        // too.
        const int xe = c.x(span.end);
        const QRect handle = rect_ltrb(xe - c.dip(9), row.top + 1, xe + c.dip(9), row.bottom - 1);
        fill_rect(c.p, handle, selected ? rgb(242, 245, 250) : rgb(169, 183, 200));
        c.p.setPen(QPen(rgb(29, 42, 56), 1));
        c.p.setBrush(Qt::NoBrush);
        // Qt draws an outline one pixel wider and taller than its rectangle, so it is shrunk to
        // stay on the handle.
        c.p.drawRect(handle.adjusted(0, 0, -1, -1));
        for (int gx : {xe - c.dip(3), xe + c.dip(2)})
            draw_line(c.p, gx, handle.top() + c.dip(4), gx, handle.bottom() + 1 - c.dip(4),
                      kSelectedBlock);
        // Key times count from the clip's start: a key at 1.5 in a clip starting at 20 s stands at
        // 21.5 s. The number tells the diamond code which kind of key it is, and the index which
        // clip owns it.
        for (const ClipKeyframe& k : clip.keyframes)
            c.draw_keyframe_diamond(row, span.start + k.time, 1, static_cast<int>(i));
        for (const GradeKeyframe& k : clip.grade_keyframes)
            c.draw_keyframe_diamond(row, span.start + k.time, 5, static_cast<int>(i));
    }
    // These keys belong to the project, so their times are already timeline times and the owner is
    // -1. They share kind 5 with the clips' grade keys.
    for (const GradeKeyframe& k : project.grade_keyframes)
        c.draw_keyframe_diamond(row, k.time, 5, -1);
}

// Each boundary gets a marker or a block for its extent and a chip with its names; during a drag a
// ghost chip is painted last, at the boundary under the pointer.
void paint_transition_row(TlPaint& c) {
    const TimelineRect row = c.draw_track_header(kTransitionRow);
    const MontageProject& project = c.project;
    const std::size_t count = std::min(project.clips.size(), project.transitions.size());
    int drag_from = -1, drag_to = -1;
    const bool dragging = dragged_transition(c, drag_from, drag_to);
    const int chip_width = std::min(row.width(), c.dip(132));
    // The chip stands over the middle of the overlap, or over the cut when there is none. With a
    // clip ending at 10 s and an overlap of 2 s the block runs from 8 to 10 s and the chip is
    // centred on 9 s.
    const auto chip_left_of = [&](std::size_t j) {
        const double u = c.spans[j].end, overlap = transition_overlap(project, j);
        return chip_left(row, overlap <= 0 ? c.x(u) : c.x(u - overlap / 2), chip_width);
    };
    const std::size_t chips = std::min(count, c.spans.size());
    // The left edge is worked out one chip ahead, so that each chip can be compared with the next
    // without computing either twice.
    int next_left = chips > 0 ? chip_left_of(0) : 0;
    for (std::size_t j = 0; j < chips; ++j) {
        const int b = static_cast<int>(j);
        const double u = c.spans[j].end;
        const double overlap = transition_overlap(project, j);
        const int left = next_left;
        if (j + 1 < chips)
            next_left = chip_left_of(j + 1);
        // Chips of boundaries beside the view pile up at the row's ends: one the next chip
        // covers exactly is not drawn (the markers and blocks under it are clipped away).
        const bool covered = j + 1 < chips && next_left == left;
        // A covered chip is left out, but its marker or block may still reach into the row. The
        // boundary is skipped altogether only if that lies outside too; the 2 and 3 DIP are the
        // marker's own reach.
        if (covered) {
            const int xu = c.x(u), xs = overlap <= 0 ? xu : c.x(u - overlap);
            const int from = std::min(xu, xs) - c.dip(2), to = std::max(xu, xs) + c.dip(3);
            if (to <= row.left || from >= row.right)
                continue;
        }
        // A boundary can hold several transitions, whose names are joined. With none the caption
        // stays empty and the chip text shows the cut's name instead.
        QString caption;
        for (const Transition& t : project.transitions[j]) {
            if (!caption.isEmpty())
                caption += QStringLiteral(" + ");
            caption += transition_name_text(t.type);
        }
        const bool selected = c.w.is_transition_selected(b);
        // Without an overlap the transition has no extent in time, so a narrow marker on the cut,
        // kept inside the row, stands in for the block.
        if (overlap <= 0) {
            const int xu = c.x(u);
            fill_rect(c.p,
                      rect_ltrb(std::max(row.left, xu - c.dip(2)), row.top + 2,
                                std::min(xu + c.dip(3), row.right), row.bottom - 2),
                      rgb(105, 111, 121));
        } else {
            c.draw_track_block(row, u - overlap, u, caption, rgb(121, 79, 168), selected);
        }
        if (!covered) {
            const QRect chip = rect_ltrb(left, row.top + 1, left + chip_width, row.bottom - 1);
            // The chip being dragged turns grey once the pointer is over another boundary. Over
            // its own it keeps its usual colour, as dropping there would move nothing.
            const QColor fill = dragging && b == drag_from && drag_to != b ? rgb(59, 62, 71)
                                : selected                                 ? kSelectedBlock
                                                                           : rgb(84, 61, 112);
            fill_rect(c.p, chip, fill);
            c.text(chip, transition_chip_text(b, caption), kWhiteText, c.w.editor.font_normal,
                   Qt::AlignHCenter);
        }
        // Marks the start of the selected overlap, provided the selection names a transition that
        // exists at this boundary.
        if (overlap > 0 && selected &&
            transition_index_valid(project, b, c.w.editor.selection.transition_index)) {
            const int xs = c.x(u - overlap);
            draw_line(c.p, xs, row.top + 2, xs, row.bottom - 2, rgb(245, 215, 110));
        }
    }
    // No ghost without a drop boundary. The negative tests come before the casts, and the selected
    // transition must exist at the source boundary because it is read from there below.
    if (!dragging || drag_from < 0 || drag_to < 0 || static_cast<std::size_t>(drag_from) >= count ||
        static_cast<std::size_t>(drag_to) >= count ||
        !transition_index_valid(project, drag_from, c.w.editor.selection.transition_index))
        return;
    // Wider than a chip, centred by the same rule and painted last, so it covers the chip at the
    // drop boundary.
    const int ghost_width = std::min(row.width(), c.dip(180));
    const double end_d = c.spans[static_cast<std::size_t>(drag_to)].end;
    const double overlap_d = transition_overlap(project, static_cast<std::size_t>(drag_to));
    const int left = chip_left(row, c.x(end_d - overlap_d / 2), ghost_width);
    const QRect ghost = rect_ltrb(left, row.top + 1, left + ghost_width, row.bottom - 1);
    fill_rect(c.p, ghost, rgb(39, 107, 208));
    // The ghost names just the one transition being moved, not the others at its source, together
    // with the clips of the boundary it would land on.
    const Transition& dragged =
        project.transitions[static_cast<std::size_t>(drag_from)]
                           [static_cast<std::size_t>(c.w.editor.selection.transition_index)];
    c.text(ghost, transition_chip_text(drag_to, transition_name_text(dragged.type)), Qt::white,
           c.w.editor.font_normal, Qt::AlignHCenter);
}

// Paints the titles that are not subtitles. Both kinds share project.titles and paint_lane_rows
// paints the rest, so the numbers in this row can have gaps.
void paint_title_rows(TlPaint& c) {
    const TimelineRect row = c.draw_track_header(kTitleRow);
    const MontageProject& project = c.project;
    const bool any = std::any_of(project.titles.begin(), project.titles.end(),
                                 [](const Title& t) { return t.kind != TitleKind::subtitle; });
    // A row without titles shows a dashed frame with an invitation to add one; a project holding
    // nothing but subtitles counts as such.
    if (!any) {
        const QRect frame = q(row).adjusted(c.dip(2), c.dip(2), -c.dip(2), -c.dip(2));
        c.p.setPen(QPen(rgb(108, 88, 136), c.dip(1), Qt::DashLine));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRect(frame.adjusted(0, 0, -1, -1));
        c.text(frame, ui_text(TextId::add_title), rgb(169, 149, 195), c.w.editor.font_normal,
               Qt::AlignHCenter, false);
    }
    int lanes = 1;
    const std::vector<int> lanes_of = c.w.assign_track_lanes(kTitleRow, lanes);
    // item_hit_order decides the painting order, and where two blocks overlap the later one is on
    // top. `n` remains the index in project.titles, which the selection and the keyframes go by.
    for (std::size_t n : item_hit_order(project.titles.size(), c.w.editor.selection.title)) {
        const Title& title = project.titles[n];
        if (title.kind == TitleKind::subtitle)
            continue;
        const TimelineRect r = item_rect(row, lanes_of, lanes, n);
        const bool selected = c.w.is_title_selected(static_cast<int>(n));
        // The title's text is cut to 36 characters before the badges are appended, so a long text
        // does not use up their place in the string.
        const QString caption =
            title_caption(n + 1, sanitize_list_text(from_utf8(title.text), 36)) +
            title_badges(title);
        c.draw_track_block(r, title.start, title.end, caption, rgb(39, 131, 120), selected);
        c.draw_edge_handles(r, title.start, title.end, selected);
        // Key times count from the title's start. Titles and subtitles use the same kind, 4, as
        // they share one list.
        for (const TitleKeyframe& k : title.keyframes)
            c.draw_keyframe_diamond(r, title.start + k.time, 4, static_cast<int>(n));
    }
}

// Both rows describe the project as a whole, so their block spans the full length. The headers are
// drawn in any case, since they also paint the row's background. The duration is asked for
// separately because total_for_blocks starts at 0.01 and not at 0.
void paint_summary_rows(TlPaint& c) {
    const bool has_length = project_duration(c.project) > 0;
    const QString filters = filters_row_caption(c.project);
    const TimelineRect filter_row = c.draw_track_header(kFilterRow);
    if (!filters.isEmpty() && has_length)
        c.draw_track_block(filter_row, 0, c.total_for_blocks, filters, rgb(139, 97, 61), false);
    const QString music = music_row_caption(c.project);
    const TimelineRect music_row = c.draw_track_header(kMusicRow);
    if (!music.isEmpty() && has_length)
        c.draw_track_block(music_row, 0, c.total_for_blocks, music, rgb(61, 112, 138), false);
}

// Paints four rows from top to bottom: audio effects, overlays, subtitles and graphics. The last
// three sort their items into lanes; the first lets its blocks use the whole row.
void paint_lane_rows(TlPaint& c) {
    const MontageProject& project = c.project;
    TimelineRoom& w = c.w;

    const TimelineRect effects_row = c.draw_track_header(kAudioEffectRow);
    for (std::size_t a = 0; a < project.audio_clips.size(); ++a) {
        const AudioClip& clip = project.audio_clips[a];
        // The caption depends on the playhead because a clip's shown volume can change along its
        // keyframes. An empty one means that there is nothing to report, and the clip gets no
        // block.
        const QString caption = audio_effects_caption(clip, w.editor.playhead);
        if (caption.isEmpty())
            continue;
        const double length = audio_clip_length(clip);
        // The clip now playing is lit like a selected one. Its end is exclusive, so of two
        // adjoining clips just the later is lit at the join.
        const bool playing_here = w.editor.playing && w.editor.playhead >= clip.start &&
                                  w.editor.playhead < clip.start + length;
        c.draw_track_block(effects_row, clip.start, clip.start + length, caption, rgb(154, 104, 61),
                           w.is_audio_selected(static_cast<int>(a)) || playing_here);
    }

    // `lanes` and `lanes_of` are reused by the three rows below. Each row must assign them anew
    // before its item_rect calls, or its items would be placed by the previous row's lanes.
    int lanes = 1;
    const TimelineRect overlay_row = c.draw_track_header(kOverlayRow);
    std::vector<int> lanes_of = w.assign_track_lanes(kOverlayRow, lanes);
    for (std::size_t n :
         item_hit_order(project.video_overlays.size(), w.editor.selection.overlay)) {
        const VideoOverlay& o = project.video_overlays[n];
        const TimelineRect r = item_rect(overlay_row, lanes_of, lanes, n);
        const bool selected = w.is_overlay_selected(static_cast<int>(n));
        const double length = overlay_length(o);
        c.draw_track_block(r, o.start, o.start + length,
                           numbered_caption(n + 1, file_label(o.source, 32)), rgb(117, 94, 168),
                           selected);
        c.draw_edge_handles(r, o.start, o.start + length, selected);
        // A silent overlay is not looked up and shows no waveform.
        const Waveform* wf = o.volume > 0 ? find_waveform(c, o.source) : nullptr;
        if (wf && !wf->peaks.empty()) {
            // The small waveform fills about the lower half of the block, mirrored about a line a
            // quarter of the way up. At one pixel per DIP, a block 40 high ending at 100 gives
            // quarter 10, base 89 and amplitude 9, so lines run from 80 to 98.
            const int quarter = r.height() / 4;
            const int base = r.bottom - quarter - c.dip(1);
            const int top_amp = std::max(1, quarter - c.dip(1));
            const int to = std::min(c.x(o.start + length), r.right);
            const QColor colour(201, 184, 240);
            for (int j = std::max(r.left, c.x(o.start)); j < to; ++j) {
                // Pixel rounding can put the first column slightly before the overlay's start; it
                // is skipped.
                const double t = c.time_at(j) - o.start;
                if (t < 0)
                    continue;
                // The same 40 peaks a second as in the waveform row, with no speed factor: 0.5 s
                // into an overlay whose in point is 1.5 s reads peak 80. The negated test also
                // drops a NaN before the cast to an index.
                const double n40 = (t + o.in) * 40;
                if (!(n40 >= 0) || n40 >= static_cast<double>(wf->peaks.size()))
                    continue;
                // A volume above 1 is drawn as 1 here, whereas the waveform row lets it enlarge
                // the lines up to the row's edge.
                const int amp = std::clamp(
                    static_cast<int>(std::lround(wf->peaks[static_cast<std::size_t>(n40)] *
                                                 std::min(o.volume, 1.0) * top_amp)),
                    0, top_amp);
                if (amp > 0)
                    draw_line(c.p, j, base - amp, j, base + amp, colour);
            }
        }
        // Key times count from the overlay's start; 3 is the kind of overlay keys.
        for (const OverlayKeyframe& k : o.keyframes)
            c.draw_keyframe_diamond(r, o.start + k.time, 3, static_cast<int>(n));
    }

    const TimelineRect subtitle_row = c.draw_track_header(kSubtitleRow);
    lanes_of = w.assign_track_lanes(kSubtitleRow, lanes);
    // Goes through the same list as the title row and keeps the subtitles. It passes the title
    // selection too, so `n` means the same title in both rows.
    for (std::size_t n : item_hit_order(project.titles.size(), w.editor.selection.title)) {
        const Title& title = project.titles[n];
        if (title.kind != TitleKind::subtitle)
            continue;
        const TimelineRect r = item_rect(subtitle_row, lanes_of, lanes, n);
        const bool selected = w.is_title_selected(static_cast<int>(n));
        // Like a title's caption but in the plain numbered form, without the word that
        // title_caption puts before the number.
        const QString caption =
            numbered_caption(n + 1, sanitize_list_text(from_utf8(title.text), 36)) +
            title_badges(title);
        c.draw_track_block(r, title.start, title.end, caption, rgb(39, 131, 120), selected);
        c.draw_edge_handles(r, title.start, title.end, selected);
        for (const TitleKeyframe& k : title.keyframes)
            c.draw_keyframe_diamond(r, title.start + k.time, 4, static_cast<int>(n));
    }

    const TimelineRect graphic_row = c.draw_track_header(kGraphicRow);
    lanes_of = w.assign_track_lanes(kGraphicRow, lanes);
    for (std::size_t n : item_hit_order(project.graphics.size(), w.editor.selection.graphic)) {
        const Graphic& g = project.graphics[n];
        const TimelineRect r = item_rect(graphic_row, lanes_of, lanes, n);
        const bool selected = w.is_graphic_selected(static_cast<int>(n));
        // A picture is labelled by its file name, a shape by its shape's name. That name is handed
        // over with its length, so the conversion does not depend on a terminating null.
        const QString label =
            g.kind == GraphicKind::picture
                ? file_label(g.image, 32)
                : QString::fromLatin1(shape_name(g.shape).data(),
                                      static_cast<int>(shape_name(g.shape).size()));
        c.draw_track_block(r, g.start, g.end, numbered_caption(n + 1, label), rgb(168, 106, 60),
                           selected);
        c.draw_edge_handles(r, g.start, g.end, selected);
        // Key times count from the graphic's start; 6 is the kind of graphic keys.
        for (const GraphicKeyframe& k : g.keyframes)
            c.draw_keyframe_diamond(r, g.start + k.time, 6, static_cast<int>(n));
    }
}

} // namespace vemo::gui
