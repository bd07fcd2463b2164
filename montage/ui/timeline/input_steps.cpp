/*
 * Turns the pointer's travel into new times and volumes, holding results to the limits of the
 * item, its source or the project. The clip end trim is split into parts that feed one another: a
 * list of targets, a snap to one of them, the out point for that end and the bounds for the out
 * point. Moves and the title, audio and overlay trims start from the values at the press plus the
 * whole delta, so repeated steps gather no rounding error. Nothing is kept between calls.
 */
#include "montage/ui/timeline/input_steps.h"

#include "montage/model/clip_edits.h"
#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vemo::gui {

bool drag_mode_is_east_west(int mode) {
    switch (mode) {
    case kDragTrimClipEnd:
    case kDragTrimTitleStart:
    case kDragTrimTitleEnd:
    case kDragTransitionDuration:
    case kDragTrimAudioIn:
    case kDragTrimAudioOut:
    case kDragAudioFadeIn:
    case kDragAudioFadeOut:
    case kDragTrimOverlayIn:
    case kDragTrimOverlayOut:
        return true;
    default:
        return false;
    }
}

double project_fps(const MontageProject& project) {
    return 1.0 / project_frame_duration(project);
}

double clip_end_snap_distance(double fps, double span, int snap_pixels, int width) {
    // The pointer's reach in seconds: 8 pixels on an 800-pixel track showing 10 s give 0.1 s. The
    // result is at least one frame but never above 0.35 s, however far the view is zoomed out.
    const double reach = span * snap_pixels / std::max(width, 1);
    return std::min(std::max(1.0 / fps, reach), 0.35);
}

std::vector<double> clip_end_snap_targets(const MontageProject& project, double playhead) {
    std::vector<double> times;
    times.reserve(1 + 2 * (project.titles.size() + project.audio_clips.size() +
                           project.video_overlays.size()));
    // The order matters: snap_to_targets keeps the first of two equally near times, so the
    // playhead wins over an item's edge.
    times.push_back(playhead);
    for (const Title& title : project.titles) {
        times.push_back(title.start);
        times.push_back(title.end);
    }
    for (const AudioClip& clip : project.audio_clips) {
        times.push_back(clip.start);
        times.push_back(clip.start + audio_clip_length(clip));
    }
    for (const VideoOverlay& overlay : project.video_overlays) {
        times.push_back(overlay.start);
        times.push_back(overlay.start + overlay_length(overlay));
    }
    for (double& t : times)
        t = snap_to_frame(t, project.fps);
    return times;
}

double snap_to_targets(double wanted, const std::vector<double>& targets, double distance) {
    double best = distance;
    double snapped = wanted;
    for (const double target : targets) {
        const double d = std::fabs(target - wanted);
        // The strict comparison leaves a target exactly `distance` away unsnapped; an empty list
        // returns `wanted`.
        if (d < best) {
            best = d;
            snapped = target;
        }
    }
    return snapped;
}

namespace {
double trim_speed(double speed) {
    return clamp_high_first(speed, 0.25, 4);
}
} // namespace

double clip_trim_out(double in, double speed, double fps, double clip_start, double wanted_end) {
    const double s = trim_speed(speed);
    // The source time that passes in one timeline frame. With in 2, speed 2, 30 fps, start 10 and
    // wanted end 11.51, the length is 45.3 frames, rounded to 45, and the out point is 2 + 45 * 2
    // / 30 = 5.
    const double step = s / fps;
    return in + step * std::round(s * (wanted_end - clip_start) / step);
}

TimeSpan clip_trim_bounds(double in, double speed, double fps, double source_duration,
                          double out_at_press, bool generated_slide) {
    const double step = trim_speed(speed) / fps;
    // A source that does not reach past `in` gives no usable limit, so the out point at the press
    // becomes the upper bound.
    double upper = source_duration > in ? source_duration : out_at_press;
    if (generated_slide)
        upper = std::max(upper, in + 3600);
    return {in + step, upper};
}

