/*
 * Moves, splits, trims and deletes clips inside a project. The main track is the clip list plus
 * three lists with one entry per boundary (transitions, gaps, suppressed flags), entry i lying
 * between clips i and i + 1, so an edit that adds or drops clips must reshape those lists to
 * match. In and out points are source seconds, while starts, gaps and keyframe times are timeline
 * seconds; the clip's speed converts between them. An edit that changes the clip lists ends with
 * normalise_project, after which indices and starts taken earlier must be read again.
 */
#include "montage/model/clip_edits.h"

#include "montage/model/keyframe_cuts.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vemo {

namespace {

// Slack in timeline seconds when places are compared, so that rounding in summed starts does not
// count as an overlap.
constexpr double kPlaceTolerance = 1e-6;
constexpr double kEdgeTolerance = 1e-9;
constexpr double kShortestAudioPart = 0.05;
// A generated slide may be made this much longer than its in point, whatever its source holds.
constexpr double kLongestSlide = 3600;
// The longest gap normalisation keeps, before the first clip and between two clips.
constexpr double kLongestGap = 3600;

// The negated test also catches a speed that is not a number, which std::clamp would pass through.
// So 0, -2 and NaN give 1, while 0.1 gives 0.25 and 10 gives 4.
double clip_speed(double speed) {
    if (!(speed > 0))
        return 1;
    return std::clamp(speed, 0.25, 4.0);
}

// Before its first keyframe a grade list falls back to the base grade rather than holding the
// first keyframe, so a state at the cut is added only from that keyframe on: before it, an added
// base-grade keyframe would turn the step to the first keyframe into a blend.
void split_grade_keyframes(const Clip& clip, double u, std::vector<GradeKeyframe>& first,
                           std::vector<GradeKeyframe>& second) {
    const std::vector<GradeKeyframe>& list = clip.grade_keyframes;
    // With keyframes at 2 and 5 and a cut at 1, the first part gets none and stays on the base
    // grade, and the second gets them at 1 and 4, still on the base grade until its first one.
    if (list.empty() || !(u >= list.front().time)) {
        first.clear();
        second.clear();
        for (const GradeKeyframe& keyframe : list) {
            if (keyframe.time < u)
                first.push_back(keyframe);
            else
                second.push_back({keyframe.time - u, keyframe.grade});
        }
        return;
    }
    // The state at the cut is evaluated on the uncut list, where both neighbouring keyframes are
    // still present.
    split_keyframes(list, u, GradeKeyframe{u, grade_at(clip.grade, list, u)}, first, second);
}

// As cut_keyframes, but the base-grade stretch before the first keyframe gets no edge state
// (see split_grade_keyframes).
std::vector<GradeKeyframe> cut_grade_keyframes(const Clip& clip, double from, double to) {
    // The list must not be empty, because front() is read below; clip_subrange checks that before
    // calling.
    const std::vector<GradeKeyframe>& list = clip.grade_keyframes;
    auto state_at = [&](double t) { return GradeKeyframe{t, grade_at(clip.grade, list, t)}; };
    if (from >= list.front().time)
        return cut_keyframes(list, from, to, kEdgeTolerance, state_at);
    std::vector<GradeKeyframe> cut;
    // The part ends before the first keyframe, so it shows the base grade throughout and needs no
    // keyframes.
    if (!(to >= list.front().time))
        return cut;
    // A keyframe closer than the tolerance to the end is left out, since the state added at the
    // end takes its place. Keyframes at 2 and 5 cut from 1 to 4 give one at 1 and the blended
    // state at 3.
    for (const GradeKeyframe& keyframe : list)
        if (keyframe.time >= from && keyframe.time < to - kEdgeTolerance)
            cut.push_back({keyframe.time - from, keyframe.grade});
    cut.push_back({to - from, grade_at(clip.grade, list, to)});
    return cut;
}

template <typename Item> bool linked_to(const Item& item, std::uint64_t clip_id) {
    return item.link.link_clip == clip_id;
}

// Titles and graphics that end with a slide (within 1.5 frames of its old end) keep ending with
// it; `delta` is how much later the slide now ends.
template <typename Item>
void follow_slide_end(Item& item, double old_end, double delta, double frame) {
    // At 30 fps the window is 0.05 s: with an old end of 10, an item ending at 9.96 follows and
    // one ending at 9.9 stays. Adding delta keeps the item's small offset from the slide's end,
    // and the lower bound leaves it one frame when the slide shrinks past its start.
    if (item.start < old_end && std::fabs(item.end - old_end) <= 1.5 * frame)
        item.end = std::max(item.end + delta, item.start + frame);
}

} // namespace

