/*
 * Turns a progress of 0..1 into a point on a path of straight segments. The points are first cut
 * into segments, the segments measured into cumulative fractions, and the progress looked up among
 * those fractions; the result's whole part picks the segment and its remainder the place on it.
 * The segment list and the fractions share their indices.
 */
#include "montage/model/motion_path.h"

#include <algorithm>
#include <cmath>

namespace vemo {

namespace {

double clamped_progress(double progress) {
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

} // namespace

double motion_path_index_at(std::span<const double> arc_lengths, double progress) {
    progress = clamped_progress(progress);
    if (arc_lengths.empty() || progress <= 0)
        return 0;
    if (progress >= 1)
        return static_cast<double>(arc_lengths.size());
    // Finds the first entry above progress, so a segment without length, whose entry equals the
    // one before it, is never chosen.
    const auto q = std::upper_bound(arc_lengths.begin(), arc_lengths.end(), progress);
    if (q == arc_lengths.end())
        return static_cast<double>(arc_lengths.size());
    const double h = q == arc_lengths.begin() ? 0 : *std::prev(q);
    const auto index = static_cast<double>(q - arc_lengths.begin());
    // With entries 0.75 and 1, progress 0.375 gives 0 + 0.375 / 0.75 = 0.5, halfway along the
    // first segment.
    return index + (progress - h) / std::max(*q - h, 1e-12);
}

std::vector<PathSegment> motion_path_segments(std::size_t point_count,
                                              std::span<const std::uint64_t> stroke_starts) {
    std::vector<PathSegment> segments;
    // First point of the current stroke. Five points with a stroke start at 3 give 0-1, 1-2 and
    // 3-4; nothing joins 2 to 3.
    std::size_t run = 0;
    auto add_up_to = [&](std::size_t end) {
        for (std::size_t i = run + 1; i < end; ++i)
            segments.push_back({i - 1, i});
    };
    for (const std::uint64_t start : stroke_starts) {
        if (start <= run || start >= point_count)
            continue;
        add_up_to(static_cast<std::size_t>(start));
        run = static_cast<std::size_t>(start);
    }
    add_up_to(point_count);
    return segments;
}

std::vector<double> motion_path_arc_lengths(std::span<const Point> points,
                                            std::span<const std::uint64_t> stroke_starts,
                                            double aspect) {
    const double a = std::isfinite(aspect) && aspect > 0 ? aspect : 1;
    const std::vector<PathSegment> segments = motion_path_segments(points.size(), stroke_starts);
    std::vector<double> lengths;
    lengths.reserve(segments.size());
    double total = 0;
    for (const PathSegment& segment : segments) {
        const Point& p = points[segment.from];
        const Point& q = points[segment.to];
        total += std::hypot((q.x - p.x) * a, q.y - p.y);
        lengths.push_back(total);
    }
    const auto count = static_cast<double>(lengths.size());
    // Dividing by a length near zero would give useless fractions, so points lying on one spot get
    // equal steps instead: 0.5 and 1 for two segments.
    for (std::size_t j = 0; j < lengths.size(); ++j)
        lengths[j] = total > 1e-9 ? lengths[j] / total : static_cast<double>(j + 1) / count;
    return lengths;
}

Point motion_path_point_at(std::span<const Point> points,
                           std::span<const std::uint64_t> stroke_starts, double progress,
                           double aspect) {
    if (points.empty())
        return {0.5, 0.5};
    if (points.size() == 1)
        return points.front();
    const std::vector<PathSegment> segments = motion_path_segments(points.size(), stroke_starts);
    // Happens when each stroke holds a single point.
    if (segments.empty())
        return points.back();
    const std::vector<double> arc = motion_path_arc_lengths(points, stroke_starts, aspect);
    const double e = motion_path_index_at(arc, progress);
    // Progress 1 yields the segment count, one past the last index, so it must be caught before
    // the lookup below.
    if (e >= static_cast<double>(segments.size()))
        return points[segments.back().to];
    const double whole = std::floor(e);
    const PathSegment& segment = segments[static_cast<std::size_t>(whole)];
    const Point& p = points[segment.from];
    const Point& q = points[segment.to];
    const double f = e - whole;
    return {p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
}

} // namespace vemo
