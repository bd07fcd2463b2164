/*
 * Places a project's main-track clips on an axis in seconds and answers questions about that axis.
 * A clip's length comes from its source span and speed; a walk from the leading gap then adds
 * lengths and gaps and subtracts the overlap at each boundary. Boundary i lies between clips i and
 * i + 1. The start and duration functions each do this walk themselves, so a change to the rules
 * in one must be made in the others. The free-space search sets the other tracks beside those
 * clips; the rest is frame snapping, time text and file name tests.
 */
#include "montage/model/timeline.h"

#include "montage/model/vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace vemo {

namespace {

constexpr double kTolerance = 1e-6;

double clip_speed(double speed) {
    // The negated test also catches NaN, which std::clamp would let through.
    if (!(speed > 0))
        return 1;
    return std::clamp(speed, 0.25, 4.0);
}

double at_least_zero(double value) {
    // NaN compares false and so becomes 0, as negative values do.
    return value > 0 ? value : 0;
}

double span_length(double in, double out, double source_duration) {
    // With in 2, out 0 and a 10 s source, the end falls back to 10 and the span is 8.
    return at_least_zero(effective_out(in, out, source_duration) - in);
}

bool boundary_has_gap(const MontageProject& project, std::size_t boundary) {
    // The list may be shorter than the number of boundaries; a missing entry means no gap.
    return boundary < project.timeline_gap.size() && project.timeline_gap[boundary] > 0;
}

bool boundary_suppressed(const MontageProject& project, std::size_t boundary) {
    return boundary < project.timeline_transition_suppressed.size() &&
           project.timeline_transition_suppressed[boundary];
}

// Takes the two lengths from the caller, so a walk can reuse the length it already has. Holding
// the overlap to half the shorter neighbour keeps the overlaps at a clip's two ends from exceeding
// the clip itself. Lengths 4 and 1 with transitions of 0.3 and 0.4 sum to 0.7, but half of 1 is
// 0.5, so the result is 0.5.
double overlap_between(const MontageProject& project, std::size_t boundary, double length_before,
                       double length_after) {
    // The clip count test gives the last clip no overlap, whatever transitions are stored behind
    // it.
    if (boundary >= project.transitions.size() || boundary + 1 >= project.clips.size() ||
        boundary_has_gap(project, boundary) || boundary_suppressed(project, boundary))
        return 0;
    double sum = 0;
    for (const Transition& transition : project.transitions[boundary])
        if (transition.type != TransitionType::cut)
            sum += transition.duration;
    if (!(sum > 0))
        return 0;
    const double half = at_least_zero(0.5 * std::min(length_after, length_before));
    return std::min(half, sum);
}

} // namespace

double effective_out(double in, double out, double source_duration) {
    return in < out ? out : source_duration;
}

double clip_length(const Clip& clip) {
    const double span = effective_out(clip.in, clip.out, clip.source_duration) - clip.in;
    if (!(span > 0))
        return 0;
    // In 2, out 8 at speed 2 lasts 3 s; at speed 10, clamped to 4, it lasts 1.5 s.
    return span / clip_speed(clip.speed);
}

double audio_clip_length(const AudioClip& clip) {
    return span_length(clip.in, clip.out, clip.source_duration);
}

double overlay_length(const VideoOverlay& overlay) {
    return span_length(overlay.in, overlay.out, overlay.source_duration);
}

double clip_length_at(const MontageProject& project, std::size_t index) {
    return index < project.clips.size() ? clip_length(project.clips[index]) : 0;
}

double timeline_gap_after(const MontageProject& project, std::size_t boundary) {
    return boundary < project.timeline_gap.size() ? project.timeline_gap[boundary] : 0;
}

double transition_overlap(const MontageProject& project, std::size_t boundary) {
    if (boundary + 1 >= project.clips.size())
        return 0;
    return overlap_between(project, boundary, clip_length(project.clips[boundary]),
                           clip_length(project.clips[boundary + 1]));
}

double clip_timeline_start(const MontageProject& project, std::size_t index) {
    const std::size_t count = std::min(index, project.clips.size());
    double start = project.timeline_leading_gap;
    double length = count > 0 ? clip_length(project.clips[0]) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double next_length = clip_length_at(project, i + 1);
        // With a leading gap of 1, lengths 4 and 6 and an overlap of 1, clip 1 starts at 1 + 4 - 1
        // = 4.
        start += length - overlap_between(project, i, length, next_length) +
                 timeline_gap_after(project, i);
        length = next_length;
    }
    return start;
}

std::vector<double> clip_timeline_starts(const MontageProject& project) {
    std::vector<double> starts;
    starts.reserve(project.clips.size());
    double start = project.timeline_leading_gap;
    double length = project.clips.empty() ? 0 : clip_length(project.clips[0]);
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        // Stored before the advance, so the position after the last clip is computed but not
        // returned.
        starts.push_back(start);
        const double next_length = clip_length_at(project, i + 1);
        start += length - overlap_between(project, i, length, next_length) +
                 timeline_gap_after(project, i);
        length = next_length;
    }
    return starts;
}

