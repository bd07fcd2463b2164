// The parts of the timeline paint that read the workers' caches and the playback meter: clip
// thumbnails (and the requests for those missing), the waveform row with its volume lines and
// fades, and the live level trace.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/input_steps.h"
#include "montage/ui/timeline/paint.h"
#include "montage/ui/timeline/paint_context.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// An entry whose peaks are still empty counts as no waveform here, so a project clip or the music
// without peaks gets no block, no columns and no label. Overlays and audio clips go through
// find_waveform directly and rely on the empty test in draw_audio_waveform.
const Waveform* waveform_with_peaks(const TlPaint& c, const std::filesystem::path& source) {
    const Waveform* wf = find_waveform(c, source);
    return wf && !wf->peaks.empty() ? wf : nullptr;
}

// One stretch of sound to draw. `start` and `length` are timeline seconds, `in` is a source second
// and `speed` is source seconds per timeline second. `clip` is set for audio clips alone and
// brings in their own volume, keyframes and fades. `fade_in` and `fade_out` are the project's
// fades, measured from the two ends of the whole timeline and not from this span.
struct WaveformSpan {
    double start = 0, length = 0, in = 0, speed = 1;
    const AudioClip* clip = nullptr;
    double volume = 1, fade_in = 0, fade_out = 0;
};

// Works column by column: pixel to timeline time, to source time, to peak, to a vertical line
// about the row's middle. The lines are gathered in two lists, played and not yet played, and each
// list is drawn with one call.
void draw_audio_waveform(TlPaint& c, const TimelineRect& row, const Waveform& wf,
                         const WaveformSpan& s, const QColor& colour, const QColor& played) {
    if (wf.peaks.empty() || !(s.length > 0))
        return;
    const int x1 = c.x(s.start), x2 = c.x(s.start + s.length);
    const int mid = (row.top + row.bottom) / 2;
    const int half = std::max(1, (row.height() - c.dip(4)) / 2);
    const double peaks = static_cast<double>(wf.peaks.size());
    const bool playing = c.w.editor.playing;
    const AudioClip* a = s.clip;
    const bool keyed = a && !a->volume_keyframes.empty();
    // Both lists still hold the columns of the waveform drawn before this one.
    c.lines.clear();
    c.played_lines.clear();
    // Only the columns the paint must draw.
    const QRect band =
        (c.dirty & QRegion(rect_ltrb(row.left, row.top, row.right, row.bottom))).boundingRect();
    if (band.isEmpty())
        return;
    // `last` is exclusive while QRect::right() is the last column inside, hence the + 1. The ends
    // of the span are ordered first because right to left the start lies to the right of the end.
    const int first = std::max({row.left, std::min(x1, x2), band.left()});
    const int last = std::min({std::max(x1, x2), row.right, band.right() + 1});
    for (int i = first; i < last; ++i) {
        const double t = c.time_at(i);
        // A column's time can fall a little outside the span through pixel rounding; the clamp
        // keeps the fades and the peak lookup within it.
        const double local = std::clamp(t - s.start, 0.0, s.length);
        const double source = s.speed * local + s.in;
        if (source < 0)
            continue;
        // There are 40 peaks to a second of source. With in = 2, speed = 2 and local = 0.25 the
        // source time is 2.5 and the peak is number 100. The negated comparison also turns away a
        // NaN, which the test for a negative source lets through.
        const double n = std::floor(source * 40);
        if (!(n < peaks))
            continue;
        double level = s.volume;
        if (a) {
            // Volume keyframes replace the clip's own volume instead of multiplying it; s.volume
            // comes on top in both cases.
            level = (keyed ? volume_keyframe_at(*a, local).volume : a->volume) * s.volume;
            // The 0.001 threshold keeps the division away from zero. Half a second into a 2 s fade
            // the factor is 0.25. Where a short clip's two fades overlap, both factors apply.
            if (a->fade_in > 0.001)
                level *= std::clamp(local / a->fade_in, 0.0, 1.0);
            if (a->fade_out > 0.001)
                level *= std::clamp((s.length - local) / a->fade_out, 0.0, 1.0);
        }
        // The project's fades go by t, the time on the timeline, so a clip starting at 10 s is
        // untouched by a 2 s fade in.
        if (s.fade_in > 0.001 && t < s.fade_in)
            level *= std::clamp(t / s.fade_in, 0.0, 1.0);
        // With a total of 60 s and a 4 s fade out, the column at 59 s is drawn at a quarter of its
        // height.
        if (s.fade_out > 0.001 && t > c.total_for_blocks - s.fade_out)
            level *= std::clamp((c.total_for_blocks - t) / s.fade_out, 0.0, 1.0);
        // The finite test comes first because rounding an infinity or NaN to an integer has no
        // defined result. Loud sound flattens at the row's edge: with half = 20, level 1.5 and
        // peak 0.9 the product 27 becomes 20.
        const double scaled = level * wf.peaks[static_cast<std::size_t>(n)] * half;
        const int amp = std::isfinite(scaled)
                            ? static_cast<int>(std::clamp<double>(std::lround(scaled), 0, half))
                            : 0;
        // With an amplitude of 0 the line below would run from mid to mid - 1 and mark silence as
        // sound.
        if (amp == 0)
            continue;
        // A GDI line leaves out its end point.
        (playing && t <= c.w.editor.playhead ? c.played_lines : c.lines)
            .emplace_back(i, mid - amp, i, mid + amp - 1);
    }
    // Without antialiasing a one-pixel line fills its own column and does not bleed into the next.
    c.p.setRenderHint(QPainter::Antialiasing, false);
    if (!c.lines.empty()) {
        c.p.setPen(QPen(colour, 1));
        c.p.drawLines(c.lines.data(), static_cast<int>(c.lines.size()));
    }
    // A column is in one of the two lists, not both, so the order of the two draws does not
    // matter.
    if (!c.played_lines.empty()) {
        c.p.setPen(QPen(played, 1));
        c.p.drawLines(c.played_lines.data(), static_cast<int>(c.played_lines.size()));
    }
}

