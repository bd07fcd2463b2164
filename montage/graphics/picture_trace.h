// A picture's edges as line drawings for a title's motion path: edges found Canny-style on a
// copy of at most 480 pixels a side, followed into strokes, simplified, ordered so the pen
// travels little between them and fitted into 80 % of the frame.
// Pure functions of their arguments; safe from any thread.
#pragma once

#include "montage/model/title_records.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vemo::montage {

// Positions on the analysis raster, pixels.
struct TracePoint {
    float x = 0, y = 0;
    bool operator==(const TracePoint&) const = default;
};

// Turns the picture into strokes for a frame of width x height pixels; detail 0 (fewest lines)
// to 1 (most; not a number counts as 0.5). points are frame fractions; stroke_starts holds the
// first index of every stroke after the first. Both are cleared first; true when at least two
// points came out. False for a frame under 1 pixel, a picture that does not load, or one
// without edges long enough.
bool trace_picture_edges(const std::filesystem::path& picture, double detail, int width, int height,
                         std::vector<vemo::Point>& points, std::vector<std::size_t>& stroke_starts);

// The same on a picture already loaded.
bool trace_picture_edges(const QImage& picture, double detail, int width, int height,
                         std::vector<vemo::Point>& points, std::vector<std::size_t>& stroke_starts);

// The analysis raster of a picture: reduced to 480 pixels on its longer side, at least 8 a side.
QSize picture_analysis_size(int width, int height);

// The rank-th smallest kept gradient magnitude, rank = trunc(clamp((1 - (0.06 + 0.3 detail)) N,
// 0, N - 1)), at least 0.08. `kept` is reordered. 0.08 for an empty list.
float high_edge_threshold(std::vector<float>& kept, double detail);

// The edge marks of a raster and the marks of pixels already followed.
struct EdgeRaster {
    int width = 0, height = 0;
    std::vector<std::uint8_t> edge;    // row-major, 1 for an edge pixel
    std::vector<std::uint8_t> visited; // row-major
};

// From (x, y), steps to the first unvisited edge neighbour (sides first, then corners) until
// none is left, marking and returning each; the start itself is not included.
std::vector<TracePoint> follow_edge_chain(EdgeRaster& raster, int x, int y);

// Ramer-Douglas-Peucker: the points of the stroke that stay within `tolerance` pixels of it.
std::vector<TracePoint> simplify_polyline(std::span<const TracePoint> stroke, double tolerance);

} // namespace vemo::montage
