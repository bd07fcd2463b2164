/*
 * Turns a shape number and a rectangle into outline figures, and cuts an outline down to its
 * leading part by length. The figures are built from fractions of the rectangle, so they stretch
 * with it, while corner sizes follow its shorter side. For a partial outline, the path is first
 * flattened to points, then measured, then walked a second time until the requested length is used
 * up. Both walks rely on the flattening step to mark where figures start and to drop straight
 * closing edges. No state is kept between calls; results are appended to the caller's path.
 */
#include "montage/graphics/shape_paths.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vemo::montage {
namespace {

// Minus half pi. Angle 0 points to three o'clock, so starting here puts the first vertex at twelve
// o'clock.
constexpr float kQuarterTurnBack = -1.5707964f;
// Largest allowed gap between a curve and its chords, in path units. The segment count grows with
// the inverse square root, so a quarter of this value doubles the points.
constexpr double kFlatness = 0.25;

// The rectangle's edges, size and centre, worked out once for the shape formulas; m is the shorter
// side, which keeps corners round in a stretched box.
struct Box {
    double l, t, w, h, r, b, cx, cy, m;
};

Box box_of(const QRectF& rect) {
    const double l = rect.x(), t = rect.y(), w = rect.width(), h = rect.height();
    return {l, t, w, h, l + w, t + h, l + w / 2, t + h / 2, (w <= h) ? w : h};
}

void add_closed_polygon(QPainterPath& path, std::initializer_list<QPointF> points) {
    QPolygonF polygon;
    for (const QPointF& p : points)
        polygon << p;
    // addPolygon leaves the figure open; closeSubpath adds the edge back to the first point, which
    // flatten_path later recognises and drops.
    path.addPolygon(polygon);
    path.closeSubpath();
}

// Arcs keep the design's convention: degrees clockwise on screen from three o'clock. Qt counts
// anticlockwise, hence the negated angles. The first arc of a figure opens it; later ones are
// joined to the figure's current point by a straight line.
void add_arc(QPainterPath& path, const QRectF& rect, double start, double sweep, bool opens) {
    // Without this move, arcTo would join the new figure to the end of the previous one with a
    // straight line.
    if (opens)
        path.arcMoveTo(rect, -start);
    path.arcTo(rect, -start, -sweep);
}

// Here d is the diameter of the corner circles, not their radius, and must not exceed either side.
// The corners run clockwise from the top left, and the joining lines of add_arc form the top,
// right and bottom edges; closing adds the left one. A 200 x 100 box with d = 36 gets corners of
// radius 18.
void add_rounded_box(QPainterPath& path, double l, double t, double r, double b, double d) {
    add_arc(path, QRectF(l, t, d, d), 180, 90, true);
    add_arc(path, QRectF(r - d, t, d, d), 270, 90, false);
    add_arc(path, QRectF(r - d, b - d, d, d), 0, 90, false);
    add_arc(path, QRectF(l, b - d, d, d), 90, 90, false);
    path.closeSubpath();
}

void add_cross(QPainterPath& path, const Box& k) {
    // Each side is cut in thirds separately, so the arms differ in thickness unless the box is
    // square: 300 x 150 gives a vertical arm 100 wide and a horizontal arm 50 high.
    const double a = k.w / 3, b = k.h / 3;
    add_closed_polygon(path, {{k.l + a, k.t},
                              {k.r - a, k.t},
                              {k.r - a, k.t + b},
                              {k.r, k.t + b},
                              {k.r, k.b - b},
                              {k.r - a, k.b - b},
                              {k.r - a, k.b},
                              {k.l + a, k.b},
                              {k.l + a, k.b - b},
                              {k.l, k.b - b},
                              {k.l, k.t + b},
                              {k.l + a, k.t + b}});
}

void add_speech_bubble(QPainterPath& path, const Box& k) {
    const double d = 0.32 * k.m;
    // Bottom edge of the bubble's body; the lowest 18 percent is left for the tail, whose tip
    // touches the box's bottom. In a box 100 high the body ends at 82.
    const double e = k.b - 0.18 * k.h;
    add_arc(path, QRectF(k.l, k.t, d, d), 180, 90, true);
    add_arc(path, QRectF(k.r - d, k.t, d, d), 270, 90, false);
    add_arc(path, QRectF(k.r - d, e - d, d, d), 0, 90, false);
    path.lineTo(k.r - 0.45 * k.w, e);
    path.lineTo(k.r - 0.35 * k.w, k.b);
    path.lineTo(k.r - 0.3 * k.w, e);
    add_arc(path, QRectF(k.l, e - d, d, d), 90, 90, false);
    path.closeSubpath();
}

// Unit points (u, v) of the block arrow; the row's mapping turns it into each direction.
constexpr QPointF kArrowTemplate[] = {{0, 0.28}, {0.62, 0.28}, {0.62, 0}, {1, 0.5},
                                      {0.62, 1}, {0.62, 0.72}, {0, 0.72}};

// The mapping receives unit coordinates and returns path coordinates, so one point list serves
// every direction. Mirroring mappings reverse the order in which the outline runs around the
// figure, which also changes the direction a partial outline grows in.
template <typename Map> void add_arrow(QPainterPath& path, Map map) {
    QPolygonF polygon;
    for (const QPointF& p : kArrowTemplate)
        polygon << map(p.x(), p.y());
    path.addPolygon(polygon);
    path.closeSubpath();
}

// Kinds that share a case give identical outlines; 1, 38 and 42 are all the same rounded box. An
// unlisted kind leaves the path and its fill rule as they were.
void add_shape(QPainterPath& path, int kind, const QRectF& rect) {
    const Box k = box_of(rect);
    switch (kind) {
    case 0:
    case 36:
        path.addRect(rect);
        return;
    case 1:
    case 38:
    case 42:
        add_rounded_box(path, k.l, k.t, k.r, k.b, 0.36 * k.m);
        return;
    case 2:
    case 41:
        path.addEllipse(rect);
        return;
    case 3:
        add_closed_polygon(path, {{k.cx, k.t}, {k.r, k.b}, {k.l, k.b}});
        return;
    case 4:
        add_closed_polygon(path, {{k.l, k.t}, {k.l, k.b}, {k.r, k.b}});
        return;
    case 5:
    case 37:
        add_closed_polygon(path, {{k.cx, k.t}, {k.r, k.cy}, {k.cx, k.b}, {k.l, k.cy}});
        return;
    case 6:
    case 39:
        add_closed_polygon(
            path, {{k.l + 0.22 * k.w, k.t}, {k.r, k.t}, {k.r - 0.22 * k.w, k.b}, {k.l, k.b}});
        return;
    case 7:
        add_closed_polygon(
            path, {{k.l + 0.2 * k.w, k.t}, {k.r - 0.2 * k.w, k.t}, {k.r, k.b}, {k.l, k.b}});
        return;
    case 8:
        add_polygon_or_star(path, rect, 5, 0, kQuarterTurnBack);
        return;
    case 9:
        // Starting at angle 0 puts vertices at the middle of the left and right edges, with flat
        // sides at the top and bottom.
        add_polygon_or_star(path, rect, 6, 0, 0);
        return;
    case 10:
        // A start of 22.5 degrees, half the step between vertices, gives flat sides on all four
        // directions. The vertices lie on the ellipse, so the figure stops short of the box: it
        // reaches about 92.4 percent of the half width.
        add_polygon_or_star(path, rect, 8, 0, 0.3926991f);
        return;
    case 11:
    case 31:
        add_cross(path, k);
        return;
    case 12: {
        // Half the height of each cap. The limit h / 4 keeps the two caps from overlapping: a 100
        // x 80 box gives c = 20, caps 40 high and a body from 20 to 60. The body starts and ends
        // at the caps' middles, so it covers the lower half of the top cap and the upper half of
        // the bottom one.
        const double c = std::min(k.w / 2, k.h / 4);
        path.addEllipse(QRectF(k.l, k.t, k.w, 2 * c));
        path.addRect(QRectF(k.l, k.t + c, k.w, k.h - 2 * c));
        path.addEllipse(QRectF(k.l, k.b - 2 * c, k.w, 2 * c));
        return;
    }
    case 16:
        // In the template u runs from tail to tip and v across the shaft. Here the tip (1, 0.5)
        // lands in the middle of the right edge; kind 17 mirrors u, and kinds 18 and 19 swap the
        // axes so that u runs vertically.
        add_arrow(path, [&](double u, double v) { return QPointF(k.l + u * k.w, k.t + v * k.h); });
        return;
    case 17:
        add_arrow(path,
                  [&](double u, double v) { return QPointF(k.l + (1 - u) * k.w, k.t + v * k.h); });
        return;
    case 18: // the tip sits at the bottom: projects were drawn with this "up" arrow
        add_arrow(path,
                  [&](double u, double v) { return QPointF(k.l + (1 - v) * k.w, k.t + u * k.h); });
        return;
    case 19:
        add_arrow(path,
                  [&](double u, double v) { return QPointF(k.l + v * k.w, k.t + (1 - u) * k.h); });
        return;
    case 20: {
        // These points use only the upper 70 percent of the box, with the tip at 35 percent of its
        // height.
        constexpr QPointF unit[] = {{0, 0.15},   {0.72, 0.15}, {0.72, 0}, {1, 0.35},
                                    {0.72, 0.7}, {0.72, 0.55}, {0, 0.55}};
        QPolygonF polygon;
        for (const QPointF& p : unit)
            polygon << QPointF(k.l + p.x() * k.w, k.t + p.y() * k.h);
        path.addPolygon(polygon);
        path.closeSubpath();
        return;
    }
    case 21: {
        const double i = 0.15 * k.m;
        // The arc runs clockwise from 30 to 330 degrees and stays open, leaving a 60 degree gap at
        // the right. The arrowhead that follows is a figure of its own.
        add_arc(path, QRectF(k.l + i, k.t + i, k.w - 2 * i, k.h - 2 * i), 30, 300, true);
        add_closed_polygon(path, {{k.r - 0.2 * i, k.t + 0.1 * k.h},
                                  {k.r - 0.28 * k.w, k.t},
                                  {k.r - 0.2 * k.w, k.t + 0.3 * k.h}});
        return;
    }
    case 22:
        add_closed_polygon(path, {{k.l, k.t},
                                  {k.r - 0.3 * k.w, k.t},
                                  {k.r, k.cy},
                                  {k.r - 0.3 * k.w, k.b},
                                  {k.l, k.b},
                                  {k.l + 0.3 * k.w, k.cy}});
        return;
    case 23:
    case 25:
        add_speech_bubble(path, k);
        return;
    case 24: {
        // The body takes the upper 78 percent and the two circles fit below it. In a 100 x 100 box
        // the body ends at 78, and the circles span 80 to 90 and 88 to 95.5.
        const double e = k.b - 0.22 * k.h;
        add_rounded_box(path, k.l, k.t, k.r, e, 0.36 * k.m);
        const double s = 0.1 * k.m;
        path.addEllipse(QRectF(k.l + 0.2 * k.w, e + 0.02 * k.h, s, s));
        path.addEllipse(QRectF(k.l + 0.3 * k.w, e + 0.1 * k.h, 0.75 * s, 0.75 * s));
        return;
    }
    case 26:
        // Both halves start or end at the bottom tip and meet at the notch, 22 percent down; the
        // right curve mirrors the left one's control points. The last curve already returns to the
        // first point, so closing adds no line.
        path.moveTo(k.cx, k.b);
        path.cubicTo(k.l, k.cy + 0.15 * k.h, k.l, k.t, k.cx, k.t + 0.22 * k.h);
        path.cubicTo(k.r, k.t, k.r, k.cy + 0.15 * k.h, k.cx, k.b);
        path.closeSubpath();
        return;
    case 27:
        add_polygon_or_star(path, rect, 12, 0.58f, kQuarterTurnBack);
        return;
    case 28:
        // The fill rule belongs to the whole path, so this also affects figures that the caller
        // appended earlier.
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(rect);
        path.addEllipse(QRectF(k.l + 0.28 * k.w, k.t - 0.08 * k.h, k.w, 1.05 * k.h));
        return;
    case 29:
        add_closed_polygon(path, {{k.l + 0.56 * k.w, k.t},
                                  {k.l + 0.24 * k.w, k.cy + 0.05 * k.h},
                                  {k.cx, k.cy + 0.05 * k.h},
                                  {k.l + 0.34 * k.w, k.b},
                                  {k.r, k.cy - 0.12 * k.h},
                                  {k.l + 0.62 * k.w, k.cy - 0.12 * k.h}});
        return;
    case 30:
        path.addEllipse(QRectF(k.l, k.t + 0.3 * k.h, 0.45 * k.w, 0.55 * k.h));
        path.addEllipse(QRectF(k.l + 0.18 * k.w, k.t + 0.05 * k.h, 0.45 * k.w, 0.65 * k.h));
        path.addEllipse(QRectF(k.l + 0.45 * k.w, k.t + 0.18 * k.h, 0.38 * k.w, 0.55 * k.h));
        path.addEllipse(QRectF(k.l + 0.25 * k.w, k.b - 0.34 * k.h, 0.5 * k.w, 0.4 * k.h));
        return;
    case 32:
        add_polygon_or_star(path, rect, 4, 0.4f, kQuarterTurnBack);
        return;
    case 33:
        add_polygon_or_star(path, rect, 5, 0.42f, kQuarterTurnBack);
        return;
    case 34:
        add_polygon_or_star(path, rect, 6, 0.48f, kQuarterTurnBack);
        return;
    case 35:
        add_polygon_or_star(path, rect, 8, 0.5f, kQuarterTurnBack);
        return;
    case 40:
        path.moveTo(k.l, k.t);
        path.lineTo(k.r, k.t);
        // The right edge stops at 80 percent of the height; two curves then form the bottom,
        // passing the centre at 88 percent and ending in the bottom left corner.
        path.lineTo(k.r, k.b - 0.2 * k.h);
        path.cubicTo(k.r - 0.25 * k.w, k.b, k.cx + 0.1 * k.w, k.b - 0.12 * k.h, k.cx,
                     k.b - 0.12 * k.h);
        path.cubicTo(k.l + 0.25 * k.w, k.b - 0.24 * k.h, k.l, k.b, k.l, k.b);
        path.closeSubpath();
        return;
    default: // 13..15 are lines, drawn by draw_graphic; other values have no shape
        return;
    }
}

double distance(const PathPoint& a, const PathPoint& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Uniform subdivision of a cubic keeps within `kFlatness` when the segment count n satisfies
// max|B''| / (8 n^2) <= flatness, with |B''| bounded by 6 x the larger second difference.
void flatten_cubic(std::vector<PathPoint>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
    const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
    const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    // With the bound above this is n = sqrt(3 x dd): a second difference of 48 gives 12 segments.
    // The lower limit of 1 serves a curve with evenly spaced points on a line, where dd is 0.
    // Above a dd of about 5.6 million the upper limit applies and the tolerance no longer holds.
    const int n =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / kFlatness))), 1, 4096);
    // Starts at 1 because the caller has already stored p0; the last step has t = 1 and lands on
    // p3.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const QPointF p = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        out.push_back({float(p.x()), float(p.y()), false});
    }
}

} // namespace

