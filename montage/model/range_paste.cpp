/*
 * Opens a span of time on every track of a project and lays another project's content into it;
 * pasting a range and clearing one are both built from that insertion and remove_project_range. An
 * insertion first settles clip ids in a private copy of the source, then opens the main track, the
 * other tracks and the grade keyframes in turn with the same time and length, and normalises once
 * at the end. The main track goes through rebuild_clip_track because its boundaries carry
 * transitions and gaps; the other tracks are plain lists of items.
 */
#include "montage/model/range_paste.h"

#include "montage/model/clip_edits.h"
#include "montage/model/normalise.h"
#include "montage/model/range_edits.h"
#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vemo {

namespace {

// Tolerance in seconds for comparing times: a start plus a length may land a hair off the edit
// point, and an item that ends there must still count as lying before it.
constexpr double kEdge = 1e-9;

// Audio clips and video overlays of the target, then the inserted ones.
template <typename Item, typename LengthOf, typename Subrange>
void open_track_items(std::vector<Item>& items, const std::vector<Item>& inserted, double at,
                      double length, double frame, LengthOf length_of, Subrange subrange) {
    // Built apart from items because a split adds an element, and growing items inside the loop
    // would invalidate the iteration.
    std::vector<Item> result;
    result.reserve(items.size() + inserted.size() + 1);
    for (Item& item : items) {
        const double s = item.start;
        const double item_length = length_of(item);
        const double e = s + item_length;
        if (e <= at + kEdge) {
            result.push_back(std::move(item));
        } else if (s >= at - kEdge || at - s < frame) {
            // Also taken when less than a frame lies before the edit point: the item moves whole,
            // so its first sliver overlaps the end of the opened span.
            item.start = s + length;
            result.push_back(std::move(item));
        } else if (e - at >= frame) {
            // An item from 2 to 6 with the edit at 4 and a length of 3 becomes its local part 0 to
            // 2, placed at 2, and its local part 2 to 4, placed at 7.
            result.push_back(subrange(item, 0, at - s, s));
            result.push_back(subrange(item, at - s, item_length, at + length));
        } else {
            // Its tail is shorter than a frame: it stays and overlaps the opened span.
            result.push_back(std::move(item));
        }
    }
    // Inserted times count from the start of their own project, so adding the edit time moves them
    // into the opened span.
    for (const Item& item : inserted) {
        result.push_back(item);
        result.back().start += at;
    }
    items = std::move(result);
}

// Titles and graphics of the target, then the inserted ones. A split item's keyframes go to the
// part they lie in, without a state added at the cut.
template <typename Item>
void open_timed_items(std::vector<Item>& items, const std::vector<Item>& inserted, double at,
                      double length, double frame) {
    std::vector<Item> result;
    result.reserve(items.size() + inserted.size() + 1);
    for (Item& item : items) {
        const double s = item.start;
        const double e = item.end;
        if (e <= at + kEdge) {
            result.push_back(std::move(item));
            continue;
        }
        if (s >= at - kEdge || at - s < frame) {
            item.start += length;
            item.end += length;
            result.push_back(std::move(item));
            continue;
        }
        if (e - at < frame) {
            result.push_back(std::move(item));
            continue;
        }
        // Keyframe times count from the item's start, so the cut is expressed the same way.
        const double cut = at - s;
        Item head = item;
        head.end = at;
        // The exact negation of the tail's test below, so each keyframe stays in one part and one
        // part only, even if its time is not a number.
        std::erase_if(head.keyframes, [&](const auto& k) { return !(k.time <= cut + kEdge); });
        // The head has to be copied before this move, which leaves item without reliable content.
        Item tail = std::move(item);
        tail.start = at + length;
        tail.end = e + length;
        std::erase_if(tail.keyframes, [&](const auto& k) { return k.time <= cut + kEdge; });
        // A keyframe at 3 in an item cut at 2 stands at 1 in the tail.
        for (auto& keyframe : tail.keyframes)
            keyframe.time -= cut;
        result.push_back(std::move(head));
        result.push_back(std::move(tail));
    }
    for (const Item& item : inserted) {
        result.push_back(item);
        result.back().start += at;
        result.back().end += at;
    }
    items = std::move(result);
}

// Sorts the target's clips into pieces before and after the edit point, splits a clip that crosses
// it when both parts reach a frame, puts the inserted clips between the two groups and has the
// track rebuilt from the result.
void open_clip_track(MontageProject& target, const MontageProject& inserted, double at,
                     double length, double frame) {
    const std::vector<double> starts = clip_timeline_starts(target);
    std::vector<ClipPiece> pieces;
    pieces.reserve(target.clips.size() + inserted.clips.size() + 1);
    for (std::size_t j = 0; j < target.clips.size(); ++j) {
        const Clip& clip = target.clips[j];
        const double s = starts[j];
        const double clip_len = clip_length(clip);
        const double e = s + clip_len;
        const double head = at - s;
        const double tail = e - at;
        if (e <= at + kEdge) {
            pieces.push_back({clip, s, ClipPieceGroup::before, j, true, true});
        } else if (head >= frame && tail >= frame) {
            // Both parts carry the same source index, but neither keeps the edge at the cut, so
            // the rebuild makes a new boundary there.
            pieces.push_back(
                {clip_subrange(clip, 0, head), s, ClipPieceGroup::before, j, true, false});
            pieces.push_back({clip_subrange(clip, head, clip_len), at + length,
                              ClipPieceGroup::after, j, false, true});
        } else if (head >= frame) {
            // Less than a frame lies after the edit point: the clip stays whole and its tail
            // reaches that far into the opened span.
            pieces.push_back({clip, s, ClipPieceGroup::before, j, true, true});
        } else {
            // Reached by clips that begin at or after the edit point, whose head is zero or
            // negative, and by one that begins less than a frame before it.
            pieces.push_back({clip, s + length, ClipPieceGroup::after, j, true, true});
        }
    }

    const std::vector<double> inserted_starts = clip_timeline_starts(inserted);
    std::vector<ClipPiece> block;
    block.reserve(inserted.clips.size());
    for (std::size_t i = 0; i < inserted.clips.size(); ++i)
        block.push_back(
            {inserted.clips[i], at + inserted_starts[i], ClipPieceGroup::inserted, i, true, true});
    // The rebuild takes the pieces in track order. With nothing after the edit point this is the
    // end, and the block is appended.
    const auto first_after = std::find_if(pieces.begin(), pieces.end(), [](const ClipPiece& p) {
        return p.group == ClipPieceGroup::after;
    });
    pieces.insert(first_after, std::make_move_iterator(block.begin()),
                  std::make_move_iterator(block.end()));
    rebuild_clip_track(target, std::move(pieces), target, &inserted);
}

template <typename Item>
void relink(std::vector<Item>& items, const std::unordered_map<std::uint64_t, std::uint64_t>& ids) {
    // A link to a clip that was not renamed is not in the map and stays as it is.
    for (Item& item : items) {
        const auto it = ids.find(item.link.link_clip);
        if (it != ids.end())
            item.link.link_clip = it->second;
    }
}

// Inserted clips whose ids the target already uses get fresh ones, and the inserted items linked
// to them follow. Left to normalisation, a clash would keep the id on whichever clip comes first
// on the track, so the target's own linked items could end up following a pasted copy of their
// clip.
void give_inserted_clips_own_ids(MontageProject& inserted, const MontageProject& target) {
    std::unordered_set<std::uint64_t> target_ids;
    std::uint64_t largest = 0;
    for (const Clip& clip : target.clips) {
        target_ids.insert(clip.id);
        largest = std::max(largest, clip.id);
    }
    // Taken over both projects, so that counting on from the largest id cannot meet one in use on
    // either side.
    for (const Clip& clip : inserted.clips)
        largest = std::max(largest, clip.id);
    std::unordered_set<std::uint64_t> kept;
    std::unordered_map<std::uint64_t, std::uint64_t> renamed;
    // With target ids 1, 2, 5 and inserted ids 2, 7, 7 the largest is 7: the 2 becomes 8 and its
    // links follow, the first 7 stays, and the second becomes 9.
    for (Clip& clip : inserted.clips) {
        const bool clashes = clip.id != 0 && target_ids.contains(clip.id);
        if (clip.id != 0 && !clashes && kept.insert(clip.id).second)
            continue;
        // Once the ids above the largest are used up, normalisation picks the free ones.
        const std::uint64_t id =
            largest < std::numeric_limits<std::uint64_t>::max() ? ++largest : 0;
        // Only a clash with the target moves links. For a duplicate within the block the first
        // clip keeps the id and so the links; when two clashing clips share an id, try_emplace
        // gives the links to the first.
        if (clashes && id != 0)
            renamed.try_emplace(clip.id, id);
        clip.id = id;
    }
    relink(inserted.titles, renamed);
    relink(inserted.graphics, renamed);
    relink(inserted.video_overlays, renamed);
}

} // namespace

