// What the editor's commands and pages share about the item under the playhead: the frame
// length and the half-frame tolerance keyframes are looked for with, an item's time relative to
// the playhead, and the volume keyframe there. Pure functions, safe from any thread on values no
// thread changes.
#pragma once

#include "montage/model/montage_project.h"

#include <vector>

namespace vemo::gui {

// One frame at the project's rate, the rate taken within 1..120 (anything below 1 counts as 1).
double frame_step(double frame_rate);

// Half a frame at the project's rate, the rate taken within 1..120.
double half_frame(double frame_rate);

// The playhead against an item of `length` seconds starting at `start`.
struct ItemTime {
    double relative = 0; // playhead - start
    double clamped = 0;  // relative held within 0..length
    bool within = false; // -half a frame <= relative <= length + half a frame
};
ItemTime item_time(double playhead, double start, double length, double half_frame);

// The first volume keyframe of the clip whose time lies within `tolerance` of t; null when none.
VolumeKeyframe* find_volume_keyframe(AudioClip& clip, double t, double tolerance);

// Option 0 empties the list; 1..`highest` is removed when present, appended when not; any other
// value leaves it alone. True when the list changed.
bool toggle_choice(std::vector<std::int32_t>& list, int option, int highest);

// Whether the list holds `value`.
bool has_choice(const std::vector<std::int32_t>& list, int value);

} // namespace vemo::gui
