/*
 * Removes a stretch of time from every track of a project and closes the hole, or copies a stretch
 * out as a project of its own. remove_project_range checks and orders the two times, then passes
 * one RangeMap and the frame duration to a cutter for each track; each reports whether it changed
 * anything, and the project is normalised once at the end. Main-track clips have no stored
 * position, so they are first cut into pieces with timeline starts, from which rebuild_clip_track
 * derives gaps and transitions. copy_project_range is built from two removals on a copy.
 */
#include "montage/model/range_edits.h"

#include "montage/model/clip_edits.h"
#include "montage/model/keyframe_cuts.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemo {

namespace {

// Tolerance of every comparison with a range edge.
constexpr double kEdge = 1e-9;

// Where a timeline time lands once [a, b] is gone: before it unchanged, inside it on its start,
// after it earlier by the range's length.
struct RangeMap {
    double a = 0;
    double b = 0;

    double length() const { return b - a; }
    // With [2, 5], 1 stays 1, 3 becomes 2 and 7 becomes 4. A time exactly on b lands on a, so the
    // map has no jump there.
    double operator()(double t) const { return t >= b ? t - length() : std::min(a, t); }
};

// Audio clips and video overlays: cut where they meet the range, moved back after it.
template <typename Item, typename LengthOf, typename Subrange>
bool cut_track_items(std::vector<Item>& items, const RangeMap& range, double frame,
                     LengthOf length_of, Subrange subrange) {
    bool changed = false;
    std::vector<Item> kept;
    // One extra place, for an item that spans the range and is split in two.
    kept.reserve(items.size() + 1);
    for (Item& item : items) {
        const double s = item.start;
        const double length = length_of(item);
        const double e = s + length;
        if (e <= range.a + kEdge) {
            kept.push_back(std::move(item));
            continue;
        }
        changed = true;
        if (s >= range.b - kEdge) {
            item.start = s - range.length();
            kept.push_back(std::move(item));
            continue;
        }
        // Offsets count from the item's start. With [2, 5], an item from 1 to 7 leaves its offsets
        // 0 to 1 at time 1 and 4 to 6 at time 2. A remnant shorter than a frame is dropped.
        if (range.a - s >= frame)
            kept.push_back(subrange(item, 0, range.a - s, s));
        if (e - range.b >= frame)
            kept.push_back(subrange(item, range.b - s, length, range.a));
    }
    items = std::move(kept);
    return changed;
}

// Titles and graphics: shortened by the part inside the range, never split; erased when less
// than a frame is left. Keyframes inside the range go; the others keep their timeline moment.
template <typename Item>
bool shorten_items(std::vector<Item>& items, const RangeMap& range, double frame) {
    bool changed = false;
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (Item& item : items) {
        const double s = item.start;
        const double e = item.end;
        if (e <= range.a + kEdge) {
            kept.push_back(std::move(item));
            continue;
        }
        changed = true;
        const double new_start = range(s);
        const double new_end = range(e);
        // An item wholly inside the range has both ends mapped to a, so its length is 0 and it is
        // dropped here.
        if (new_end - new_start < frame)
            continue;
        // Must run before item.start changes, since keyframe times are relative to the old start.
        // Keyframes on either edge are kept.
        std::erase_if(item.keyframes, [&](const auto& keyframe) {
            const double t = s + keyframe.time;
            return t > range.a + kEdge && t < range.b - kEdge;
        });
        // From item time to timeline, through the map, and back. For an item from 1 to 8 and the
        // range [2, 5], a keyframe at 5 stands at 6, maps to 3 and ends up at 2.
        for (auto& keyframe : item.keyframes)
            keyframe.time = std::max(0.0, range(s + keyframe.time) - new_start);
        item.start = new_start;
        item.end = new_end;
        kept.push_back(std::move(item));
    }
    items = std::move(kept);
    return changed;
}

// Pieces remember their source clip and which of its ends are uncut, which lets rebuild_clip_track
// decide whether a transition still applies.
bool cut_clip_track(MontageProject& project, const RangeMap& range, double frame) {
    const std::vector<double> starts = clip_timeline_starts(project);
    std::vector<ClipPiece> pieces;
    pieces.reserve(project.clips.size() + 1);
    bool changed = false;
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        const Clip& clip = project.clips[i];
        const double s = starts[i];
        const double length = clip_length(clip);
        const double e = s + length;
        if (e <= range.a + kEdge) {
            pieces.push_back({clip, s, ClipPieceGroup::before, i, true, true});
            continue;
        }
        changed = true;
        if (s >= range.b - kEdge) {
            pieces.push_back({clip, s - range.length(), ClipPieceGroup::after, i, true, true});
            continue;
        }
        if (range.a - s >= frame)
            pieces.push_back(
                {clip_subrange(clip, 0, range.a - s), s, ClipPieceGroup::before, i, true, false});
        if (e - range.b >= frame)
            pieces.push_back({clip_subrange(clip, range.b - s, length), range.a,
                              ClipPieceGroup::after, i, false, true});
    }
    if (changed)
        rebuild_clip_track(project, std::move(pieces), project);
    return changed;
}

