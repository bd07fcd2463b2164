// Keyframe lists of the montage items: setting a keyframe at a time, dragging one between its
// neighbours, and the value of each kind of list at a time.
// The list operations change the caller's list only; the evaluations only read and return fresh
// values. Safe from any thread on a project no thread changes.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/title_records.h"
#include "montage/model/track_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vemo {

// The keyframe lists of a project by their owner, numbered as the editor's keyframe selection
// stores them; 0 is no selected keyframe.
enum KeyframeOwner : std::int32_t {
    kNoKeyframeOwner = 0,
    kClipKeyframes = 1,
    kVolumeKeyframes = 2,
    kOverlayKeyframes = 3,
    kTitleKeyframes = 4,
    kGradeKeyframes = 5,
    kGraphicKeyframes = 6,
};

// Sets kf into a list sorted by time. A keyframe within `tolerance` of kf.time is replaced, kf
// taking over its time exactly, so edits at a slightly moved playhead never pile up
// near-duplicates; the one at or after kf.time wins over the one before it. Otherwise kf is
// inserted in order. The editor passes half a frame.
template <typename Keyframe>
void upsert_keyframe(std::vector<Keyframe>& list, Keyframe kf, double tolerance) {
    auto at_or_after = std::lower_bound(
        list.begin(), list.end(), kf.time,
        [](const Keyframe& keyframe, double time) { return keyframe.time < time; });
    if (at_or_after != list.end() && std::fabs(at_or_after->time - kf.time) <= tolerance) {
        kf.time = at_or_after->time;
        *at_or_after = std::move(kf);
        return;
    }
    if (at_or_after != list.begin()) {
        auto before = std::prev(at_or_after);
        if (std::fabs(before->time - kf.time) <= tolerance) {
            kf.time = before->time;
            *before = std::move(kf);
            return;
        }
    }
    list.insert(at_or_after, std::move(kf));
}

// Drags the first keyframe within `tolerance` of from_time towards to_time, held inside lo..hi
// and at least min_gap away from its neighbours, so it never passes or touches them. new_time
// receives where it ended up (its old time when it has no room to move). False, with the list
// unchanged, when no keyframe lies within the tolerance or the place reached is not a number.
template <typename Keyframe>
bool move_keyframe_time(std::vector<Keyframe>& list, double from_time, double to_time, double lo,
                        double hi, double min_gap, double tolerance, double& new_time) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const Keyframe& keyframe) {
        return std::fabs(keyframe.time - from_time) <= tolerance;
    });
    if (found == list.end())
        return false;
    double low = lo;
    double high = hi;
    if (found != list.begin())
        low = std::max(low, std::prev(found)->time + min_gap);
    if (std::next(found) != list.end())
        high = std::min(high, std::next(found)->time - min_gap);
    if (low > high) {
        new_time = found->time;
        return true;
    }
    double time = to_time;
    if (time < low)
        time = low;
    if (time > high)
        time = high;
    if (!std::isfinite(time))
        return false;
    found->time = time;
    new_time = time;
    std::stable_sort(list.begin(), list.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    return true;
}

// The base grade before the first keyframe (the only list that falls back to its owner there),
// the first keyframe's grade from its time on, the last's from the last time on; in between the
// numbers are interpolated and grayscale and the looks come from the earlier keyframe. Serves the
// project grade (timeline time) and a clip's grade (time from the clip's start).
Grade grade_at(const Grade& base, const std::vector<GradeKeyframe>& keyframes, double t);

// The clip's own sound settings with time t when it has no keyframes; the first keyframe (its own
// time) up to its time and the last one (its own time) from its time on; in between everything
// but noise_reduction interpolated, with time t.
VolumeKeyframe volume_keyframe_at(const AudioClip& clip, double t);

// The clip's own framing and sound with time 0 when it has no keyframes; otherwise as
// volume_keyframe_at, with mute taken from the earlier keyframe.
ClipKeyframe clip_keyframe_at(const Clip& clip, double t);

// The overlay's own place with time 0 when it has no keyframes; otherwise as volume_keyframe_at,
// every field interpolated.
OverlayKeyframe overlay_keyframe_at(const VideoOverlay& overlay, double t);

// The graphic's own values with time 0 when it has no keyframes; the first or the last keyframe
// with time t outside the span; in between geometry, opacity, rotation and outline width
// interpolated, colours blended, shadow, text, font and size from the earlier keyframe.
// The animated state is graphic_state_at (graphic_animation.h), which starts from this value.
GraphicKeyframe graphic_keyframe_at(const Graphic& graphic, double t);

// The title's own state (its effective animation and effect lists) with time 0 when it has no
// keyframes; the first keyframe with time t before the span, the last with its own time after
// it; in between the size is interpolated and rounded, the colour blended, and everything else,
// the position included, steps at each keyframe. The size is always held in 8..400.
TitleKeyframe title_state_at(const Title& title, double t);

} // namespace vemo
