/*
 * Checks the outlines of the numbered shape kinds, how they are flattened to points and how the
 * first part of an outline is cut off for drawing in. A path is built by kind and box, optionally
 * shortened to a fraction of its length, and then flattened so that lengths, corners and figures
 * can be measured. A point marked starts_figure begins a new figure, so no line leads to it from
 * the point before.
 */
#include "montage/graphics/shape_paths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemo::montage {
namespace {

// With odd-even filling, contains() reports an area covered twice as outside. The overlap test
// depends on this rule, so it is set before the shape is added.
QPainterPath shape(int kind, const QRectF& rect) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    add_shape_path(path, kind, rect);
    return path;
}

// The step to a point that starts a figure is a jump, not a drawn line, so it adds no length.
double outline_length(const std::vector<PathPoint>& points) {
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (!points[i].starts_figure)
            total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return total;
}

int figure_count(const std::vector<PathPoint>& points) {
    int n = 0;
    for (const PathPoint& p : points)
        n += p.starts_figure ? 1 : 0;
    return n;
}

TEST(ShapePaths, LineKindsAndUnknownKindsAddNothing) {
    // Numbers outside the known range are treated like the line kinds: the path stays empty and
    // nothing is thrown.
    for (int kind : {13, 14, 15, 43, -1, 1000})
        EXPECT_TRUE(shape(kind, QRectF(0, 0, 100, 50)).isEmpty()) << kind;
}

TEST(ShapePaths, EveryOtherKindHasGeometryAndSurvivesDegenerateBoxes) {
    for (int kind = 0; kind <= 42; ++kind) {
        if (kind >= 13 && kind <= 15)
            continue;
        EXPECT_FALSE(shape(kind, QRectF(10, 10, 200, 100)).isEmpty()) << kind;
        // A box without width or height makes radii and edge lengths zero. The results are not
        // compared; cutting and flattening only have to get through them.
        for (const QRectF& degenerate : {QRectF(5, 5, 0, 40), QRectF(5, 5, 40, 0)}) {
            const QPainterPath path = shape(kind, degenerate);
            QPainterPath partial;
            add_partial_path(partial, path, 0.5f);
            (void)flatten_path(path);
        }
    }
}

TEST(ShapePaths, CornerRadiiFollowTheSmallerSide) {
    // Rounded rectangle: radius 0.18 x side; speech bubble: 0.16 x side.
    const QRectF square(0, 0, 100, 100);
    for (auto [kind, radius] : {std::pair{1, 18.0}, std::pair{23, 16.0}}) {
        const QPainterPath path = shape(kind, square);
        // A corner arc of radius r crosses the diagonal at r - r / sqrt(2) from each side. For 18
        // that is 5.27, so the probe at 5.87 is inside and the one at 4.37 outside; a wrong radius
        // moves the crossing past one of them.
        const double just_inside = radius - radius / std::sqrt(2.0) + 0.6;
        EXPECT_FALSE(path.contains(QPointF(1, 1))) << kind;
        EXPECT_TRUE(path.contains(QPointF(just_inside, just_inside))) << kind;
        EXPECT_FALSE(path.contains(QPointF(just_inside - 1.5, just_inside - 1.5))) << kind;
        EXPECT_TRUE(path.contains(QPointF(radius + 1, 1))) << kind;
    }
}

TEST(ShapePaths, BlockArrowsKeepTheirStoredTips) {
    // "Up" points down and "down" points up: projects were drawn so.
    const QRectF r(0, 0, 100, 60);
    // y grows downwards, so the tip of kind 18 at (50, 60) is the middle of the bottom edge.
    const struct {
        int kind;
        QPointF tip;
    } cases[] = {{16, {100, 30}}, {17, {0, 30}}, {18, {50, 60}}, {19, {50, 0}}};
    for (const auto& c : cases) {
        bool found = false;
        for (const PathPoint& p : flatten_path(shape(c.kind, r)))
            found = found || (std::abs(p.x - c.tip.x()) < 1e-3 && std::abs(p.y - c.tip.y()) < 1e-3);
        EXPECT_TRUE(found) << c.kind;
    }
}

TEST(ShapePaths, OverlapsOfOneKindStayUnfilled) {
    const QRectF r(0, 0, 100, 100);
    // The moon's second disc cuts the crescent out of the first.
    EXPECT_FALSE(shape(28, r).contains(QPointF(60, 50)));
    EXPECT_TRUE(shape(28, r).contains(QPointF(10, 50)));
    // The cylinder's top ellipse overlaps its body.
    EXPECT_FALSE(shape(12, r).contains(QPointF(50, 40)));
    // This point lies in one figure alone, so it is filled, while the point at y 40 lies in two
    // and cancels out.
    EXPECT_TRUE(shape(12, r).contains(QPointF(50, 10)));
}