// Maps volume 0 to the bottom of the band, 1 to its middle and 2 or more to its top. In a band
// from 10 to 50, volume 1.5 gives 50 - 30 = 20.
int volume_y(int band_top, int band_bottom, double v) {
    return band_bottom -
           static_cast<int>(std::lround((band_bottom - band_top) * std::clamp(v * 0.5, 0.0, 1.0)));
}

// Draws the volume curve of an audio clip with keyframes; a clip of constant volume gets no line.
// `index` is the clip's place in the project's audio clips, which the selection is compared with.
void draw_audio_volume_line(TlPaint& c, const TimelineRect& row, const AudioClip& a, int index) {
    if (a.volume_keyframes.empty())
        return;
    const double length = audio_clip_length(a);
    const int band_top = row.top + c.dip(3), band_bottom = row.bottom - c.dip(3);
    const int first = std::max(row.left, c.x(a.start));
    const int last = std::min(c.x(a.start + length), row.right);
    if (first >= last)
        return;
    c.points.clear();
    // The curve is sampled at each column rather than drawn from key to key, so it follows
    // whatever volume_keyframe_at returns between keys. The last column is included, and as first
    // < last the polyline has at least two points.
    for (int i = first; i <= last; ++i) {
        const double local = std::clamp(c.time_at(i) - a.start, 0.0, length);
        c.points.emplace_back(i,
                              volume_y(band_top, band_bottom, volume_keyframe_at(a, local).volume));
    }
    // The whole line turns blue while a volume key of this clip is selected; the keys themselves
    // are lit one by one below.
    const bool key_item =
        c.w.editor.selection.key_kind == kVolumeKeyframes && c.w.editor.selection.key_item == index;
    const QColor blue(87, 199, 255), gold(255, 214, 101);
    c.p.setPen(QPen(key_item ? blue : gold, c.dip(2)));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawPolyline(c.points.data(), static_cast<int>(c.points.size()));
    // The diamonds come after the line to lie on top of it, and share volume_y with it so that
    // they sit on the curve.
    for (const VolumeKeyframe& k : a.volume_keyframes) {
        const bool lit = c.key_highlighted(2, index, a.start + k.time);
        c.draw_diamond(c.x(a.start + k.time), volume_y(band_top, band_bottom, k.volume),
                       c.dip(lit ? 6 : 4), rgb(43, 47, 53), lit ? blue : gold);
    }
}