double transition_duration_step(double at_press, double start_time, double t, double shorter_half,
                                double others) {
    const double room = shorter_half - others;
    // The length at the press may exceed the room, so it raises the cap; otherwise merely touching
    // the handle would shorten the transition. Dragging to an earlier time lengthens: 1 s dragged
    // from 10 to 9.2 asks for 1.8 s, and a room of 1.5 s cuts it to that.
    const double cap = std::max(at_press, std::min(std::max(room, 0.05), 5.0));
    return clamp_high_first(at_press + (start_time - t), 0.05, cap);
}

TimeSpan moved_span(double start_at_press, double length, double delta, double duration) {
    // An item longer than the project leaves only 0 as its start.
    const double start =
        clamp_high_first(start_at_press + delta, 0, std::max(0.0, duration - length));
    return {start, start + length};
}

double trimmed_title_start(double start_at_press, double end_at_press, double delta) {
    return clamp_high_first(start_at_press + delta, 0, end_at_press - 0.1);
}

double trimmed_title_end(double start_at_press, double end_at_press, double delta,
                         double duration) {
    return clamp_high_first(end_at_press + delta, start_at_press + 0.1,
                            std::max(start_at_press + 0.1, duration));
}

EdgeTrim trimmed_audio_in(double start, double in, double out, double delta) {
    const double length = out - in;
    // The start can go back only as far as there is sound before `in`, and not below 0. With start
    // 5, in 2 and delta -3 the lower limit is 3, which gives start 3 and in 0.
    const double s = clamp_high_first(start + delta, std::max(start - in, 0.0),
                                      start + length - std::min(length, 0.05));
    return {s, s - start + in};
}

double trimmed_audio_out(double in, double out, double source_duration, double delta) {
    const double src = source_duration > 0 ? source_duration : out;
    return clamp_high_first(out + delta, in + std::min(src - in, 0.05), src);
}

EdgeTrim trimmed_overlay_in(double start, double in, double out, double delta) {
    const double length = out - in;
    // The limits are set on the in point here, and the start follows: start 1, in 3 and delta -2
    // stop at in 2, start 0.
    const double i =
        clamp_high_first(in + delta, std::max(in - start, 0.0), out - std::min(length, 0.1));
    return {i - in + start, i};
}

double trimmed_overlay_out(double in, double out, double source_duration, double delta) {
    const double src = source_duration > 0 ? source_duration : out;
    // An overlay already shorter than 0.1 s keeps its present length as the minimum.
    const double lo = in + std::min(out - in, 0.1);
    return clamp_high_first(out + delta, lo, std::max(src, lo));
}

double trimmed_graphic_start(double end_at_press, double t) {
    return std::max(std::min(t, end_at_press - 0.1), 0.0);
}

double trimmed_graphic_end(double start_at_press, double t) {
    return std::max(t, start_at_press + 0.1);
}

VolumeBand volume_band(int row_top, int row_height, int inset) {
    // A row at 100, 40 high with inset 4, gives bottom 136 and height 32. The floor of 1 keeps
    // volume_at_y from dividing by zero.
    return {row_top + row_height - inset, std::max(row_height - 2 * inset, 1)};
}

double volume_at_y(const VolumeBand& band, int y) {
    return clamp_high_first(2.0 * (band.bottom - y) / band.height, 0, 2);
}

int y_of_volume(const VolumeBand& band, double volume) {
    return band.bottom -
           static_cast<int>(std::lround(band.height * clamp_high_first(volume / 2, 0, 1)));
}

FadeHandles audio_fade_handles(int x1, int x2, double length, double fade_in, double fade_out,
                               int nine_dip) {
    // On a mirrored axis x2 lies left of x1, hence the absolute width.
    const int w = std::abs(x2 - x1);
    FadeHandles h;
    h.inset = std::min(w / 3, std::max(nine_dip, w / 30));
    const double inset_time = w < 1 ? 0 : length * h.inset / w;
    // Each handle stays within its own third, so the two never cross, and at least the inset from
    // the edge, so a zero fade can still be grabbed. Over 300 pixels and 10 s with nine_dip 9 the
    // inset is 10 pixels, or 0.33 s.
    h.fade_in_time = std::min(length / 3, std::max(inset_time, fade_in));
    h.fade_out_time = length - std::min(length / 3, std::max(inset_time, fade_out));
    return h;
}

} // namespace vemo::gui
