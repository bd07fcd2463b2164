/*
 * Computes how a title looks at a given time and how far it has moved along its path; times count
 * from the title's start. The transform is built in a fixed order: entrance, exit, emphasis, then
 * the title's own rotation, and later steps add to or scale what earlier ones left. Path timing is
 * separate: keyframes cut the title into intervals, neighbours on the same path form a group, and
 * each group runs its progress from 0. The progress lookup rebuilds these segments on every call.
 */
#include "montage/model/title_animation.h"

#include "montage/model/curves.h"
#include "montage/model/keyframes.h"
#include "montage/model/vocabulary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo {

namespace {

double or_value(double value, double replacement) {
    return std::isfinite(value) ? value : replacement;
}

double frac(double x) {
    // Flooring keeps the result in 0..1 for negative input too: -0.25 gives 0.75.
    return x - std::floor(x);
}

// The eased progress a moves a slide's offset from a full unit towards 0 as it nears 1. Only a
// fade changes k, which hands its opacity on to the exit.
void apply_title_entrance(TitleTransform& transform, std::int32_t kind, double a, double& k) {
    switch (kind) {
    case TitleAnimation::fade:
        transform.opacity = a;
        k = a;
        break;
    case TitleAnimation::slide_up:
        transform.offset_y = 1 - a;
        break;
    case TitleAnimation::slide_left:
        transform.offset_x = 1 - a;
        break;
    case TitleAnimation::slide_right:
        transform.offset_x = a - 1;
        break;
    case TitleAnimation::slide_down:
        transform.offset_y = a - 1;
        break;
    default:
        break;
    }
}

// A sliding exit leaves on the side its entrance of the same kind comes in from.
void apply_title_exit(TitleTransform& transform, std::int32_t kind, double v, double k) {
    switch (kind) {
    case TitleAnimation::fade:
        // Multiplying by k joins overlapping fades: an entrance at 0.5 and an exit at 0.4 give 0.6
        // * 0.5 = 0.3.
        transform.opacity = (1 - v) * k;
        break;
    case TitleAnimation::slide_up:
        // Exit offsets are added, so a slide-in that is still running is not lost.
        transform.offset_y += v;
        break;
    case TitleAnimation::slide_left:
        transform.offset_x += v;
        break;
    case TitleAnimation::slide_right:
        transform.offset_x -= v;
        break;
    case TitleAnimation::slide_down:
        transform.offset_y -= v;
        break;
    default:
        break;
    }
}

void apply_title_emphasis(TitleTransform& transform, std::int32_t kind, std::int32_t ease,
                          double p) {
    constexpr double pi = std::numbers::pi;
    switch (kind) {
    case Emphasis::pulse:
        // Two full sine waves between 0.9 and 1.1; p = 0.125 is the first peak. The sine is 0 at
        // both ends of the phase, so the size does not jump there.
        transform.scale = 1 + 0.1 * std::sin(4 * pi * p);
        break;
    case Emphasis::grow:
        transform.scale = 1 + 0.3 * std::sin(pi * ease_value(ease, p));
        break;
    case Emphasis::flash:
        // Three cycles, each bright in its first half: p = 0.2 gives 0.6 and dims to 0.15.
        // Multiplying keeps the opacity of a running fade.
        transform.opacity *= frac(3 * p) < 0.5 ? 1 : 0.15;
        break;
    case Emphasis::spin:
        transform.rotation = 360 * ease_value(ease, p);
        break;
    case Emphasis::breathe:
        transform.scale = 1 + 0.06 * std::sin(2 * pi * p);
        break;
    case Emphasis::shake:
        transform.offset_x += 0.006 * std::sin(12 * pi * p);
        break;
    case Emphasis::blink:
        transform.opacity *= frac(4 * p) < 0.5 ? 1 : 0;
        break;
    default:
        break;
    }
}

// Intervals of a group share everything that decides where the path lies and what moves along it.
bool same_path_group(const TitleKeyframe& a, const TitleKeyframe& b) {
    if (a.text != b.text || a.font_file != b.font_file || a.path_centered != b.path_centered ||
        a.path.size() != b.path.size() || a.path_stroke != b.path_stroke)
        return false;
    // The sizes are equal by now, so both paths are empty here; front and back need at least one
    // point.
    if (a.path.empty())
        return true;
    // Only the end points are compared, so inner points may differ within a group.
    return a.path.front() == b.path.front() && a.path.back() == b.path.back();
}

// A stretch of the title between two cuts, with the keyframe state sampled at its middle and the
// clamped path speed taken from it.
struct Interval {
    double start = 0;
    double end = 0;
    double speed = 1;
    TitleKeyframe state;
};

} // namespace