double project_duration(const MontageProject& project) {
    const std::size_t count = project.clips.size();
    // The walk below reads clips[0], so an empty list has to leave here.
    if (count == 0)
        return at_least_zero(project.timeline_leading_gap);
    double duration = project.timeline_leading_gap;
    double length = clip_length(project.clips[0]);
    for (std::size_t i = 0; i < count; ++i) {
        duration += length;
        // Leaving before the gap is added keeps a timeline_gap entry behind the last clip out of
        // the duration.
        if (i + 1 == count)
            break;
        const double next_length = clip_length(project.clips[i + 1]);
        duration +=
            timeline_gap_after(project, i) - overlap_between(project, i, length, next_length);
        length = next_length;
    }
    return at_least_zero(duration);
}

double free_space_at(const MontageProject& project, double t) {
    // Without this test a NaN time on an empty project would yield infinity.
    if (std::isnan(t))
        return 0;
    bool covered = false;
    double next = std::numeric_limits<double>::infinity();
    // Sorts one item into past, covering or upcoming. For t = 5, an item 1..5 is past, 3..8 covers
    // t, and 7..9 is upcoming and leaves 2 s free. An item 5..9 counts as upcoming at distance 0,
    // so it gives no free space either.
    auto visit = [&](double start, double end) {
        if (t + kTolerance >= end)
            return;
        if (start < t - kTolerance) {
            covered = true;
            return;
        }
        next = std::min(next, start);
    };

    const std::vector<double> starts = clip_timeline_starts(project);
    for (std::size_t i = 0; i < project.clips.size(); ++i)
        visit(starts[i], starts[i] + clip_length(project.clips[i]));
    for (const AudioClip& clip : project.audio_clips)
        visit(clip.start, clip.start + audio_clip_length(clip));
    for (const VideoOverlay& overlay : project.video_overlays)
        visit(overlay.start, overlay.start + overlay_length(overlay));
    for (const Title& title : project.titles)
        visit(title.start, title.end);
    for (const Graphic& graphic : project.graphics)
        visit(graphic.start, graphic.end);

    // Tested after all tracks are visited, because one covering item outweighs any upcoming start.
    if (covered)
        return 0;
    // For an infinite t the subtraction below would be NaN and end up as 0.
    if (std::isinf(next))
        return next;
    return at_least_zero(next - t);
}

double snap_to_frame(double t, double fps) {
    if (!std::isfinite(t))
        return 0;
    // Must come before the clamp, which would pass NaN on and turn infinity into 120.
    if (!std::isfinite(fps))
        fps = 30;
    fps = std::clamp(fps, 1.0, 120.0);
    return std::round(t * fps) / fps;
}

std::string format_timecode(double seconds, bool with_ms) {
    // Below 2^63 so the conversion to a 64-bit integer is defined.
    constexpr double kMaxMilliseconds = 9.0e18;
    double magnitude = std::isnan(seconds) ? 0 : std::fabs(seconds) * 1000;
    // Rounding the whole value before it is split lets carries run through: 59.9996 s becomes
    // 60000 ms and reads 00:01:00.000.
    magnitude = std::min(std::round(magnitude), kMaxMilliseconds);
    const auto ms = static_cast<long long>(magnitude);
    // 3725.5 s is 3725500 ms: 1 hour, 62 - 60 = 2 minutes, 3725 - 3720 = 5 seconds and 500 ms.
    // Without milliseconds the remainder is cut off, not rounded.
    const long long hours = ms / 3600000;
    const long long minutes = ms / 60000 - 60 * hours;
    const long long secs = ms / 1000 - 60 * (ms / 60000);
    const long long millis = ms % 1000;
    const char* sign = seconds < 0 ? "-" : "";

    char text[64];
    if (with_ms)
        std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld.%03lld", sign, hours, minutes,
                      secs, millis);
    else
        std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", sign, hours, minutes, secs);
    return text;
}

bool is_generated_slide_clip(const MontageProject& project, std::size_t index) {
    if (index >= project.clips.size())
        return false;
    const std::filesystem::path& source = project.clips[index].source;
    // The stem has no extension, so slides/slide_3.mp4 is compared as "slide_3".
    const std::string stem = source.stem().string();
    if (stem.size() < 6 || stem.compare(0, 6, "slide_") != 0)
        return false;
    return source.parent_path().filename() == "slides";
}

bool is_still_picture_clip(const MontageProject& project, std::size_t index) {
    return index < project.clips.size() && is_still_picture_path(project.clips[index].source);
}

bool is_still_picture_path(const std::filesystem::path& source) {
    std::string extension = source.extension().string();
    // Lowers ASCII letters only, independent of the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::string_view kStillExtensions[] = {".png", ".jpg", ".jpeg", ".webp",
                                                            ".bmp", ".tif", ".tiff"};
    // Only the last extension counts: "a.png.mp4" is tested as ".mp4".
    for (const std::string_view still : kStillExtensions)
        if (extension == still)
            return true;
    return false;
}

} // namespace vemo
