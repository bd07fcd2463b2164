/*
 * Maps pointer positions to timeline rows, times and keyframe markers for one step of input. A
 * TimelineView takes the layout and track area from the room when it is built, and its methods
 * convert between pixels, times and rows with them. find_timeline_marker measures the markers of
 * one row through such a view and passes each distance to a MarkerPicker, which keeps the nearest.
 * The focus and grab helpers work on editor.timeline and do nothing while it is null.
 */
#include "montage/ui/timeline/input_hits.h"

#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"

#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace vemo::gui {

// The metrics and area are fixed here, while the row state is read through w on each call. Build a
// new view after a layout change instead of keeping one across events.
TimelineView::TimelineView(const TimelineRoom& window)
    : w(window), m(window.timeline_layout()), area(window.timeline_track_area()) {}

int TimelineView::x_of(double t) const {
    return w.timeline_x_of_time(t, area);
}

double TimelineView::time_at(int x) const {
    return w.timeline_time_at_x(x, area);
}

int TimelineView::row_at(int y) const {
    return track_row_at_y(*w.timeline_row_state, y, m.tracks_top, m.row0_height, m.row_height,
                          m.row5_height, m.row_gap);
}

int TimelineView::row_top(int row) const {
    return track_row_top(*w.timeline_row_state, row, m.tracks_top, m.row0_height, m.row_height,
                         m.row5_height, m.row_gap);
}

VolumeBand TimelineView::waveform_band() const {
    return volume_band(row_top(kWaveformRow), m.row5_height, w.host.dip(3));
}

namespace {

// Takes a candidate strictly nearer than the best so far, within the reach.
struct MarkerPicker {
    double reach;
    double best;
    MarkerHit hit;

    void offer(double d, int kind, int item, double time) {
        if (d <= reach && d < best) {
            best = d;
            hit = {kind, item, time};
        }
    }
};

} // namespace

MarkerHit find_timeline_marker(const TimelineView& view, int row, int x, int y, bool lanes) {
    const TimelineRoom& w = view.w;
    const MontageProject& p = w.editor.project;
    // The best distance starts one past the reach so that a marker exactly at the limit still
    // counts: with a reach of 10 it starts at 11, and d = 10 passes both tests.
    MarkerPicker pick{double(w.host.dip(10)), w.host.dip(10) + 1.0, {}};
    // Only the horizontal distance counts for these markers; y matters just through the lane test.
    const auto offer_at = [&](double time, int kind, int item) {
        pick.offer(std::abs(x - view.x_of(time)), kind, item, time);
    };
    const auto in_lane = [&](int r, std::size_t i) { return !lanes || w.is_in_item_lane(r, i, y); };
    switch (row) {
    case kClipRow: {
        // The spans are read by clip index, and their starts turn clip-local keyframe times into
        // timeline times.
        const std::vector<ClipSpan> spans = clip_start_times(p);
        for (std::size_t i = 0; i < p.clips.size(); ++i) {
            const int item = static_cast<int>(i);
            for (const ClipKeyframe& k : p.clips[i].keyframes)
                offer_at(spans[i].start + k.time, kClipMarker, item);
            for (const GradeKeyframe& k : p.clips[i].grade_keyframes)
                offer_at(spans[i].start + k.time, kGradeMarker, item);
        }
        // Project grade keyframes already hold timeline times, so no start is added. Item -1 tells
        // the press code that no clip owns the marker. They come last, so a clip's marker wins a
        // tie.
        for (const GradeKeyframe& k : p.grade_keyframes)
            offer_at(k.time, kGradeMarker, -1);
        break;
    }
    case kWaveformRow: {
        const VolumeBand band = view.waveform_band();
        for (std::size_t a = 0; a < p.audio_clips.size(); ++a) {
            const AudioClip& clip = p.audio_clips[a];
            for (const VolumeKeyframe& k : clip.volume_keyframes) {
                const double dx = x - view.x_of(clip.start + k.time);
                const double dy = y - y_of_volume(band, k.volume);
                // Volume markers also differ in height, so the distance is two-dimensional: 6
                // across and 8 down gives 10, which is just within a reach of 10.
                const double d = std::sqrt(dx * dx + dy * dy);
                pick.offer(d, kVolumeMarker, static_cast<int>(a), clip.start + k.time);
            }
        }
        break;
    }
    case kOverlayRow:
        for (std::size_t i = 0; i < p.video_overlays.size(); ++i) {
            if (!in_lane(row, i))
                continue;
            for (const OverlayKeyframe& k : p.video_overlays[i].keyframes)
                offer_at(p.video_overlays[i].start + k.time, kOverlayMarker, static_cast<int>(i));
        }
        break;
    case kTitleRow:
    case kSubtitleRow:
        for (std::size_t i = 0; i < p.titles.size(); ++i) {
            // Titles and subtitles share one list, so each row skips the other kind; the index
            // stored is still the one into the whole list.
            const bool subtitle = p.titles[i].kind == TitleKind::subtitle;
            if (subtitle != (row == kSubtitleRow) || !in_lane(row, i))
                continue;
            for (const TitleKeyframe& k : p.titles[i].keyframes)
                offer_at(p.titles[i].start + k.time, kTitleMarker, static_cast<int>(i));
        }
        break;
    case kGraphicRow:
        for (std::size_t i = 0; i < p.graphics.size(); ++i) {
            if (!in_lane(row, i))
                continue;
            for (const GraphicKeyframe& k : p.graphics[i].keyframes)
                offer_at(p.graphics[i].start + k.time, kGraphicMarker, static_cast<int>(i));
        }
        break;
    default:
        break;
    }
    return pick.hit;
}

void focus_timeline(TimelineRoom& w) {
    if (w.editor.timeline)
        w.editor.timeline->setFocus(Qt::MouseFocusReason);
}

void grab_timeline(TimelineRoom& w) {
    // A hidden view cannot hold the pointer; its presses still run the gesture.
    if (w.editor.timeline && w.editor.timeline->isVisible())
        w.editor.timeline->grabMouse();
}

void release_timeline(TimelineRoom& w) {
    // Releases only a grab this view holds, so one taken by another widget stays in place.
    if (w.editor.timeline && QWidget::mouseGrabber() == w.editor.timeline)
        w.editor.timeline->releaseMouse();
}

} // namespace vemo::gui
