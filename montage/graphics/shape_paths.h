// Geometry of the montage shape kinds as QPainterPath figures, and the two path utilities of the
// draw-in animation: flattening a path into points and taking the leading part of its outline.
// Pure functions on caller-owned paths; safe from any thread.
#pragma once

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace vemo::montage {

// One point of a flattened path; starts_figure marks the first point of each figure.
struct PathPoint {
    float x = 0;
    float y = 0;
    bool starts_figure = false;
};

// Appends the figures of shape `kind` (0..42) inside rect. The line kinds 13, 14 and 15 and
// every kind outside 0..42 append nothing (lines are drawn by draw_graphic itself). Figures of
// one kind overlap on purpose where the fill rule is meant to leave holes (cylinder, cloud,
// moon): fill the path with Qt::OddEvenFill. Only the moon sets the fill rule itself.
void add_shape_path(QPainterPath& path, int kind, const QRectF& rect);

// Appends one closed polygon (inner_ratio <= 0) or star of 2 x points vertices inscribed in the
// ellipse of rect; angles in radians grow clockwise on screen from start_angle.
void add_polygon_or_star(QPainterPath& path, const QRectF& rect, int points, float inner_ratio,
                         float start_angle);

// The path's points with curves flattened to within 0.25 px, in path order. A closed figure
// keeps no point for its closing edge: a figure that ends with a straight line back to its own
// first point (what closeSubpath and addRect add) drops that line. Empty for an empty path.
std::vector<PathPoint> flatten_path(const QPainterPath& path);

// Appends to dest, as straight lines, the leading part of source's outline whose length is
// fraction (clamped to 0..1) of the whole; closing edges are neither measured nor drawn, and
// each figure of source reached starts a new figure in dest. Nothing for fraction <= 0 or an
// outline shorter than 0.0001.
void add_partial_path(QPainterPath& dest, const QPainterPath& source, float fraction);

} // namespace vemo::montage