// A stem from the row's middle down to `bottom`, topped by a square centred on (x, mid). The + 1
// on the right and bottom makes up for the exclusive edges, so the square reaches equally far on
// both sides of x.
void draw_fade_handle(TlPaint& c, int x, int mid, int bottom) {
    const QColor orange(255, 168, 85);
    draw_line(c.p, x, mid, x, bottom, orange);
    const QRect square =
        rect_ltrb(x - c.dip(3), mid - c.dip(3), x + c.dip(3) + 1, mid + c.dip(3) + 1);
    fill_round_rect(c.p, square, orange);
    frame_round_rect(c.p, square, rgb(59, 43, 33));
}

// Draws the two fades in the lower half of the row: a slope for each fade that is set and a handle
// for each end, set or not. Clips too narrow to hold the handles get nothing.
void draw_audio_fades(TlPaint& c, const TimelineRect& row, const AudioClip& a) {
    const double length = audio_clip_length(a);
    if (!(length > 0))
        return;
    const int xa = c.x(a.start), xb = c.x(a.start + length);
    const int w = std::abs(xb - xa);
    // The least distance of a handle from its end of the clip: a thirtieth of the width, at least
    // 9 DIP, at most a third of the width. At one pixel per DIP, 600 pixels give 20. A clip 20
    // pixels wide gives 6, which is under the 7 required, so nothing is drawn.
    int inset = std::max(c.dip(9), w / 30);
    inset = std::min(inset, w / 3);
    if (inset < c.dip(7))
        return;
    const int mid = (row.top + row.bottom) / 2;
    const int bottom = row.bottom - c.dip(3);
    // The same distance in seconds: 20 of 600 pixels on a 30 s clip is 1 s, which is where the
    // handle stands when there is no fade.
    const double g = inset * length / (w < 2 ? 1 : w);
    const QColor orange(255, 168, 85);
    // The slope rises from the bottom at the clip's start to the middle where the fade ends, cut
    // to the clip's length.
    if (a.fade_in > 0.001)
        draw_line(c.p, xa, bottom, c.x(a.start + std::min(length, a.fade_in)), mid, orange);
    // The handle follows the fade up to a third of the clip, so the two handles cannot meet. On a
    // 30 s clip a 15 s fade has its handle at 10 s while its slope runs on to 15 s.
    draw_fade_handle(c, c.x(a.start + std::min(std::max(g, a.fade_in), length / 3)), mid, bottom);
    if (a.fade_out > 0.001)
        draw_line(c.p, c.x(a.start + length - std::min(length, a.fade_out)), mid, xb, bottom,
                  orange);
    // The mirror of the fade in: the same limits, counted back from the clip's end.
    draw_fade_handle(c, c.x(a.start + length - std::min(std::max(g, a.fade_out), length / 3)), mid,
                     bottom);
    // The upper half of both clip edges, from the middle where the slopes end up to near the row's
    // top.
    draw_line(c.p, xa, mid, xa, row.top + c.dip(3), orange);
    draw_line(c.p, xb, mid, xb, row.top + c.dip(3), orange);
}

} // namespace

// The result points into the window's cache and is no copy, so it must not be kept beyond the life
// of that entry. It may have no peaks.
const Waveform* find_waveform(const TlPaint& c, const std::filesystem::path& source) {
    if (source.empty())
        return nullptr;
    const auto it = c.w.editor.waveform_cache.find(source);
    return it == c.w.editor.waveform_cache.end() ? nullptr : &it->second;
}