TitleTransform title_transform_at(const Title& title, double t) {
    // The lower bound keeps the phases, which are divisors below, above zero.
    const double length = std::max(title.end - title.start, 0.05);
    const double speed = std::clamp(or_value(title.animation_speed, 1), 0.25, 4.0);
    auto phase = [&](double duration) {
        // A duration of 1 at speed 2 gives 0.5 s, but no phase outlasts the title.
        return std::min(std::max(or_value(duration, 0.5) / speed, 0.05), length);
    };
    const double entrance = phase(title.entrance_duration);
    const double exit = phase(title.exit_duration);
    const double emphasis = phase(title.emphasis_duration);

    TitleTransform transform;
    double k = 1;
    if (t < entrance && title.entrance != 0)
        apply_title_entrance(transform, title.entrance,
                             ease_value(title.ease, std::clamp(t / entrance, 0.0, 1.0)), k);
    // Runs after the entrance because it reads k and adds to the offsets. In a short title both
    // can be active: with length 1 and both phases 0.8, t = 0.5 is 0.625 into the entrance and
    // 0.375 into the exit.
    if (t > length - exit && title.exit != 0)
        apply_title_exit(transform, title.exit,
                         ease_value(title.ease, std::clamp((t - (length - exit)) / exit, 0.0, 1.0)),
                         k);
    // The entrance time is waited out even when no entrance kind is set.
    if (title.emphasis != 0 && entrance <= t && t < entrance + emphasis)
        apply_title_emphasis(transform, title.emphasis, title.ease,
                             std::clamp((t - entrance) / emphasis, 0.0, 1.0));
    // Added after the emphasis, since a spin assigns the rotation and would overwrite it.
    if (std::isfinite(title.rotation))
        transform.rotation += title.rotation;
    transform.opacity = std::clamp(transform.opacity, 0.0, 1.0);
    return transform;
}

std::vector<PathTimingSegment> title_path_timing(const Title& title) {
    const double length = std::max(title.end - title.start, 0.001);
    std::vector<double> cuts{0, length};
    // Keyframes at either end add no cut, as 0 and the length are cuts already.
    for (const TitleKeyframe& keyframe : title.keyframes)
        if (keyframe.time > 1e-6 && keyframe.time < length - 1e-6)
            cuts.push_back(keyframe.time);
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> kept;
    // Of cuts closer than 1e-6 the earliest stays, so keyframes at the same time make one cut.
    for (const double cut : cuts)
        if (kept.empty() || !(cut - kept.back() < 1e-6))
            kept.push_back(cut);

    std::vector<Interval> intervals;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const double c = kept[i];
        const double d = kept[i + 1];
        if (!(d > c + 1e-6))
            continue;
        // Sampling at the middle keeps clear of the keyframes at both ends.
        TitleKeyframe state = title_state_at(title, (c + d) / 2);
        const double speed = std::clamp(or_value(state.path_speed, 1), 0.1, 10.0);
        intervals.push_back({c, d, speed, std::move(state)});
    }

    std::vector<PathTimingSegment> segments;
    segments.reserve(intervals.size());
    for (std::size_t first = 0; first < intervals.size();) {
        std::size_t last = first;
        // Each interval is compared with its direct neighbour, so a group grows link by link.
        while (last + 1 < intervals.size() &&
               same_path_group(intervals[last].state, intervals[last + 1].state))
            ++last;
        const double span = std::max(intervals[last].end - intervals[first].start, 0.001);
        double weighted = 0;
        for (std::size_t i = first; i <= last; ++i)
            weighted += (intervals[i].end - intervals[i].start) * intervals[i].speed;
        // Slow groups are sped up to finish the path exactly at their end; fast ones keep their
        // speed and finish early. Two 2 s intervals at speeds 0.2 and 0.6 weigh 1.6, so the factor
        // is 4 / 1.6 = 2.5 and the rates are 0.125 and 0.375, which add up to 1.
        const double factor = weighted > 1e-6 ? std::max(span / weighted, 1.0) : 1;
        double progress = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const Interval& interval = intervals[i];
            const double rate = factor * interval.speed / span;
            segments.push_back({interval.start, interval.end, progress, rate});
            progress = std::min(progress + (interval.end - interval.start) * rate, 1.0);
        }
        first = last + 1;
    }
    return segments;
}

double title_path_progress_at(const Title& title, double t) {
    const std::vector<PathTimingSegment> segments = title_path_timing(title);
    if (segments.empty() || t <= segments.front().start)
        return 0;
    // A time on a border belongs to the later segment, so progress starts over there when a new
    // group begins.
    auto segment = std::find_if(segments.begin(), segments.end(),
                                [&](const PathTimingSegment& s) { return s.end > t; });
    // Past the last segment, the min below holds progress at that segment's end.
    if (segment == segments.end())
        segment = std::prev(segments.end());
    // A segment from 2 to 4 that begins at 0.25 with rate 0.375 gives 0.625 at t = 3. The clamp
    // holds fast segments at 1 once the path is done.
    return std::clamp((std::min(t, segment->end) - segment->start) * segment->progress_per_second +
                          segment->progress_at_start,
                      0.0, 1.0);
}

} // namespace vemo