// These times are on the project's timeline, so no item start is involved. A keyframe at b moves
// to a and may meet one already there.
bool cut_grade_keyframes(std::vector<GradeKeyframe>& keyframes, const RangeMap& range) {
    bool changed = false;
    std::vector<GradeKeyframe> kept;
    kept.reserve(keyframes.size());
    for (GradeKeyframe& keyframe : keyframes) {
        if (keyframe.time > range.a + kEdge && keyframe.time < range.b - kEdge) {
            changed = true;
            continue;
        }
        if (keyframe.time >= range.b - kEdge) {
            keyframe.time -= range.length();
            changed = true;
        }
        kept.push_back(std::move(keyframe));
    }
    keyframes = std::move(kept);
    return changed;
}

// std::max alone could drop a NaN, depending on argument order. Passing it on makes
// remove_project_range refuse the call.
double nan_aware_max(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<double>::quiet_NaN();
    return std::max(a, b);
}

double nan_aware_min(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<double>::quiet_NaN();
    return std::min(a, b);
}

} // namespace

// Pieces must come in timeline order. `inserted` may be null; boundaries between inserted pieces
// are then treated as new ones.
void rebuild_clip_track(MontageProject& project, std::vector<ClipPiece> pieces,
                        const MontageProject& outer, const MontageProject* inserted) {
    const std::size_t count = pieces.size();
    const std::size_t boundaries = count > 0 ? count - 1 : 0;
    std::vector<std::vector<Transition>> transitions(boundaries);
    std::vector<double> gaps(boundaries, 0.0);
    std::vector<bool> suppressed(boundaries, false);
    for (std::size_t k = 0; k < boundaries; ++k) {
        const ClipPiece& p = pieces[k];
        const ClipPiece& q = pieces[k + 1];
        const MontageProject* source = p.group == ClipPieceGroup::inserted ? inserted : &outer;
        // A boundary keeps its old transition, gap and flag just when both pieces were neighbours
        // in the same source and neither was cut on the facing side.
        const bool survives = source && q.group == p.group && p.keeps_end && q.keeps_start &&
                              q.source_index == p.source_index + 1;
        if (survives) {
            const std::size_t i = p.source_index;
            if (i < source->transitions.size())
                transitions[k] = source->transitions[i];
            gaps[k] = timeline_gap_after(*source, i);
            suppressed[k] = i < source->timeline_transition_suppressed.size() &&
                            source->timeline_transition_suppressed[i];
            continue;
        }
        // A new boundary gets its gap from the positions; overlapping pieces give 0.
        gaps[k] = std::max(0.0, q.start - (p.start + clip_length(p.clip)));
    }
    const double leading = count > 0 ? std::max(0.0, pieces.front().start) : 0;

    // Everything is read from the sources by now, so they may be the project itself.
    std::vector<Clip> clips;
    clips.reserve(count);
    for (ClipPiece& piece : pieces)
        clips.push_back(std::move(piece.clip));
    project.clips = std::move(clips);
    project.transitions = std::move(transitions);
    project.timeline_gap = std::move(gaps);
    project.timeline_transition_suppressed = std::move(suppressed);
    project.timeline_leading_gap = leading;
}