bool insert_project_at(MontageProject& target, const MontageProject& inserted, double length,
                       double at) {
    const double frame = project_frame_duration(target);
    if (!std::isfinite(length) || !std::isfinite(at) || length < frame / 2)
        return false;
    // A copy, which also keeps a project pasted into itself from changing while it is read.
    MontageProject source = inserted;
    // Must run before the tracks are opened: afterwards the target's clips would include the
    // inserted ones.
    give_inserted_clips_own_ids(source, target);
    const double t = std::max(at, 0.0);

    open_clip_track(target, source, t, length, frame);
    open_track_items(target.audio_clips, source.audio_clips, t, length, frame, audio_clip_length,
                     audio_clip_subrange);
    open_track_items(target.video_overlays, source.video_overlays, t, length, frame, overlay_length,
                     overlay_subrange);
    open_timed_items(target.titles, source.titles, t, length, frame);
    open_timed_items(target.graphics, source.graphics, t, length, frame);

    // Done before the inserted keyframes are added, since those get their final times at once and
    // would otherwise be moved a second time.
    for (GradeKeyframe& keyframe : target.grade_keyframes)
        if (keyframe.time >= t - kEdge)
            keyframe.time += length;
    for (const GradeKeyframe& keyframe : source.grade_keyframes)
        target.grade_keyframes.push_back({keyframe.time + t, keyframe.grade});
    // Stable, so at equal times the target's keyframe stays ahead of the inserted one.
    std::stable_sort(
        target.grade_keyframes.begin(), target.grade_keyframes.end(),
        [](const GradeKeyframe& a, const GradeKeyframe& b) { return a.time < b.time; });
    normalise_project(target);
    return true;
}

