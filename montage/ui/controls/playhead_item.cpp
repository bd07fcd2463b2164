/*
 * Does the time arithmetic for the item under the playhead and edits small option lists.
 * half_frame supplies the tolerance that item_time takes, and item_time's relative or clamped time
 * suits the keyframe search.
 */
#include "montage/ui/controls/playhead_item.h"

#include <algorithm>
#include <cmath>

namespace vemo::gui {

double frame_step(double frame_rate) {
    // Written so that a NaN rate fails the comparison and counts as 1.
    double rate = frame_rate >= 1 ? frame_rate : 1;
    if (rate > 120)
        rate = 120;
    return 1.0 / rate;
}

double half_frame(double frame_rate) {
    return 0.5 * frame_step(frame_rate);
}

ItemTime item_time(double playhead, double start, double length, double half_frame) {
    ItemTime t;
    t.relative = playhead - start;
    const double span = length > 0 ? length : 0;
    t.clamped = std::clamp(t.relative, 0.0, span);
    // std::clamp hands a NaN back unchanged, so it is replaced here; within is false for it.
    if (std::isnan(t.relative))
        t.clamped = 0;
    t.within = t.relative >= -half_frame && t.relative <= span + half_frame;
    return t;
}

VolumeKeyframe* find_volume_keyframe(AudioClip& clip, double t, double tolerance) {
    // The result points into the clip's own list, so adding or removing keyframes can invalidate
    // it.
    for (VolumeKeyframe& keyframe : clip.volume_keyframes)
        if (std::fabs(keyframe.time - t) <= tolerance)
            return &keyframe;
    return nullptr;
}

bool has_choice(const std::vector<std::int32_t>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool toggle_choice(std::vector<std::int32_t>& list, int option, int highest) {
    if (option == 0) {
        const bool had = !list.empty();
        list.clear();
        return had;
    }
    if (option < 1 || option > highest)
        return false;
    const auto found = std::find(list.begin(), list.end(), option);
    if (found != list.end())
        list.erase(found);
    else
        list.push_back(option);
    return true;
}

} // namespace vemo::gui