// Works in two layers: each visible tile picks a picture and queues a request where the exact one
// is missing, then draws if the dirty region meets it. False comes back before anything is
// painted, so the caller can fill the block. True does not mean that a picture was found: tiles
// without one show the background filled here.
bool paint_clip_thumbnails(TlPaint& c, std::size_t i, const QRect& rect) {
    const Clip& clip = c.project.clips[i];
    const ClipSpan span = c.spans[i];
    TimelineRoom& w = c.w;
    if (clip.source.empty() || w.editor.thumbnail_failed.count(clip.source) ||
        rect.width() < c.dip(12))
        return false;
    // Only the part of the clip inside the view is tiled, so nothing is asked for beyond it.
    const double visible_start = std::max(span.start, c.scroll);
    const double visible_end = std::min(span.end, c.view_end);
    if (!(visible_start < visible_end))
        return false;
    // Not const, since an exact hit below writes its stamp.
    const auto cached = w.editor.thumbnail_cache.find(clip.source);
    std::map<std::int64_t, CachedThumbnail>* entries =
        cached == w.editor.thumbnail_cache.end() ? nullptr : &cached->second;
    // Tiles are 16:9 until the source has a picture, then take the shape of its earliest one. The
    // limits keep a very tall or very wide picture from making slivers or huge tiles. The tile
    // width also sets the step, so the first picture can change the times asked for.
    double aspect = 16.0 / 9.0;
    if (entries && !entries->empty()) {
        const CachedThumbnail& first = entries->begin()->second;
        if (first.width >= 1 && first.height >= 1)
            aspect = std::clamp(static_cast<double>(first.width) / first.height, 0.3, 4.0);
    }
    const int tile_height = rect.height();
    const int tile_width = std::max(c.dip(16), static_cast<int>(tile_height * aspect));
    // Timeline seconds per tile: 60 s over 1200 pixels with tiles 80 pixels wide is 4 s.
    const double step = c.axis.visible / std::max(c.area.width(), 1) * tile_width;
    // The loop below divides by the step and advances by it, so a step of 0 would never end it.
    if (!(step > 0))
        return false;
    // The quantum goes by source time: a 4 s tile of a clip at speed 2 covers 8 s of source.
    const double quantum = thumbnail_quantum(std::clamp(clip.speed, 0.25, 4.0) * step);
    // While playing, a tile shows the nearest picture already made: decoding exact ones would
    // take the processor from playback (one picture can cost a key frame's interval of decoding).
    // The paint after the stop asks for them, and the pending ones are dropped meanwhile.

    QPainter& p = c.p;
    // Decides about drawing alone. The loop runs in either case, because the requests must be
    // those of a whole paint.
    const bool shown_at_all = c.shows(rect);
    if (shown_at_all)
        fill_rect(p, rect, rgb(41, 36, 50));
    // The last tile usually overhangs the block and is cut by this clip. It intersects the
    // painter's present clip instead of replacing it, and restore() must be reached to undo it.
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Tiles are counted from the clip's start and not from the view's edge, so scrolling does not
    // shift their times. With a clip at 10 s, a 4 s step and the view starting at 19 s, k begins
    // at 2 and the first tile at 18 s.
    for (double k = std::max(0.0, std::floor((visible_start - span.start) / step));; k += 1) {
        const double t = span.start + k * step;
        if (!(t < visible_end))
            break;
        const std::int64_t time_ms =
            thumbnail_tile_time_ms(clip, span.start, span.end, t, step, quantum);
        const CachedThumbnail* shown = nullptr;
        if (entries && !entries->empty()) {
            auto it = entries->lower_bound(time_ms);
            if (it != entries->end() && it->first == time_ms) {
                // An exact hit takes the next stamp, so a higher stamp means a later use. A
                // neighbour borrowed below keeps its old one.
                it->second.stamp = ++w.editor.thumbnail_stamp;
                shown = &it->second;
            } else {
                // No picture is as late as the wanted time, so the last one is nearest; stepping
                // back is allowed because the map is not empty.
                if (it == entries->end())
                    --it;
                else if (it != entries->begin()) {
                    const auto before = std::prev(it);
                    // With pictures at 1000 and 3000 ms, a tile for 1800 ms takes the one at 1000.
                    // At 2000 both are equally far and the later one is used.
                    if (time_ms - before->first < it->first - time_ms)
                        it = before;
                }
                shown = &it->second;
                if (!w.editor.playing)
                    c.thumbnail_requests.push_back({clip.source, time_ms});
            }
        } else if (!w.editor.playing) {
            c.thumbnail_requests.push_back({clip.source, time_ms});
        }
        // Must stay after the requests above, or a partial repaint would ask for fewer pictures
        // than a whole one.
        if (!shown_at_all)
            continue;
        const int x = c.x(t);
        // Right to left, time grows leftwards, so the tile's start is its right edge.
        const QRect target =
            c.rtl ? rect_ltrb(x - tile_width, rect.top(), x, rect.top() + tile_height)
                  : QRect(x, rect.top(), tile_width, tile_height);
        // The separator sits on the tile's first column in both directions.
        if (!c.shows(target.united(QRect(x, rect.top(), 1, rect.height()))))
            continue;
        // Without a bitmap the tile keeps the background filled before the loop.
        if (shown && !shown->bitmap.isNull())
            p.drawImage(target, shown->bitmap);
        // The first tile gets no separator, as the block's own frame stands there; the tiny margin
        // absorbs rounding in t.
        if (t > span.start + 0.000000001)
            draw_line(p, x, rect.top(), x, rect.bottom() + 1, rgb(41, 36, 50));
    }
    p.restore();
    return true;
}