bool paste_project_at(MontageProject& target, const MontageProject& copied, double length,
                      double at) {
    const double t = std::max(at, 0.0);
    const double frame = project_frame_duration(target);
    // Measured before the insertion, which changes what follows t.
    const double space = free_space_at(target, t);
    if (!insert_project_at(target, copied, length, t))
        return false;
    if (std::isfinite(space)) {
        // With 5 seconds pasted at 10 and the next content at 13, the insertion moves that content
        // to 18, and removing 15 to 18 brings it to 15. Had it stood at 18, it would go to 23 and
        // return to 18.
        const double filled = std::min(length, space);
        if (filled >= frame / 2)
            remove_project_range(target, t + length, t + length + filled);
    }
    return true;
}

bool clear_project_range(MontageProject& project, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    if (a > b)
        std::swap(a, b);
    // The removal counts from 0 too, so the span opened again must be measured from there: for -2
    // to 3 it is 3 long, not 5.
    const double start = std::max(a, 0.0);
    if (!remove_project_range(project, start, b))
        return false;
    // Clearing 4 to 7 first pulls a clip from 9 back to 6; the empty insertion at 4 then returns
    // it to 9. With nothing behind the range there is no position to restore.
    if (std::isfinite(free_space_at(project, start)))
        insert_project_at(project, MontageProject{}, b - start, start);
    return true;
}

} // namespace vemo