// An infinite rate also becomes 30 here instead of being clamped to 120.
double project_frame_duration(const MontageProject& project) {
    const double fps = std::isfinite(project.fps) ? project.fps : 30;
    return 1 / std::clamp(fps, 1.0, 120.0);
}

// Works on copies of the starts and boundary lists, and touches the project only once the last
// refusal is behind it.
bool move_clip_to(MontageProject& project, std::size_t index, double new_start,
                  std::size_t& new_index) {
    new_index = index;
    const std::size_t count = project.clips.size();
    if (index >= count || !std::isfinite(new_start) || new_start < 0)
        return false;
    std::vector<double> start = clip_timeline_starts(project);
    if (std::fabs(start[index] - new_start) < kPlaceTolerance)
        return true;
    std::vector<double> length(count);
    for (std::size_t i = 0; i < count; ++i)
        length[i] = clip_length(project.clips[i]);
    // Two stretches overlap when each starts before the other ends. The tolerance on both sides
    // lets the moved clip butt against a neighbour.
    for (std::size_t i = 0; i < count; ++i) {
        if (i == index)
            continue;
        if (new_start < start[i] + length[i] - kPlaceTolerance &&
            new_start + length[index] > start[i] + kPlaceTolerance)
            return false;
    }
    start[index] = new_start;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so clips with equal starts keep their former order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return start[a] < start[b]; });
    // Normalisation would shorten a longer gap and so put the clips elsewhere than asked.
    if (start[order[0]] > kLongestGap)
        return false;

    std::vector<std::vector<Transition>> transitions;
    std::vector<double> gaps;
    std::vector<bool> suppressed;
    for (std::size_t j = 0; j + 1 < count; ++j) {
        const std::size_t a = order[j];
        const std::size_t b = order[j + 1];
        // Neighbours that stay neighbours, neither of them moved, keep their boundary entry as it
        // is. Recomputing the gap from the starts would go wrong where a transition makes the two
        // clips overlap.
        if (b == a + 1 && a != index && b != index) {
            transitions.push_back(a < project.transitions.size() ? project.transitions[a]
                                                                 : std::vector<Transition>{});
            gaps.push_back(timeline_gap_after(project, a));
            suppressed.push_back(a < project.timeline_transition_suppressed.size() &&
                                 project.timeline_transition_suppressed[a]);
            continue;
        }
        // A boundary that is new gets its gap from the places of its clips. With clips at 0-4, 4-6
        // and 6-10, moving the middle one to 12 gives a gap of 6 - 4 = 2 between the first and
        // third, and 12 - 10 = 2 before the moved one.
        const double gap = start[b] - (start[a] + length[a]);
        if (gap < -kPlaceTolerance || gap > kLongestGap)
            return false;
        transitions.emplace_back();
        // Rounding may leave a gap a hair below zero, which is stored as 0.
        gaps.push_back(std::max(gap, 0.0));
        suppressed.push_back(false);
    }

    // The clips are moved out of the project from here on, so no refusal may follow.
    std::vector<Clip> clips;
    clips.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        clips.push_back(std::move(project.clips[order[j]]));
        if (order[j] == index)
            new_index = j;
    }
    project.clips = std::move(clips);
    project.transitions = std::move(transitions);
    project.timeline_gap = std::move(gaps);
    project.timeline_transition_suppressed = std::move(suppressed);
    project.timeline_leading_gap = start[order[0]];
    normalise_project(project);
    return true;
}