// Paints in layers, each over the one before: blocks, waveforms, the live trace while playing,
// then labels, volume lines and fades. Moving the labels or handles earlier would bury them under
// the waveforms.
void paint_waveform_row(TlPaint& c) {
    const TimelineRect row = c.draw_track_header(kWaveformRow);
    const MontageProject& project = c.project;
    TimelineRoom& w = c.w;
    const Waveform* music =
        project.audio.music.empty() ? nullptr : waveform_with_peaks(c, project.audio.music);
    // Music longer than the project is cut to it: 200 s of music in a 60 s project gives a 60 s
    // block. A missing waveform gives length 0.
    const double music_length = music ? std::min(music->duration_s, c.total_for_blocks) : 0.0;
    const QString music_text = music_caption(project.audio.music);

    // Each clip's waveform, looked up once (paths compare component by component).
    const std::size_t clip_count = std::min(project.clips.size(), c.spans.size());
    // Shares its indexes with project.clips. The loops below have the same upper bound as
    // clip_count, so they stay inside it.
    std::vector<const Waveform*> clip_waves(clip_count);
    for (std::size_t i = 0; i < clip_count; ++i)
        clip_waves[i] = waveform_with_peaks(c, project.clips[i].source);
    for (std::size_t i = 0; i < project.clips.size() && i < c.spans.size(); ++i)
        if (!project.clips[i].mute && clip_waves[i])
            c.draw_track_block(row, c.spans[i].start, c.spans[i].end,
                               numbered_caption(i + 1, file_label(project.clips[i].source, 32)),
                               rgb(45, 94, 125), false);
    if (music)
        c.draw_track_block(row, 0, music_length, music_text, rgb(75, 62, 120), false);
    // Audio clips get a block even before their waveform is ready, unlike project clips and music.
    for (std::size_t a = 0; a < project.audio_clips.size(); ++a) {
        const AudioClip& clip = project.audio_clips[a];
        c.draw_track_block(row, clip.start, clip.start + audio_clip_length(clip),
                           numbered_caption(a + 1, file_label(clip.source, 32)), rgb(122, 76, 39),
                           w.is_audio_selected(static_cast<int>(a)));
    }

    // Handed to the project's clips and the music alone; overlays and audio clips are drawn
    // without them.
    const double fade_in = project.audio.fade_in, fade_out = project.audio.fade_out;
    for (std::size_t i = 0; i < project.clips.size() && i < c.spans.size(); ++i) {
        const Clip& clip = project.clips[i];
        if (clip.mute)
            continue;
        if (const Waveform* wf = clip_waves[i])
            draw_audio_waveform(c, row, *wf,
                                {c.spans[i].start, clip_length(clip), clip.in, clip.speed, nullptr,
                                 1, fade_in, fade_out},
                                rgb(76, 158, 212), rgb(181, 229, 255));
    }
    if (music)
        draw_audio_waveform(
            c, row, *music,
            {0, music_length, 0, 1, nullptr, project.audio.music_volume, fade_in, fade_out},
            rgb(154, 131, 214), rgb(214, 200, 255));
    // The fades left out of the braces keep their default of 0, so the project's fades do not
    // shape an overlay.
    for (const VideoOverlay& o : project.video_overlays)
        if (o.volume > 0)
            if (const Waveform* wf = find_waveform(c, o.source))
                draw_audio_waveform(c, row, *wf,
                                    {o.start, overlay_length(o), o.in, 1, nullptr, o.volume},
                                    rgb(142, 120, 200), rgb(201, 184, 240));
    // Passing the clip makes its own volume, keyframes and fades apply. The span's volume is 1 so
    // that the clip's is not counted twice.
    for (const AudioClip& a : project.audio_clips)
        if (const Waveform* wf = find_waveform(c, a.source))
            draw_audio_waveform(c, row, *wf, {a.start, audio_clip_length(a), a.in, 1, &a, 1},
                                rgb(229, 154, 74), rgb(255, 213, 154));

    // While playing, the stretch just behind the playhead shows the levels measured by the meter
    // in place of the waveform.
    if (w.editor.playing && w.editor.meter.has_audio) {
        const int mid = (row.top + row.bottom) / 2;
        const int h = std::max(1, (row.height() - 4) / 2);
        const int pen_width = std::max(1, c.dip(2));
        QColor source_colour(76, 158, 212);
        bool found = false;
        // The trace takes the colour of what is heard at the playhead: an audio clip first, then
        // an unmuted project clip, then the music. The end of a clip is exclusive, so at a join
        // the later clip counts.
        for (const AudioClip& a : project.audio_clips)
            if (a.volume > 0 && a.start <= w.editor.playhead &&
                w.editor.playhead < a.start + audio_clip_length(a)) {
                source_colour = rgb(229, 154, 74);
                found = true;
                break;
            }
        if (!found && !project.audio.mute) {
            for (std::size_t i = 0; i < project.clips.size() && i < c.spans.size(); ++i)
                if (!project.clips[i].mute && c.spans[i].start <= w.editor.playhead &&
                    w.editor.playhead < c.spans[i].end && clip_waves[i]) {
                    // The colour is already that of project clips; the flag just keeps the music
                    // from replacing it.
                    found = true;
                    break;
                }
        }
        if (!found && !project.audio.music.empty())
            source_colour = rgb(154, 131, 214);
        const double from = std::max(w.editor.playhead - kLevelEnvelopeSeconds, 0.0);
        // Wipes the waveform under the trace, which would otherwise show through between its
        // lines. One pixel at the row's top and bottom is spared.
        const QRect clear =
            rect_ltrb(std::max(row.left, c.x(from)), row.top + 1,
                      std::min(c.x(w.editor.playhead) + 2, row.right), row.bottom - 1);
        if (clear.width() > 0 && clear.height() > 0)
            fill_rect(c.p, clear, rgb(43, 47, 53));
        const QColor red(255, 107, 101);
        // Hundreds of points a paint: each vertical line of the wide pen is filled as the
        // rectangle it covers (its square caps included), the same pixels without stroking one.
        const int half_pen = pen_width / 2;
        for (const LevelPoint& point : w.editor.meter.envelope) {
            if (point.time_s < from || point.time_s > w.editor.playhead + kLevelEnvelopeLead)
                continue;
            const int x = c.x(point.time_s);
            // Samples are drawn 2.4 times enlarged: with h = 20, a maximum of 0.25 reaches 12
            // pixels above the middle. Beyond about 0.42 the line stays at full height.
            int y1 =
                mid - static_cast<int>(std::lround(h * std::clamp(point.max * 2.4, -1.0, 1.0)));
            int y2 =
                mid - static_cast<int>(std::lround(h * std::clamp(point.min * 2.4, -1.0, 1.0)));
            const double peak = std::max(std::abs(point.min), std::abs(point.max));
            // Quiet but audible sound would round to almost no height, so its line is widened by a
            // pixel each way. Below 0.005 it stays flat.
            if (std::abs(y2 - y1) <= 1 && peak > 0.005) {
                y1 -= 1;
                y2 += 1;
            }
            const int top = std::min(y1, y2), bottom = std::max(y1, y2);
            // With a pen of 2, top 10 and bottom 14 the rectangle covers rows 9 to 14. Red goes by
            // the peak before enlargement, so a line can fill the row without being red.
            c.p.fillRect(QRect(x - half_pen, top - half_pen, pen_width, bottom - top + pen_width),
                         peak > 0.95 ? red : source_colour);
        }
    }

    if (music)
        c.draw_timeline_label(row, 0, music_length, music_text, rgb(67, 55, 102));
    for (std::size_t i = 0; i < project.clips.size() && i < c.spans.size(); ++i)
        if (!project.clips[i].mute && clip_waves[i])
            c.draw_timeline_label(row, c.spans[i].start, clip_length(project.clips[i]),
                                  numbered_caption(i + 1, file_label(project.clips[i].source, 32)),
                                  rgb(36, 78, 105));
    for (std::size_t a = 0; a < project.audio_clips.size(); ++a) {
        const AudioClip& clip = project.audio_clips[a];
        const double length = audio_clip_length(clip);
        c.draw_timeline_label(row, clip.start, length,
                              numbered_caption(a + 1, file_label(clip.source, 32)),
                              rgb(100, 63, 34));
        // A selected audio clip has both its ends marked.
        if (w.is_audio_selected(static_cast<int>(a)))
            for (double t : {clip.start, clip.start + length}) {
                const int x = c.x(t);
                draw_line(c.p, x, row.top + 2, x, row.bottom - 2, rgb(245, 215, 110));
            }
        draw_audio_volume_line(c, row, clip, static_cast<int>(a));
        draw_audio_fades(c, row, clip);
    }
}

