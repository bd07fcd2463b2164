// Construction strokes (the outline split into straight overshooting lines) and the ordering
// of planned strokes into drawing order.
#include "artist/drawing_state.h"
#include "artist/tests/stroke_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vemo::montage {
namespace {

using stroke_testing::make_state;

Polyline straight(PointF a, PointF b, int count) {
    Polyline line;
    for (int i = 0; i < count; ++i) {
        const float t = count == 1 ? 0 : float(i) / (count - 1);
        line.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    return line;
}

TEST(ConstructionLines, ShortChordsAddNothingAndTwentyFourPixelsAddTwentyFivePoints) {
    struct Case {
        PointF a, b;
        size_t strokes, points;
    };
    for (const Case c : {Case{{50, 50}, {73.9f, 50}, 0, 0}, Case{{50, 50}, {74, 50}, 1, 25},
                         Case{{50, 50}, {50, 74}, 1, 25}}) {
        auto state = make_state(200, 200);
        state->add_construction_segment({c.a, c.b}, 0, 1);
        ASSERT_EQ(state->strokes.size(), c.strokes);
        EXPECT_EQ(state->points.size(), c.points);
    }
}

TEST(ConstructionLines, AStraightPolylineBecomesOneStrokeOvershootingBothEnds) {
    auto state = make_state(200, 200, true);
    const Polyline line = straight({40, 60}, {140, 60}, 37);
    state->group_counter = 5;
    state->add_construction_segment(line, 0, line.size() - 1);
    ASSERT_EQ(state->strokes.size(), 1u);
    const DrawingStroke& s = state->strokes[0];
    EXPECT_EQ(s.point_count, 101);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.group, 5);
    EXPECT_FLOAT_EQ(s.strength, 0.1f); // colour mode
    EXPECT_FLOAT_EQ(s.radius, 0.8f);
    const StrokePoint& first = state->points[0];
    const StrokePoint& last = state->points[100];
    EXPECT_NEAR(first.x, 31, 1e-4);
    EXPECT_NEAR(first.y, 60, 1e-4);
    EXPECT_NEAR(last.x, 149, 1e-4);
    EXPECT_NEAR(last.y, 60, 1e-4);
    // The bow: 1.2 px in x and y at the middle.
    EXPECT_NEAR(state->points[50].y, 61.2f, 1e-4);
    EXPECT_EQ(first.pressure, 1.0f);
    auto pencil = make_state(200, 200, false);
    pencil->add_construction_segment(line, 0, line.size() - 1);
    EXPECT_FLOAT_EQ(pencil->strokes[0].strength, 0.13f);
}

TEST(ConstructionLines, ACornerSplitsIntoTwoStrokes) {
    auto state = make_state(200, 200);
    Polyline corner = straight({40, 40}, {140, 40}, 51);
    const Polyline down = straight({140, 40}, {140, 140}, 51);
    corner.insert(corner.end(), down.begin() + 1, down.end());
    state->add_construction_segment(corner, 0, corner.size() - 1);
    ASSERT_EQ(state->strokes.size(), 2u);
    EXPECT_NEAR(state->points[0].x, 31, 1e-3);
    EXPECT_NEAR(state->points[state->strokes[1].first_point].y, 31, 1e-3);
}

TEST(ConstructionLines, PointsNearTheBorderAreLeftOut) {
    auto state = make_state(100, 100);
    state->add_construction_segment(straight({10, 0.5f}, {90, 0.5f}, 2), 0, 1);
    EXPECT_TRUE(state->strokes.empty()); // even the 1.2 px bow stays within 2 px of the top
    state->add_construction_segment(straight({5, 50}, {60, 50}, 2), 0, 1);
    ASSERT_EQ(state->strokes.size(), 1u);
    // x from -4 in steps of (55 + 18) / 55: the points below x = 2 are dropped.
    for (int64_t i = 0; i < state->strokes[0].point_count; ++i)
        EXPECT_GE(state->points[i].x, 2.0f);
    EXPECT_LT(state->strokes[0].point_count, 56);
}

// A state with hand-made strokes of one point each at the given places.
struct Placed {
    int kind, group;
    float x, y;
};

std::vector<int> order_of(const std::vector<Placed>& placed, PointF focus) {
    auto state = make_state(1000, 1000);
    state->focus_x = focus.x;
    state->focus_y = focus.y;
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        DrawingStroke s;
        s.first_point = static_cast<int64_t>(state->points.size());
        s.point_count = 1;
        s.kind = p.kind;
        s.group = p.group;
        s.pigment = static_cast<int32_t>(i); // marks the original position
        state->strokes.push_back(s);
        state->points.push_back({p.x, p.y, 1});
    }
    state->order_strokes();
    std::vector<int> order;
    for (const DrawingStroke& s : state->strokes)
        order.push_back(s.pigment);
    return order;
}