bool split_clip(MontageProject& project, std::size_t index, double source_time) {
    if (index >= project.clips.size() || !std::isfinite(source_time))
        return false;
    const Clip& clip = project.clips[index];
    const double end = effective_out(clip.in, clip.out, clip.source_duration);
    const double speed = clip_speed(clip.speed);
    // One timeline frame expressed in source seconds: at 30 fps and speed 2 it is 2/30 s, so a
    // fast clip needs more source on each side of the cut.
    const double frame = speed * project_frame_duration(project);
    // Written so that an end that is not a number refuses too.
    if (!(2 * frame <= end - clip.in) || !(source_time > clip.in + frame) ||
        !(source_time < end - frame))
        return false;

    // `clip` refers into project.clips, which is overwritten and may be reallocated below, so both
    // parts are completed from it before anything is stored.
    Clip first = clip;
    Clip second = clip;
    first.out = source_time;
    second.in = source_time;
    // Keyframes are timed in timeline seconds from the clip's start, hence the division. An in
    // point of 10, speed 2 and source time 16 put the cut at 3.
    const double cut = (source_time - clip.in) / speed;
    if (!clip.keyframes.empty())
        split_keyframes(clip.keyframes, cut, clip_keyframe_at(clip, cut), first.keyframes,
                        second.keyframes);
    split_grade_keyframes(clip, cut, first.grade_keyframes, second.grade_keyframes);
    // The two parts meet without a pause, so neither fades its sound at the cut.
    first.audio_fade_out = 0;
    second.audio_fade_in = 0;

    project.clips[index] = std::move(first);
    project.clips.insert(project.clips.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                         std::move(second));
    // The lists now describe the boundaries of the clips before the insertion.
    const std::size_t boundaries = project.clips.size() - 2;
    // Padding short lists first makes the insertions at `index` valid. Splitting B of A, B, C
    // shifts the B-C entry from 1 to 2, where it now follows the second part, and entry 1 becomes
    // the plain cut.
    project.transitions.resize(boundaries);
    project.timeline_gap.resize(boundaries, 0.0);
    project.timeline_transition_suppressed.resize(boundaries, false);
    const auto at = static_cast<std::ptrdiff_t>(index);
    project.transitions.insert(project.transitions.begin() + at, std::vector<Transition>{});
    project.timeline_gap.insert(project.timeline_gap.begin() + at, 0.0);
    project.timeline_transition_suppressed.insert(
        project.timeline_transition_suppressed.begin() + at, false);
    // Both parts still carry the same id here, so the second part's fresh id depends on this call.
    normalise_project(project);
    return true;
}

bool split_audio_clip(MontageProject& project, std::size_t index, double t) {
    if (index >= project.audio_clips.size() || !std::isfinite(t))
        return false;
    const AudioClip& clip = project.audio_clips[index];
    const double length = audio_clip_length(clip);
    const double d = t - clip.start;
    // The negated comparisons also refuse a length or start that is not a number.
    if (!(d >= kShortestAudioPart) || !(d <= length - kShortestAudioPart))
        return false;

    AudioClip first = clip;
    AudioClip second = clip;
    // Audio clips have no speed here, so timeline and source offsets are equal. A clip starting at
    // 5 with in point 2, split at 8, has d = 3: the first part ends at source time 5, and the
    // second starts there and is placed at 8.
    first.out = clip.in + d;
    first.fade_out = 0;
    second.start = t;
    second.in = clip.in + d;
    second.fade_in = 0;
    if (!clip.volume_keyframes.empty())
        split_keyframes(clip.volume_keyframes, d, volume_keyframe_at(clip, d),
                        first.volume_keyframes, second.volume_keyframes);

    project.audio_clips[index] = std::move(first);
    project.audio_clips.insert(project.audio_clips.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                               std::move(second));
    normalise_project(project);
    return true;
}

