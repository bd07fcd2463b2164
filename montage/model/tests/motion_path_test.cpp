/*
 * Checks how a drawn path is cut into segments and how a fraction of its length becomes a point.
 * Stroke starts decide which points are joined, the arc lengths accumulate to 1 along the first
 * stroke, and a fraction is looked up in them to give a fractional point index.
 */
#include "montage/model/motion_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_point(const Point& got, const Point& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

// A stroke start names the first point of a new stroke, so the segment leading to it is left out:
// with 5 points and a start at 3, there is no {2, 3}.
TEST(MotionPath, SegmentsFollowTheStrokes) {
    struct Case {
        std::size_t points;
        std::vector<std::uint64_t> strokes;
        std::vector<PathSegment> want;
    };
    const Case cases[] = {
        {3, {}, {{0, 1}, {1, 2}}},
        {3, {2}, {{0, 1}}},
        {5, {3, 2, 7}, {{0, 1}, {1, 2}, {3, 4}}}, // out of order and beyond the end: ignored
        {3, {1, 2}, {}},
        {1, {}, {}},
        {0, {0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(motion_path_segments(c.points, c.strokes), c.want) << c.points;
}

// At aspect 2 the horizontal step counts 2 and the vertical one 1, so the first ends at 2/3 of the
// length. Half the length is then index 0.5 / (2/3) = 0.75. An aspect that is not a number counts
// as 1, which puts the half at the corner.
TEST(MotionPath, LengthsCountTheFrameAspect) {
    const std::vector<Point> path{{0, 0}, {1, 0}, {1, 1}};
    const std::vector<double> arc = motion_path_arc_lengths(path, {}, 2);
    ASSERT_EQ(arc.size(), 2u);
    EXPECT_DOUBLE_EQ(arc[0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(arc[1], 1);
    EXPECT_DOUBLE_EQ(motion_path_index_at(arc, 0.5), 0.75);
    expect_point(motion_path_point_at(path, {}, 0.5, 2), {0.75, 0}, "half the length");
    expect_point(motion_path_point_at(path, {}, 5.0 / 6, 2), {1, 0.5}, "on the second segment");
    expect_point(motion_path_point_at(path, {}, 0.5, kNaN), {1, 0}, "aspect 1");
    expect_point(motion_path_point_at(path, {}, 1, 2), {1, 1}, "the end");
    expect_point(motion_path_point_at(path, {}, kNaN, 2), {0, 0}, "not a number: the start");
}

TEST(MotionPath, ASecondStrokeIsNotTravelled) {
    const std::vector<Point> path{{0, 0}, {1, 0}, {1, 1}};
    const std::vector<std::uint64_t> strokes{2};
    // Only the segment before the stroke start counts, so it makes up the whole length.
    EXPECT_EQ(motion_path_arc_lengths(path, strokes, 2), std::vector<double>{1});
    expect_point(motion_path_point_at(path, strokes, 0.5, 2), {0.5, 0}, "middle");
    expect_point(motion_path_point_at(path, strokes, 1, 2), {1, 0}, "end of the first stroke");
}

TEST(MotionPath, DegeneratePaths) {
    // With a total length of 0 there is nothing to divide by, so the steps are shared out evenly
    // instead.
    const std::vector<Point> same{{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}};
    const std::vector<double> steps = motion_path_arc_lengths(same, {}, 1);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(steps[1], 2.0 / 3);
    EXPECT_DOUBLE_EQ(steps[2], 1);

    expect_point(motion_path_point_at({}, {}, 0.5, 1), {0.5, 0.5}, "no points: the centre");
    expect_point(motion_path_point_at(std::vector<Point>{{0.2, 0.7}}, {}, 0.5, 1), {0.2, 0.7},
                 "one point");
    const std::vector<Point> dots{{0, 0}, {0.5, 0.5}, {0.9, 0.1}};
    // No two points are joined here, so there is no length to travel and the fraction has no
    // effect.
    expect_point(motion_path_point_at(dots, std::vector<std::uint64_t>{1, 2}, 0.2, 1), {0.9, 0.1},
                 "every point its own stroke: the last");

    EXPECT_EQ(motion_path_index_at({}, 0.5), 0);
    const std::vector<double> arc{0.5, 1};
    // Fractions beyond the ends stop at the last or first index; two arc entries mean three
    // points, so the last index is 2.
    EXPECT_EQ(motion_path_index_at(arc, 1.5), 2);
    EXPECT_EQ(motion_path_index_at(arc, -1), 0);
    EXPECT_EQ(motion_path_index_at(arc, kNaN), 0);
}

} // namespace
} // namespace vemo