bool remove_project_range(MontageProject& project, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    if (a > b)
        std::swap(a, b);
    const RangeMap range{std::max(a, 0.0), b};
    const double frame = project_frame_duration(project);
    // Also catches a range lying wholly before 0, whose length is negative after the clamp.
    if (range.length() < frame / 2)
        return false;

    bool changed = cut_clip_track(project, range, frame);
    // The |= evaluates its right side regardless of `changed`, so every track is cut; || would
    // skip the later ones.
    changed |=
        cut_track_items(project.audio_clips, range, frame, audio_clip_length, audio_clip_subrange);
    changed |=
        cut_track_items(project.video_overlays, range, frame, overlay_length, overlay_subrange);
    changed |= shorten_items(project.titles, range, frame);
    changed |= shorten_items(project.graphics, range, frame);
    changed |= cut_grade_keyframes(project.grade_keyframes, range);
    if (changed)
        normalise_project(project);
    return changed;
}

MontageProject copy_project_range(const MontageProject& project, double a, double b) {
    // The main track may end before the other tracks do, so the latest end of them all is needed
    // to cut the tail completely.
    double end = project_duration(project);
    for (const AudioClip& clip : project.audio_clips)
        end = std::max(end, clip.start + audio_clip_length(clip));
    for (const VideoOverlay& overlay : project.video_overlays)
        end = std::max(end, overlay.start + overlay_length(overlay));
    for (const Title& title : project.titles)
        end = std::max(end, title.end);
    for (const Graphic& graphic : project.graphics)
        end = std::max(end, graphic.end);
    for (const GradeKeyframe& keyframe : project.grade_keyframes)
        end = std::max(end, keyframe.time);

    MontageProject copy = project;
    copy.document_path.clear();
    // The tail goes first, because removing the head shifts every later time. Copying [2, 5] from
    // a project ending at 10 removes [5, 11], then [0, 2].
    remove_project_range(copy, nan_aware_max(a, b), end + 1);
    remove_project_range(copy, 0, std::max(0.0, nan_aware_min(a, b)));
    return copy;
}

// `from` and `to` count from the clip's start: with `in` at 10, 2 to 5 gives 12 to 15. A fade is
// cleared at an edge that is a fresh cut and kept at an original end.
AudioClip audio_clip_subrange(const AudioClip& clip, double from, double to, double new_start) {
    AudioClip part = clip;
    part.start = new_start;
    part.in = clip.in + from;
    part.out = clip.in + to;
    if (!clip.volume_keyframes.empty())
        part.volume_keyframes =
            cut_keyframes(clip.volume_keyframes, from, to, kEdge,
                          [&](double t) { return volume_keyframe_at(clip, t); });
    if (from > kEdge)
        part.fade_in = 0;
    if (to < audio_clip_length(clip) - kEdge)
        part.fade_out = 0;
    return part;
}

VideoOverlay overlay_subrange(const VideoOverlay& overlay, double from, double to,
                              double new_start) {
    VideoOverlay part = overlay;
    part.start = new_start;
    part.in = overlay.in + from;
    part.out = overlay.in + to;
    if (!overlay.keyframes.empty())
        part.keyframes = cut_keyframes(overlay.keyframes, from, to, kEdge,
                                       [&](double t) { return overlay_keyframe_at(overlay, t); });
    return part;
}

} // namespace vemo