bool set_clip_out(MontageProject& project, std::size_t index, double out) {
    if (index >= project.clips.size() || !std::isfinite(out))
        return false;
    Clip& clip = project.clips[index];
    const double old_out = effective_out(clip.in, clip.out, clip.source_duration);
    const double speed = clip_speed(clip.speed);
    // Without a usable source length the present out point is the limit, so the clip can only get
    // shorter.
    double limit = clip.source_duration > clip.in ? clip.source_duration : old_out;
    // Slides and still pictures hold their last frame: no source length bounds them.
    if (is_generated_slide_clip(project, index) || is_still_picture_clip(project, index))
        limit = std::max(clip.in + kLongestSlide, limit);
    // An unchanged out point counts as refused, unlike in move_clip_to, where staying in place
    // returns true.
    if (out < clip.in + speed * project_frame_duration(project) || out > limit ||
        std::fabs(out - old_out) < kEdgeTolerance)
        return false;
    clip.out = out;
    return true;
}

bool trim_clip_out(MontageProject& project, std::size_t index, double out) {
    const std::size_t count = project.clips.size();
    // set_clip_out refuses these inputs itself; going there first keeps starts[index] below in
    // range.
    if (index >= count || !std::isfinite(out))
        return set_clip_out(project, index, out);
    const double frame = project_frame_duration(project);
    // A still picture is held for as long as it lasts, as a slide is: both may grow and push.
    const bool slide =
        is_generated_slide_clip(project, index) || is_still_picture_clip(project, index);
    // The old places are recorded before the out point changes, because the gap and the shifts are
    // measured against them.
    const std::vector<double> starts = clip_timeline_starts(project);
    const double old_length = clip_length(project.clips[index]);
    const double old_end = starts[index] + old_length;

    // The last clip has no gap to absorb the change and nothing to push, so only items ending with
    // a slide are adjusted.
    if (index + 1 == count) {
        if (!set_clip_out(project, index, out))
            return false;
        if (slide) {
            const double delta =
                clip_timeline_start(project, index) + clip_length(project.clips[index]) - old_end;
            for (Title& title : project.titles)
                follow_slide_end(title, old_end, delta, frame);
            for (Graphic& graphic : project.graphics)
                follow_slide_end(graphic, old_end, delta, frame);
        }
        normalise_project(project);
        return true;
    }

    // The stored value, not the effective one, so that undoing a refused trim restores the field
    // exactly.
    const double old_out = project.clips[index].out;
    const double old_next_start = starts[index + 1];
    const double gap = timeline_gap_after(project, index);
    const double overlap = transition_overlap(project, index);
    if (!set_clip_out(project, index, out))
        return false;
    // The next clip started old_length - overlap + gap after this one, and the new gap is what the
    // new length leaves of that. With length 5, overlap 1 and gap 0 the next clip starts at 4:
    // trimming to 3 gives a gap of 1, while growing to 6 gives -2, which is refused unless the
    // clip is a slide.
    const double new_gap = old_length - overlap + gap - clip_length(project.clips[index]);
    if (new_gap < -kEdgeTolerance && !slide) {
        project.clips[index].out = old_out;
        return false;
    }

    project.timeline_gap.resize(count - 1, 0.0);
    project.timeline_transition_suppressed.resize(count - 1, false);
    // For a slide a negative gap becomes 0, and the part cut off is what pushes the following
    // clips later.
    project.timeline_gap[index] = std::max(new_gap, 0.0);
    // A trimmed boundary no longer overlaps, or the next clip would move.
    if (index < project.transitions.size() && !project.transitions[index].empty())
        project.timeline_transition_suppressed[index] = true;
    normalise_project(project);
    if (!slide)
        return true;

    // Measured after normalising, so the shift is what the next clip really moved: 0 when the gap
    // absorbed the whole change.
    const std::vector<double> new_starts = clip_timeline_starts(project);
    const double shift = new_starts[index + 1] - old_next_start;
    const double threshold = old_next_start - frame / 2;
    const double delta = new_starts[index] + clip_length(project.clips[index]) - old_end;
    auto follow = [&](auto& item) {
        // Half a frame of slack counts a title meant for the next clip as sitting on it. With that
        // clip at 8 and 30 fps, the threshold is about 7.983. An item from there on is either
        // moved whole or, when never linked, left alone; its end is not adjusted separately.
        if (item.start >= threshold) {
            if (item.link.link_mode != LinkMode::never) {
                item.start += shift;
                item.end += shift;
            }
            return;
        }
        follow_slide_end(item, old_end, delta, frame);
    };
    for (Title& title : project.titles)
        follow(title);
    for (Graphic& graphic : project.graphics)
        follow(graphic);
    // Run again because titles and graphics were changed after the first normalisation.
    normalise_project(project);
    return true;
}