// Draws one bar just after the playhead, as tall as the meter's present level. It uses row_rect
// and not draw_track_header, which would paint the row's background over what is already there.
void paint_live_level(TlPaint& c) {
    TimelineRoom& w = c.w;
    if (!w.editor.playing || !w.editor.meter.has_audio || !(w.editor.meter.level > 0.001))
        return;
    const TimelineRect row5 = c.row_rect(kWaveformRow);
    const int h = std::max(1, c.dip(16 - 4) / 2);
    // At one pixel per DIP h is 6, so a level of 0.5 reaches 3 pixels each way. The limits keep a
    // faint level visible and a level above 1 within h.
    const int a = std::clamp(static_cast<int>(std::lround(h * w.editor.meter.level)), 1, h);
    const int x = std::min(c.x(w.editor.playhead) + 3, row5.right - 1);
    const int mid = (row5.top + row5.bottom) / 2;
    draw_line(c.p, x, mid - a, x, mid + a, rgb(255, 214, 101));
}

// Belongs after the clips have been painted, since the list is moved away here. Once the worker
// has started an empty list is sent as well, which is how pending requests are dropped during
// playback.
void flush_thumbnail_requests(TlPaint& c) {
    if (!c.thumbnail_requests.empty() || c.w.host.thumbnail_worker_started())
        c.w.host.request_thumbnails(std::move(c.thumbnail_requests));
}

// Both outputs are -1 while nothing is dragged. During a drag they are passed on unchecked, so the
// caller must test their range before indexing with them.
bool dragged_transition(const TlPaint& c, int& from, int& to) {
    if (c.w.timeline_drag.mode != kDragMoveTransition) {
        from = to = -1;
        return false;
    }
    from = c.w.drag_item;
    to = c.w.timeline_drag.transition_drop_boundary;
    return true;
}

} // namespace vemo::gui