void add_shape_path(QPainterPath& path, int kind, const QRectF& rect) {
    add_shape(path, kind, rect);
}

void add_polygon_or_star(QPainterPath& path, const QRectF& rect, int points, float inner_ratio,
                         float start_angle) {
    // With zero points the polygon would be empty, and closeSubpath would then close whatever
    // figure the caller had left open.
    if (points <= 0)
        return;
    // A star alternates outer and inner vertices, the odd ones being inner. Five points with a
    // ratio of 0.42 give 10 vertices 36 degrees apart, beginning with an outer one at start_angle.
    const int count = inner_ratio > 0 ? 2 * points : points;
    const double cx = rect.x() + rect.width() / 2, cy = rect.y() + rect.height() / 2;
    // Separate radii for each axis make the figure follow a box that is not square.
    const float rx = float(rect.width()) / 2, ry = float(rect.height()) / 2;
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i) {
        const float f = (inner_ratio > 0 && (i % 2) == 1) ? inner_ratio : 1.0f;
        const double a = i * 2 * 3.141592653589793 / count + start_angle;
        polygon << QPointF(float(cx + std::cos(a) * rx * f), float(cy + std::sin(a) * ry * f));
    }
    path.addPolygon(polygon);
    path.closeSubpath();
}

std::vector<PathPoint> flatten_path(const QPainterPath& path) {
    std::vector<PathPoint> out;
    const int count = path.elementCount();
    // Only a first estimate, since a curve can add many more points than its three elements.
    out.reserve(count);
    size_t figure_start = 0;
    // Drops the closing edge that Qt stores as a real line back to the figure's first point.
    auto end_figure = [&](bool last_was_line) {
        // Three points are the least that can go out and come back. A rectangle arrives as five
        // points and keeps four. A figure that ends in a curve keeps its last point even when it
        // equals the first, because removing it would lose the curve's final segment.
        if (last_was_line && out.size() >= figure_start + 3) {
            const PathPoint& first = out[figure_start];
            const PathPoint& last = out.back();
            if (first.x == last.x && first.y == last.y)
                out.pop_back();
        }
    };
    bool last_was_line = false;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Must run before figure_start moves on, as it compares the finished figure's last
            // point with its first.
            end_figure(last_was_line);
            figure_start = out.size();
            out.push_back({float(e.x), float(e.y), true});
            last_was_line = false;
            break;
        case QPainterPath::LineToElement:
            out.push_back({float(e.x), float(e.y), false});
            last_was_line = true;
            break;
        case QPainterPath::CurveToElement: {
            // A curve takes three consecutive elements and needs a point before it; a path that
            // breaks this gives an empty result, dropping the points collected so far.
            if (i + 2 >= count || out.empty())
                return {};
            // The curve's start is not stored in its own elements; it is the end of the previous
            // element, which is the last point written.
            const QPointF p0(out.back().x, out.back().y);
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            flatten_cubic(out, p0, QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            // Skips the second control point and the end point; the loop's own increment skips the
            // first.
            i += 2;
            last_was_line = false;
            break;
        }
        case QPainterPath::CurveToDataElement: // only ever read with its curve above
            break;
        }
    }
    // The last figure has no following move to finish it.
    end_figure(last_was_line);
    return out;
}