TEST(ShapePaths, StarsAlternateRadiiFromTheTop) {
    QPainterPath path;
    // The angle is minus a quarter turn, which points to the top because y grows downwards.
    add_polygon_or_star(path, QRectF(0, 0, 200, 100), 5, 0.42f, -1.5707964f);
    const std::vector<PathPoint> points = flatten_path(path);
    ASSERT_EQ(points.size(), 10u);
    EXPECT_NEAR(points[0].x, 100, 1e-3);
    EXPECT_NEAR(points[0].y, 0, 1e-3);
    // Dividing by half the width and half the height turns the stretched star back into one of
    // radius 1, so the inner radius can be read directly as 0.42.
    const double inner = std::hypot((points[1].x - 100) / 100, (points[1].y - 50) / 50);
    EXPECT_NEAR(inner, 0.42, 1e-4);
}

TEST(ShapePaths, FlatteningStaysWithinAQuarterPixel) {
    QPainterPath path;
    path.addEllipse(QPointF(200, 200), 150, 150);
    const std::vector<PathPoint> points = flatten_path(path);
    ASSERT_GT(points.size(), 16u);
    for (size_t i = 1; i < points.size(); ++i) {
        // A chord is furthest from its arc at its midpoint, so measuring there gives the largest
        // error of each segment.
        const double mx = (points[i].x + points[i - 1].x) / 2 - 200;
        const double my = (points[i].y + points[i - 1].y) / 2 - 200;
        EXPECT_NEAR(std::hypot(mx, my), 150, 0.3);
    }
    EXPECT_TRUE(points[0].starts_figure);
}

// The full length is the top, right and bottom edges, 100 + 40 + 100 = 240; the left edge is not
// counted. Fractions are held between 0 and 1, so 0.1 gives 24, 2 gives 240 and -1 gives nothing.
TEST(ShapePaths, PartialRectangleNeverDrawsTheClosingEdge) {
    const QRectF r(10, 20, 100, 40); // 2W + H = 240
    const struct {
        float fraction;
        double length;
    } cases[] = {{1.0f, 240}, {2.0f, 240}, {0.5f, 120}, {0.1f, 24}, {0.0f, 0}, {-1.0f, 0}};
    for (const auto& c : cases) {
        QPainterPath partial;
        add_partial_path(partial, shape(0, r), c.fraction);
        const std::vector<PathPoint> points = flatten_path(partial);
        EXPECT_NEAR(outline_length(points), c.length, 1e-3) << c.fraction;
        if (c.length == 0) {
            // Not even a lone starting point may be added, as it would make the path look
            // non-empty.
            EXPECT_EQ(partial.elementCount(), 0) << c.fraction;
        }
        for (size_t i = 1; i < points.size(); ++i) // no segment along the left edge
            EXPECT_FALSE(points[i].x == 10 && points[i - 1].x == 10) << c.fraction;
    }
}

TEST(ShapePaths, PartialPathOfNothingIsEmpty) {
    QPainterPath dot;
    dot.moveTo(5, 5);
    // This segment is so short that it counts as no length at all, which must not lead to a
    // division by it.
    dot.lineTo(5.00001, 5);
    for (const QPainterPath& source : {QPainterPath(), dot, shape(13, QRectF(0, 0, 9, 9))}) {
        QPainterPath partial;
        add_partial_path(partial, source, 1.0f);
        EXPECT_EQ(partial.elementCount(), 0);
    }
}

TEST(ShapePaths, CircularArrowDrawsInFromBelowItsCentreThenItsHead) {
    const QRectF r(0, 0, 200, 200);
    const QPainterPath path = shape(21, r);
    QPainterPath start;
    add_partial_path(start, path, 0.01f);
    ASSERT_GT(start.elementCount(), 0);
    const QPointF first = start.elementAt(0);
    // At 30 degrees the height below the centre is half the radius, so any radius above 60 passes.
    EXPECT_GT(first.y(), 100 + 30); // 30 degrees clockwise from three o'clock: below the centre
    EXPECT_GT(first.x(), 100);
    QPainterPath whole;
    add_partial_path(whole, path, 1.0f);
    EXPECT_EQ(figure_count(flatten_path(whole)), 2); // the open arc, then the head
}

} // namespace
} // namespace vemo::montage