TEST(StrokeOrder, KindsAscendAndTheCentreRingGoesByXPlusY) {
    const PointF focus{500, 500};
    EXPECT_EQ(
        order_of({{1, 1, 520, 520}, {0, 2, 510, 500}, {1, 3, 450, 460}, {0, 4, 490, 480}}, focus),
        (std::vector<int>{3, 1, 2, 0}));
}

TEST(StrokeOrder, RingsGoOutwardsAndOddRingsSweepBackwards) {
    const PointF focus{500, 500};
    // Ring 1 (110..220 px) has 5 sectors, swept in reverse; ring 2 has 10, swept forwards.
    // f = (atan2(dy, dx) + pi) / 2 pi runs from the left (0) through the top (0.25: y smaller),
    // the right (0.5) and the bottom (0.75).
    const std::vector<Placed> placed = {
        {0, 1, 500, 650}, // ring 1, below: f 0.75 -> sector 3 -> 996
        {0, 2, 350, 490}, // ring 1, left and a little up: f 0.01 -> sector 0 -> 999
        {0, 3, 500, 350}, // ring 1, above: f 0.25 -> sector 1 -> 998
        {0, 4, 500, 750}, // ring 2, below: sector 7
        {0, 5, 500, 250}, // ring 2, above: sector 2
        {0, 6, 505, 505}, // ring 0
    };
    EXPECT_EQ(order_of(placed, focus), (std::vector<int>{5, 0, 2, 1, 4, 3}));
}

TEST(StrokeOrder, RunsStayTogetherAndEqualKeysKeepTheirOrder) {
    const PointF focus{500, 500};
    // Strokes 0 and 1 are one run (same kind and group): they move together, led by stroke 0.
    // Strokes 2 and 3 have the same key and the same x + y: they keep their order.
    const std::vector<Placed> placed = {
        {1, 7, 540, 540}, {1, 7, 400, 400}, {1, 8, 510, 490}, {1, 9, 490, 510}, {1, 10, 450, 450}};
    EXPECT_EQ(order_of(placed, focus), (std::vector<int>{4, 2, 3, 0, 1}));
    // A run's place comes from the middle point of its first stroke.
    auto state = make_state(1000, 1000);
    state->focus_x = state->focus_y = 500;
    for (int i = 0; i < 2; ++i) {
        DrawingStroke s;
        s.first_point = static_cast<int64_t>(state->points.size());
        s.point_count = 3;
        s.group = i;
        s.pigment = i;
        state->strokes.push_back(s);
        state->points.push_back({0, 0, 1});
        state->points.push_back(i == 0 ? StrokePoint{600, 500, 1} : StrokePoint{480, 510, 1});
        state->points.push_back({0, 0, 1});
    }
    state->order_strokes();
    EXPECT_EQ(state->strokes[0].pigment, 1);
    EXPECT_EQ(state->strokes[1].first_point, 0); // points are not moved
}

} // namespace
} // namespace vemo::montage
