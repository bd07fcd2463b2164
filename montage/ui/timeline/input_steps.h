// The arithmetic of the timeline gestures as pure functions: the drag modes, the clip end trim
// with its snap targets and source-frame rounding, the transition length cap, the trims and
// moves of the free items and the volume line of the waveform row. Only reads its arguments;
// safe from any thread.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/timeline/geometry.h"

#include <vector>

namespace vemo::gui {

// What a timeline gesture does (TimelineRoom::timeline_drag_mode).
enum TimelineDragMode : int {
    kDragNone = 0,
    kDragScrub = 1,
    kDragMoveClip = 2,
    kDragTrimClipEnd = 3,
    kDragMoveTitle = 4,
    kDragTrimTitleStart = 5,
    kDragTrimTitleEnd = 6,
    kDragMoveTransition = 7,
    kDragTransitionDuration = 8,
    kDragMoveAudio = 9,
    kDragTrimAudioIn = 10,
    kDragTrimAudioOut = 11,
    kDragAudioFadeIn = 12,
    kDragAudioFadeOut = 13,
    kDragVolumeKeyframe = 14,
    kDragMoveOverlay = 15,
    kDragTrimOverlayIn = 16,
    kDragTrimOverlayOut = 17,
    kDragMoveGraphic = 18,
    kDragTrimGraphicStart = 19,
    kDragTrimGraphicEnd = 20,
    kDragKeyframe = 21,
    kDragRangeSelect = 22,
};

// Whether a mode shows the east-west cursor while dragging (else the four-way one).
bool drag_mode_is_east_west(int mode);

// The project's frame rate within 1..120 (30 when it is not a number).
double project_fps(const MontageProject& project);

struct TimeSpan {
    double start = 0;
    double end = 0;
};

// Clip end trim. The snap distance in seconds for a drag that started over `span` seconds on a
// track `width` pixels wide, with `snap_pixels` the 8 DIP of the pointer's reach.
double clip_end_snap_distance(double fps, double span, int snap_pixels, int width);
// Every time a clip end snaps to, each on the frame grid: the playhead, the titles' edges, the
// audio clips' and the overlays' starts and ends, in that order.
std::vector<double> clip_end_snap_targets(const MontageProject& project, double playhead);
// The nearest target closer than `distance` to `wanted` (the first on a tie), else `wanted`.
double snap_to_targets(double wanted, const std::vector<double>& targets, double distance);
// The out point for a clip of in point `in` and `speed` starting at `clip_start` to end at
// `wanted_end`: whole frames of source time.
double clip_trim_out(double in, double speed, double fps, double clip_start, double wanted_end);
// The out points a trim may reach: one source frame past `in` up to the source (an hour past
// `in` for a generated slide). lo > hi when no trim fits.
TimeSpan clip_trim_bounds(double in, double speed, double fps, double source_duration,
                          double out_at_press, bool generated_slide);

// The length of a transition whose duration handle moved from `start_time` to `t`: at least
// 0.05 s, at most max(its length at the press, min(room, 5 s)) where the room is half the shorter
// neighbour less the boundary's other transitions.
double transition_duration_step(double at_press, double start_time, double t, double shorter_half,
                                double others);

// Moving an item of length `length` by delta within 0..duration.
TimeSpan moved_span(double start_at_press, double length, double delta, double duration);
// Title edges: a title keeps at least 0.1 s.
double trimmed_title_start(double start_at_press, double end_at_press, double delta);
double trimmed_title_end(double start_at_press, double end_at_press, double delta, double duration);

// Audio clip and overlay trims from their values at the press; the start edge moves the item
// and its in point together, so the sound or picture stays in place.
struct EdgeTrim {
    double start = 0;
    double in = 0;
};
EdgeTrim trimmed_audio_in(double start, double in, double out, double delta);
double trimmed_audio_out(double in, double out, double source_duration, double delta);
EdgeTrim trimmed_overlay_in(double start, double in, double out, double delta);
double trimmed_overlay_out(double in, double out, double source_duration, double delta);
// Graphic edges follow the pointer's time itself; a graphic keeps at least 0.1 s.
double trimmed_graphic_start(double end_at_press, double t);
double trimmed_graphic_end(double start_at_press, double t);

// The waveform row's volume band: volume 0 at `bottom`, 2 at bottom - height.
struct VolumeBand {
    int bottom = 0;
    int height = 1;
};
VolumeBand volume_band(int row_top, int row_height, int inset);
double volume_at_y(const VolumeBand& band, int y);
int y_of_volume(const VolumeBand& band, double volume);

// The fade handles of an audio clip drawn from x1 to x2 (pixels) with length `length`: the
// handle inset in pixels and the two handle times from the clip's start.
struct FadeHandles {
    int inset = 0;
    double fade_in_time = 0;
    double fade_out_time = 0;
};
FadeHandles audio_fade_handles(int x1, int x2, double length, double fade_in, double fade_out,
                               int nine_dip);

} // namespace vemo::gui
