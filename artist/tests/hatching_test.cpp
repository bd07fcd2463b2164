/*
 * Checks the routines that place lines on the paper: random seeding, tone and pigment hatching,
 * long strokes, ridge tracing and edge lines. The tests set the planes by hand, run a routine from
 * a generator that starts at 7, and then look at the strokes, points, group numbers and generator
 * state it leaves. Several of them replay the same draws in a local generator, so the number and
 * order of random draws is fixed here as well: one draw more or less shifts the values that follow
 * it.
 */
#include "artist/tests/stroke_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace vemo::montage {
namespace {

using stroke_testing::advanced_generator;
using stroke_testing::make_state;

// Seeds fill the area that starts 6 pixels inside the border. At spacing 4 the 36 pixels left of
// 48 give 9 cells a side and 81 seeds, and a width of 60 gives 12 x 9 = 108. A spacing of 40 is
// wider than the area and must still give one seed.
TEST(SeedGrid, CoversEveryCellOnceAndDrawsTwoPerSeedPlusTheShuffle) {
    struct Case {
        int width;
        int height;
        int spacing;
        size_t seeds;
    };
    for (const Case c :
         {Case{48, 48, 4, 81}, Case{48, 48, 3, 144}, Case{60, 48, 4, 108}, Case{48, 48, 40, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " / " << c.spacing);
        auto state = make_state(c.width, c.height);
        const Polyline seeds = state->seed_grid(c.spacing);
        ASSERT_EQ(seeds.size(), c.seeds);
        // Two draws place a seed and the shuffle needs one draw fewer than there are seeds: 162 +
        // 80 = 242 for 81 seeds, but just 2 for a single seed, which has nothing to swap with.
        const int64_t draws = 2 * static_cast<int64_t>(c.seeds) + static_cast<int64_t>(c.seeds) - 1;
        EXPECT_EQ(state->rng_state, advanced_generator(7, draws));
        std::set<std::pair<int, int>> cells;
        for (const PointF& seed : seeds) {
            // The cast truncates towards zero, so a seed slightly left of 6 would still count as
            // cell 0. That is why the lower bound is checked separately.
            const int cx = static_cast<int>(seed.x - 6) / c.spacing;
            const int cy = static_cast<int>(seed.y - 6) / c.spacing;
            EXPECT_GE(seed.x, 6.0f);
            EXPECT_LT(seed.x, static_cast<float>(6 + (cx + 1) * c.spacing));
            cells.insert({cx, cy});
        }
        EXPECT_EQ(cells.size(), c.seeds);
    }
}

// Rebuilds the grid independently, row by row with x drawn before y, and compares exact floats, so
// a change in scan order, draw order or shuffle direction shows up.
TEST(SeedGrid, ShufflesFisherYatesFromTheEnd) {
    auto state = make_state(48, 48);
    const Polyline seeds = state->seed_grid(4);
    uint32_t reference = 7;
    Polyline expected;
    for (int y = 6; y < 42; y += 4)
        for (int x = 6; x < 42; x += 4) {
            const float r1 = mulberry32_next(reference);
            const float r2 = mulberry32_next(reference);
            expected.push_back({x + 4 * r1, y + 4 * r2});
        }
    for (size_t i = expected.size(); i >= 2; --i) {
        // For i = 81 a draw of 0.5 gives index 40. The minimum keeps the index in range should the
        // float product round up to i.
        const auto j = std::min(static_cast<size_t>(mulberry32_next(reference) * i), i - 1);
        std::swap(expected[i - 1], expected[j]);
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(seeds[i].x, expected[i].x) << i;
        EXPECT_EQ(seeds[i].y, expected[i].y) << i;
    }
}

TEST(HatchTone, ZeroMapDrawsOnlyTheSeedTestAndStillReportsProgress) {
    auto state = make_state(48, 48);
    int hooks = 0;
    state->progress_hook = [&] { ++hooks; };
    const Plane zero(48 * 48, 0.0f);
    state->hatch_tone(zero, 0.03f, 4, 62, {1.2f, 0.2f, 2, 0.5f, 0.16f, 0, -1}, 0, 14);
    EXPECT_TRUE(state->strokes.empty());
    EXPECT_EQ(state->group_counter, 0);
    EXPECT_EQ(hooks, 1);
    // 162 draws for positions, 80 for the shuffle and one test for each of the 81 seeds. A
    // rejected seed costs no further draw and takes no group number.
    EXPECT_EQ(state->rng_state, advanced_generator(7, 162 + 80 + 81));
}

TEST(HatchTone, DrawsSixBeforeTheSideEndCheckAndSevenEightAfterIt) {
    // Lines of length 0 are a single point and dropped, so nothing is ever marked and every
    // draw follows from the geometry: horizontal hatching, so the lines step along y.
    auto state = make_state(48, 48);
    const Plane full(48 * 48, 1.0f);
    state->hatch_tone(full, 0.5f, 4, 0, {1.2f, 0.2f, 2, 0.5f, 0.16f, 0, -1}, 0, 14);
    EXPECT_TRUE(state->strokes.empty());

    uint32_t ref = 7;
    std::vector<PointF> seeds;
    for (int y = 6; y < 42; y += 4)
        for (int x = 6; x < 42; x += 4) {
            const float r1 = mulberry32_next(ref);
            const float r2 = mulberry32_next(ref);
            seeds.push_back({x + 4 * r1, y + 4 * r2});
        }
    for (size_t i = seeds.size(); i >= 2; --i) {
        const auto j = std::min(static_cast<size_t>(mulberry32_next(ref) * i), i - 1);
        std::swap(seeds[i - 1], seeds[j]);
    }
    for (const PointF& seed : seeds) {
        mulberry32_next(ref); // the seed test, which a map of 1 always passes
        // The count is 6 to 12 and its half is not rounded. For 7 the half is 3.5, so the positive
        // side tries j = 0 to 3 and the negative side 1 to 3, seven lines in all; for 12 the sides
        // try 6 and 5.
        const float half_count = (6 + std::floor(7 * mulberry32_next(ref))) / 2;
        for (int i = 0; i < 3; ++i)
            mulberry32_next(ref); // length, bend, strength
        for (int side : {+1, -1}) {
            for (int j = side > 0 ? 0 : 1; half_count > j; ++j) {
                // The offset is drawn before the border check, so the line that ends a side still
                // uses up one value. Its jitter is at most 0.8 pixels either way, small against
                // the step of 4.
                const float offset = (mulberry32_next(ref) - 0.5f) * 4 * 0.4f + j * side * 4.0f;
                const float y = seed.y + offset;
                // Ends this side only. Lines further out would lie beyond the border too, but the
                // other side still has to be tried from the seed.
                if (seed.x > 44 || y < 3 || y > 44)
                    break;
                mulberry32_next(ref); // tolerance
                mulberry32_next(ref); // line length
            }
        }
    }
    EXPECT_EQ(state->rng_state, ref);
    // Each seed that passes its test takes a group number, even though none of its lines is kept.
    EXPECT_EQ(state->group_counter, 81);
}

TEST(HatchTone, LaysGroupsOfParallelLinesWithinTheMap) {
    auto state = make_state(96, 80);
    Plane map(96 * 80, 0.0f);
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 76; ++x)
            map[x + y * 96] = 0.6f;
    state->hatch_tone(map, 0.2f, 3, 40, {1.1f, 0.3f, 4, 0.4f, 0.6f, 0, -1}, 0.3f, 14);
    ASSERT_FALSE(state->strokes.empty());
    std::map<int, int> per_group;
    for (const DrawingStroke& stroke : state->strokes) {
        ++per_group[stroke.group];
        // The minimum of 14 passed above is applied at half its value, so the shortest line kept
        // has 7 points.
        EXPECT_GE(2 * stroke.point_count, 14);
        EXPECT_EQ(stroke.kind, 4);
        // The strength of 0.3 varies by a tenth either way from group to group.
        EXPECT_GE(stroke.strength, 0.27f - 1e-6f);
        EXPECT_LE(stroke.strength, 0.33f + 1e-6f);
        for (int64_t i = 0; i < stroke.point_count; ++i) {
            const StrokePoint& p = state->points[stroke.first_point + i];
            // (0.6 - 0.2) / 0.3 + 0.55 is above 1 inside the map; tolerance lets a line run on
            // at most 0.03 below the threshold, which is outside where the map is 0.
            EXPECT_EQ(p.pressure, 1.0f);
            EXPECT_GE(p.x, 19.0f);
            EXPECT_LT(p.x, 77.0f);
        }
    }
    // The largest drawn count, 12, gives at most 6 lines on one side and 5 on the other.
    for (const auto& [group, count] : per_group)
        EXPECT_LE(count, 11) << group;
    // Seeds outside the rectangle fail their test and take no number, and here each group that was
    // opened keeps at least one line, so there are no gaps.
    EXPECT_EQ(static_cast<int>(per_group.size()), state->group_counter);
}

TEST(HatchPigment, KeepsLinesOfHalfTheMinimumAndEmptiesTheDeposit) {
    auto state = make_state(96, 80, true);
    Plane need(96 * 80, 0.0f);
    for (int y = 10; y < 70; ++y)
        for (int x = 10; x < 86; ++x)
            need[x + y * 96] = 0.5f;
    int hooks = 0;
    // The deposit is inspected inside the hook as well as afterwards, because a hook may throw and
    // skip whatever the routine would do later.
    state->progress_hook = [&] {
        ++hooks;
        EXPECT_TRUE(state->colour_deposit.empty());
    };
    const DrawingState::PigmentLayerStyle layer{{0.0f, 0.4f}, 3,    56, 1.35f, 0.05f,
                                                0.9f,         2.0f, 10, 10};
    state->hatch_pigment(need, 6, layer);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(state->colour_deposit.empty());
    ASSERT_FALSE(state->strokes.empty());
    for (const DrawingStroke& stroke : state->strokes) {
        EXPECT_GE(stroke.point_count, 5);
        EXPECT_EQ(stroke.kind, 10);
        EXPECT_EQ(stroke.medium, 1);
        EXPECT_EQ(stroke.pigment, 6);
        for (int64_t i = 0; i < stroke.point_count; ++i)
            EXPECT_LE(state->points[stroke.first_point + i].pressure, 0.9f);
    }
    // The colour landed on the paper where it was needed, and nowhere near the empty border.
    EXPECT_LT(state->pigment_transmittance[0][48 + 40 * 96], 0.95f);
    // A transmittance of 1 is bare paper.
    EXPECT_EQ(state->pigment_transmittance[0][2 + 2 * 96], 1.0f);
}

TEST(LayLongStrokes, ZeroMapAddsNothingButReportsProgress) {
    auto state = make_state(48, 48);
    int hooks = 0;
    state->progress_hook = [&] { ++hooks; };
    state->lay_long_strokes(Plane(48 * 48, 0.0f), 0.05f, 34, 0.9f, 0.8f,
                            {0.7f, 1.0f, 16, 0.25f, 0.95f, 0, -1});
    EXPECT_TRUE(state->strokes.empty());
    EXPECT_EQ(hooks, 1);
    // Candidates come from the map and not from random seeds, so an empty map leaves the generator
    // untouched, unlike in hatch_tone.
    EXPECT_EQ(state->rng_state, 7u);
}

// Two horizontal bands on rows 12 and 32; which is laid first tells the candidate order.
int first_stroke_row(float upper, float lower, bool long_strokes) {
    auto state = make_state(64, 48);
    Plane map(64 * 48, 0.0f);
    for (int x = 8; x < 56; ++x) {
        map[x + 12 * 64] = upper;
        map[x + 32 * 64] = lower;
    }
    // lay_long_strokes records into the state, while trace_ridges only returns polylines, so the
    // first line is read from different places. Either way -1 means that nothing was laid.
    if (long_strokes) {
        state->lay_long_strokes(map, 0.1f, 30, 0.8f, 0.8f, {0.7f, 0.2f, 16, 0.5f, 0.95f, 4, -1});
        return state->strokes.empty()
                   ? -1
                   : static_cast<int>(state->points[state->strokes[0].first_point].y);
    }
    const auto lines = state->trace_ridges(map, {state->hatch_angle, {}}, 0.1f, 0.05f, 6, 2, 60);
    return lines.empty() ? -1 : static_cast<int>(lines[0][0].y);
}

// Equal bands must give the upper one, which a scan meets first. Making the lower band stronger
// must reverse that, which shows that strength outranks scan order.
TEST(LineOrder, StrongestFirstAndTiesInScanOrder) {
    for (const bool long_strokes : {true, false}) {
        SCOPED_TRACE(long_strokes ? "lay_long_strokes" : "trace_ridges");
        EXPECT_EQ(first_stroke_row(0.5f, 0.5f, long_strokes), 12);
        EXPECT_EQ(first_stroke_row(0.5f, 0.6f, long_strokes), 32);
        EXPECT_EQ(first_stroke_row(0.6f, 0.5f, long_strokes), 12);
    }
}

TEST(TraceRidges, StartsSixPixelsInsideButMayReachTwoFromTheBorder) {
    auto state = make_state(64, 48);
    Plane map(64 * 48, 0.0f);
    for (int x = 0; x < 64; ++x)
        map[x + 4 * 64] = 1.0f; // a ridge inside the 6-pixel border band: never a start
    EXPECT_TRUE(state->trace_ridges(map, {state->hatch_angle, {}}, 0.5f, 0.2f, 3, 2, 200).empty());

    for (int x = 0; x < 64; ++x)
        map[x + 20 * 64] = 1.0f;
    const auto lines = state->trace_ridges(map, {state->hatch_angle, {}}, 0.5f, 0.2f, 3, 2, 200);
    // Many pixels of the ridge could start a line, but the result must be a single one running
    // both ways from its start, from column 2 to column 61 of 64.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].front().x, 2.0f);
    EXPECT_FLOAT_EQ(lines[0].back().x, 61.0f);
    EXPECT_TRUE(state->strokes.empty());
}

TEST(AddEdgeLines, PressesHarderNearTheCentreOfInterest) {
    auto state = make_state(160, 80);
    state->focus_x = 20;
    state->focus_y = 20;
    Plane map(160 * 80, 0.0f);
    for (int x = 0; x < 160; ++x)
        map[x + 20 * 160] = 0.1f;
    state->add_edge_lines(map, 0.04f, 0.018f, 14, 4, 400, {0.85f, 0.2f, 1, 0.35f, 0.95f, 0, -1});
    ASSERT_EQ(state->strokes.size(), 1u);
    EXPECT_EQ(state->group_counter, 1);
    const DrawingStroke& stroke = state->strokes[0];
    const StrokePoint* p = &state->points[stroke.first_point];
    // Zero lies below the 0.12 floor on pressure, so a line that misses either spot fails the
    // comparisons at the end.
    float near = 0;
    float far = 0;
    for (int64_t i = 0; i < stroke.point_count; ++i) {
        if (std::abs(p[i].x - 20) < 1)
            near = p[i].pressure;
        if (std::abs(p[i].x - 150) < 1)
            far = p[i].pressure;
        EXPECT_GE(p[i].pressure, 0.12f);
        EXPECT_LE(p[i].pressure, 1.0f);
    }
    // Near the focus C = 0.5 x 0.975 + 0.35; 130 pixels away the gaussian has faded to nothing.
    const float edge = 0.65f * 0.1f / 0.12f + 0.35f;
    // With edge at about 0.892 this is 0.886 x 0.892, about 0.790, against about 0.486 far away.
    // The far check has a wider tolerance because the gaussian only approaches zero.
    EXPECT_NEAR(near, (0.7f * (0.5f * 0.975f + 0.35f) + 0.3f) * edge, 1e-5);
    EXPECT_NEAR(far, std::clamp((0.7f * 0.35f + 0.3f) * edge, 0.12f, 1.0f), 1e-3);
}

} // namespace
} // namespace vemo::montage
