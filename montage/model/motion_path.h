// Motion paths of titles: a list of points in frame fractions cut into strokes, parametrised by
// the length travelled along it. Consecutive points of one stroke are joined by a straight
// segment; strokes are not joined to each other.
// Pure functions; safe from any thread.
#pragma once

#include "montage/model/title_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vemo {

// One straight piece of a path: the indices of its two points.
struct PathSegment {
    std::size_t from = 0;
    std::size_t to = 0;

    bool operator==(const PathSegment&) const = default;
};

// The segments in travel order. A stroke start that is not above the previous one or not below
// the point count is ignored.
std::vector<PathSegment> motion_path_segments(std::size_t point_count,
                                              std::span<const std::uint64_t> stroke_starts);

// The length travelled at the end of each segment, as a fraction of the whole path: ascending,
// the last entry 1; equal steps when the path has no length. x distances count `aspect` times
// (the frame's width over its height; 1 when it is not a positive number). Empty without
// segments.
std::vector<double> motion_path_arc_lengths(std::span<const Point> points,
                                            std::span<const std::uint64_t> stroke_starts,
                                            double aspect);

// The fractional segment index at which the travelled fraction reaches `progress` (0 when it is
// not a number, then held in 0..1): 0 for an empty list, the entry count at progress 1.
double motion_path_index_at(std::span<const double> arc_lengths, double progress);

// The point reached at `progress` of the path's length. The frame centre for an empty path, the
// point itself for a single one, the last point when no two points share a stroke.
Point motion_path_point_at(std::span<const Point> points,
                           std::span<const std::uint64_t> stroke_starts, double progress,
                           double aspect);

} // namespace vemo
