// Title movement as expressions of the stream time for drawtext: easing of a progress text, the
// sliding entrance and exit terms added to a title's x and y texts, and the position along a
// free motion path; plus the even sample times of a title drawn step by step.
// Pure functions; safe from any thread; never throw except std::bad_alloc.
#pragma once

#include "montage/model/motion_path.h"
#include "montage/model/title_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemo::montage {

// The Ease curve (vemo::Ease numbers; unknown ones smooth) over the progress text, which the
// caller keeps within 0..1. Linear returns the text itself, without parentheses.
std::string easing_expression(std::int32_t ease, const std::string& progress);

// Adds the sliding term of a slide-up/-left/-right/-down entrance or exit to `coordinate` (the
// x text when axis is 'x', the y text when 'y'): "(" coordinate ")" sign span "*" distance.
// span is "(W+text_w)" for x and "H" for y. Other animations and the other axis change nothing.
void title_animation_expression(const std::string& entrance_progress,
                                const std::string& exit_progress, std::int32_t ease,
                                std::int32_t animation, bool entrance, std::string& coordinate,
                                char axis, const char* span);

// The x (axis_x) or y coordinate of the point reached along the path at time_text: the path
// travelled at constant speed along its length (x distances times aspect, no length across a
// stroke start) in duration / max(1, speed) seconds, then resting on its end. "0.5" without
// points; a constant for one point, no segment, or a duration of at most 0.001 s. The choice of
// segment is a balanced tree of ifs.
std::string path_motion_expression(const std::vector<Point>& path, double duration,
                                   double path_speed,
                                   const std::vector<std::uint64_t>& stroke_starts, bool axis_x,
                                   const std::string& time_text, double aspect);

// The part of path_motion_expression over segments first..last-1 (last > first): segment k runs
// from arc_ends[k-1] * travel_time (0 for k = 0) to arc_ends[k] * travel_time.
std::string path_segment_expression(std::span<const PathSegment> segments,
                                    std::span<const double> arc_ends, double travel_time,
                                    std::span<const Point> points, bool axis_x,
                                    const std::string& time_text, std::size_t first,
                                    std::size_t last);

// Appends start + i * span / count for i = 1 .. count - 1; nothing for count <= 1.
void append_even_times(std::vector<double>& times, double start, double span, std::size_t count);

} // namespace vemo::montage
