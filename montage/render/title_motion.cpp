/*
 * Writes text formulas that the filter evaluates for each frame; the code here only computes the
 * constants inside them. A sliding entrance or exit wraps an x or y text and adds an eased
 * distance to it. A motion path is first split into segments with arc lengths, then a recursive
 * writer turns these into nested ifs over the time text, each leaf a straight line between two
 * points. The functions share no state, so one call's result can be pasted into the next.
 */
#include "montage/render/title_motion.h"

#include "montage/model/vocabulary.h"
#include "montage/render/graph_number.h"

#include <algorithm>
#include <cmath>

namespace vemo::montage {

// The progress text is pasted in as it stands, more than once in some curves, so the curves
// bracket it wherever a neighbouring operator could split it. The linear result has no brackets,
// and callers must add their own.
std::string easing_expression(std::int32_t ease, const std::string& progress) {
    const std::string& p = progress;
    switch (ease) {
    case Ease::linear:
        return p;
    case Ease::ease_in:
        return "pow(" + p + ",3)";
    case Ease::ease_out:
        return "(1-pow(1-(" + p + "),3))";
    // Runs from 0 to 1 but overshoots on the way: progress 0.5 gives 1 - 0.338 + 0.425, about
    // 1.088.
    case Ease::back_out:
        return "(1+2.70158*pow((" + p + ")-1,3)+1.70158*pow((" + p + ")-1,2))";
    default:
        return "(" + p + ")*(" + p + ")*(3-2*(" + p + "))";
    }
}

void title_animation_expression(const std::string& entrance_progress,
                                const std::string& exit_progress, std::int32_t ease,
                                std::int32_t animation, bool entrance, std::string& coordinate,
                                char axis, const char* span) {
    const bool vertical =
        animation == TitleAnimation::slide_up || animation == TitleAnimation::slide_down;
    const bool horizontal =
        animation == TitleAnimation::slide_left || animation == TitleAnimation::slide_right;
    if (!(vertical && axis == 'y') && !(horizontal && axis == 'x'))
        return;
    const std::string eased =
        "(" + easing_expression(ease, entrance ? entrance_progress : exit_progress) + ")";
    // An entrance starts a full span away and shrinks to 0, while an exit grows from 0 to a full
    // span. With back_out the entrance distance turns negative for a while, so the title passes
    // its place and returns.
    const std::string distance = entrance ? "(1-" + eased + ")" : eased;
    const bool plus =
        animation == TitleAnimation::slide_up || animation == TitleAnimation::slide_right;
    // Bracketing the old text lets an exit term be added after an entrance term. The span goes in
    // raw, so a sum must bring its own brackets.
    coordinate = "(" + coordinate + ")" + (plus ? "+" : "-") + span + "*" + distance;
}

namespace {

double coordinate_of(const Point& point, bool axis_x) {
    return axis_x ? point.x : point.y;
}

void append_segments(std::string& out, std::span<const PathSegment> segments,
                     std::span<const double> arc_ends, double travel_time,
                     std::span<const Point> points, bool axis_x, const std::string& time_text,
                     std::size_t first, std::size_t last) {
    auto begin_of = [&](std::size_t k) { return k == 0 ? 0.0 : arc_ends[k - 1] * travel_time; };
    // One segment ends the recursion. An empty range would halve into itself forever, hence last >
    // first.
    if (last - first == 1) {
        const PathSegment& segment = segments[first];
        const double from = coordinate_of(points[segment.from], axis_x);
        const double to = coordinate_of(points[segment.to], axis_x);
        const double start = begin_of(first);
        const double length = arc_ends[first] * travel_time - start;
        append_graph_number(out, from);
        out += "+(";
        append_graph_number(out, to);
        out += '-';
        append_graph_number(out, from);
        out += ")*(";
        out += time_text;
        out += '-';
        append_graph_number(out, start);
        out += ")/";
        // The floor keeps a segment without length, such as a jump between strokes, from dividing
        // by zero.
        append_graph_number(out, std::max(length, 0.000001));
        return;
    }
    // Halving keeps the ifs shallow: 8 segments need 3 tests on each route, not up to 7. The test
    // is strict, so at a shared boundary the later segment applies.
    const std::size_t middle = first + (last - first) / 2;
    out += "if(lt(";
    out += time_text;
    out += ',';
    append_graph_number(out, begin_of(middle));
    out += "),";
    append_segments(out, segments, arc_ends, travel_time, points, axis_x, time_text, first, middle);
    out += ',';
    append_segments(out, segments, arc_ends, travel_time, points, axis_x, time_text, middle, last);
    out += ')';
}

} // namespace

std::string path_segment_expression(std::span<const PathSegment> segments,
                                    std::span<const double> arc_ends, double travel_time,
                                    std::span<const Point> points, bool axis_x,
                                    const std::string& time_text, std::size_t first,
                                    std::size_t last) {
    std::string out;
    append_segments(out, segments, arc_ends, travel_time, points, axis_x, time_text, first, last);
    return out;
}

std::string path_motion_expression(const std::vector<Point>& path, double duration,
                                   double path_speed,
                                   const std::vector<std::uint64_t>& stroke_starts, bool axis_x,
                                   const std::string& time_text, double aspect) {
    if (path.empty())
        return "0.5";
    // Written as a negation so that a NaN duration also gives the constant.
    if (path.size() < 2 || !(duration > 0.001))
        return format_graph_number(coordinate_of(path.back(), axis_x));
    const std::vector<PathSegment> segments = motion_path_segments(path.size(), stroke_starts);
    if (segments.empty())
        return format_graph_number(coordinate_of(path.back(), axis_x));

    const double speed = std::clamp(std::isfinite(path_speed) ? path_speed : 1.0, 0.1, 10.0);
    // Speeds below 1 do not stretch the trip: a duration of 6 s takes 3 s at speed 2, but still 6
    // s at speed 0.5.
    const double travel_time = duration / std::max(1.0, speed);
    const std::vector<double> arc = motion_path_arc_lengths(path, stroke_starts, aspect);

    // Without this outer test the last segment's line would run on beyond its end point.
    std::string out = "if(gte(" + time_text + ",";
    append_graph_number(out, travel_time);
    out += "),";
    append_graph_number(out, coordinate_of(path[segments.back().to], axis_x));
    out += ',';
    append_segments(out, segments, arc, travel_time, path, axis_x, time_text, 0, segments.size());
    out += ')';
    return out;
}

// Only inner times are added: start 2, span 3 and count 3 give 3 and 4, not 2 or 5.
void append_even_times(std::vector<double>& times, double start, double span, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i)
        times.push_back(start + static_cast<double>(i) * span / static_cast<double>(count));
}

} // namespace vemo::montage