void add_partial_path(QPainterPath& dest, const QPainterPath& source, float fraction) {
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    // Written as a negation so that a NaN fraction, which clamp passes through, also draws
    // nothing.
    if (!(f > 0))
        return;
    const std::vector<PathPoint> points = flatten_path(source);
    if (points.size() < 2)
        return;
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (!points[i].starts_figure)
            total += distance(points[i - 1], points[i]);
    if (total <= 0.0001)
        return;
    // Length still to draw. For a 100 x 50 rectangle the three kept edges total 250, so a fraction
    // of 0.5 leaves 125: the whole top edge, then 25 of the 50 on the right edge.
    double left = total * f;
    bool new_figure = true;
    for (size_t i = 1; left > 0 && i < points.size(); ++i) {
        const PathPoint& a = points[i - 1];
        const PathPoint& b = points[i];
        if (b.starts_figure) {
            new_figure = true;
            continue;
        }
        const double len = distance(a, b);
        // The move waits until the figure's first edge is drawn, so a figure that the length does
        // not reach leaves no stray point in dest.
        if (new_figure)
            dest.moveTo(a.x, a.y);
        if (left >= len) {
            dest.lineTo(b.x, b.y);
            left -= len;
        } else {
            // Share of this edge that is drawn. Here left is below len, so k stays under 1; the
            // lower limit keeps the divisor from getting tiny on very short edges.
            const double k = left / std::max(0.0001, len);
            dest.lineTo(a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k);
            // Ends the loop, since the requested length is used up inside this edge.
            left = 0;
        }
        new_figure = false;
    }
}

} // namespace vemo::montage
