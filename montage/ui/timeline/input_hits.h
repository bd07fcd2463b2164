// What lies under the pointer on the timeline: the keyframe markers a press or the hover cursor
// meets, and what the gestures share of the timeline view (focus, grab, the time/x mapping
// of the current view). User-interface thread only.
#pragma once

#include "montage/model/keyframes.h"
#include "montage/ui/timeline/input_steps.h"
#include "montage/ui/timeline/room.h"

namespace vemo::gui {

// The timeline's view as one gesture step reads it.
struct TimelineView {
    explicit TimelineView(const TimelineRoom& w);
    int x_of(double t) const;
    double time_at(int x) const;
    int row_at(int y) const;
    int row_top(int row) const;
    VolumeBand waveform_band() const;

    const TimelineRoom& w;
    TimelineMetrics m;
    TimelineRect area;
};

// Keyframe owners as sel_key_kind holds them.
enum MarkerKind : int {
    kNoMarker = kNoKeyframeOwner,
    kClipMarker = kClipKeyframes,
    kVolumeMarker = kVolumeKeyframes,
    kOverlayMarker = kOverlayKeyframes,
    kTitleMarker = kTitleKeyframes,
    kGradeMarker = kGradeKeyframes,
    kGraphicMarker = kGraphicKeyframes,
};

struct MarkerHit {
    int kind = kNoMarker;
    int item = -1;
    double time = 0;
};

// The nearest keyframe marker within 10 DIP of (x, y) on `row` (the first met on a tie). With
// `lanes` the lane rows only look at items whose lane holds y, as a press does.
MarkerHit find_timeline_marker(const TimelineView& view, int row, int x, int y, bool lanes);

// Focus and grab of the timeline view; nothing without one.
void focus_timeline(TimelineRoom& w);
void grab_timeline(TimelineRoom& w);
void release_timeline(TimelineRoom& w);

template <typename List> bool indexes(const List& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

} // namespace vemo::gui