bool swap_with_next_clip(MontageProject& project, std::size_t index) {
    // Adding 1 to the index avoids size() - 1, which would wrap round on an empty track.
    if (index + 1 >= project.clips.size())
        return false;
    std::swap(project.clips[index], project.clips[index + 1]);
    normalise_project(project);
    return true;
}

// `from` and `to` are taken as given, not clamped to the clip. An in point of 10 at speed 2 with
// the range 1 to 4 gives in 12 and out 18. The part keeps the id and other fields of the clip.
Clip clip_subrange(const Clip& clip, double from, double to) {
    const double speed = clip_speed(clip.speed);
    Clip part = clip;
    part.in = clip.in + speed * from;
    part.out = clip.in + speed * to;
    if (!clip.keyframes.empty())
        part.keyframes = cut_keyframes(clip.keyframes, from, to, kEdgeTolerance,
                                       [&](double t) { return clip_keyframe_at(clip, t); });
    if (!clip.grade_keyframes.empty())
        part.grade_keyframes = cut_grade_keyframes(clip, from, to);
    if (from > kEdgeTolerance)
        part.audio_fade_in = 0;
    if (to < clip_length(clip) - kEdgeTolerance)
        part.audio_fade_out = 0;
    return part;
}

std::size_t count_linked_items(const MontageProject& project, std::uint64_t clip_id) {
    // Id 0 must not reach the comparison, or it would match items whose link_clip is 0.
    if (clip_id == 0)
        return 0;
    auto linked = [&](const auto& item) { return linked_to(item, clip_id); };
    return static_cast<std::size_t>(
        std::count_if(project.titles.begin(), project.titles.end(), linked) +
        std::count_if(project.graphics.begin(), project.graphics.end(), linked) +
        std::count_if(project.video_overlays.begin(), project.video_overlays.end(), linked));
}

void remove_linked_items(MontageProject& project, std::uint64_t clip_id) {
    // Same guard as in count_linked_items; here a match on 0 would delete the items.
    if (clip_id == 0)
        return;
    auto linked = [&](const auto& item) { return linked_to(item, clip_id); };
    std::erase_if(project.titles, linked);
    std::erase_if(project.graphics, linked);
    std::erase_if(project.video_overlays, linked);
}

void remove_clip(MontageProject& project, std::size_t index) {
    if (index >= project.clips.size())
        return;
    project.clips.erase(project.clips.begin() + static_cast<std::ptrdiff_t>(index));
    // Boundaries left after the erase; the test keeps the subtraction from wrapping when no clip
    // remains.
    const std::size_t count = project.clips.size() < 2 ? 0 : project.clips.size() - 1;
    std::vector<std::vector<Transition>> transitions(count);
    std::vector<double> gaps(count, 0.0);
    std::vector<bool> suppressed(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (index > 0 && i == index - 1)
            continue; // joins the removed clip's neighbours: starts empty
        // Boundaries before the removed clip keep their index, and later ones come from one place
        // further on. Removing B from A, B, C, D leaves entry 0 empty for A-C and fills entry 1
        // from old entry 2, C-D. The size checks below allow for lists shorter than the track.
        const std::size_t old = i < index ? i : i + 1;
        if (old < project.transitions.size())
            transitions[i] = project.transitions[old];
        if (old < project.timeline_gap.size())
            gaps[i] = project.timeline_gap[old];
        if (old < project.timeline_transition_suppressed.size())
            suppressed[i] = project.timeline_transition_suppressed[old];
    }
    project.transitions = std::move(transitions);
    project.timeline_gap = std::move(gaps);
    project.timeline_transition_suppressed = std::move(suppressed);
    normalise_project(project);
}

} // namespace vemo
