/*
 * Traces strokes over a 64 by 48 picture and checks where they start, turn and end. Each test
 * edits the planes of a Tracing, builds a TracerSetup that points at them, then runs
 * trace_streamline for one direction or trace_both_ways for the joined line. With the default
 * angle of 0 a trace advances one pixel in x per step, so point counts and end coordinates can be
 * worked out by hand.
 */
#include "artist/stroke_tracer.h"
#include "artist/tests/stroke_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vemo::montage {
namespace {

using stroke_testing::make_state;

struct Tracing {
    std::unique_ptr<DrawingState> state = make_state(64, 48);
    // Angle 0 everywhere makes direction +1 run towards larger x and -1 towards smaller x.
    Plane field = Plane(64 * 48, 0.0f);
    // 1.0 lies above the threshold of 0.5, so the map ends no trace until a test lowers it.
    Plane map = Plane(64 * 48, 1.0f);
    std::vector<uint8_t> mask = std::vector<uint8_t>(64 * 48, 0);

    // The setup stores the addresses of field, mask and map. The Tracing must therefore outlive
    // it, and later edits to those planes show through it.
    TracerSetup setup(StopRule rule, PointF seed, float length) {
        TracerSetup s;
        s.seed = seed;
        s.length = length;
        s.angle_field = &field;
        s.rule = rule;
        s.mask = &mask;
        s.map = &map;
        s.threshold = 0.5f;
        return s;
    }
    void mark(int x, int y) { mask[x + y * 64] = 1; }
};

// Length 10 gives 5 steps each way: 15.5 to 19.5 from the backward half, the seed at 20.5 once,
// then 21.5 to 25.5. The backward half is turned round so that x rises along the whole line.
TEST(StrokeTracer, FollowsTheFieldBothWaysBackwardFirst) {
    Tracing t;
    TracerSetup setup = t.setup(StopRule::ridge, {20.5f, 20.5f}, 10);
    const Polyline line = trace_both_ways(*t.state, setup);
    ASSERT_EQ(line.size(), 11u);
    for (size_t i = 0; i < line.size(); ++i) {
        EXPECT_FLOAT_EQ(line[i].x, 15.5f + static_cast<float>(i));
        EXPECT_FLOAT_EQ(line[i].y, 20.5f);
    }
}

TEST(StrokeTracer, StepCountFollowsTheLength) {
    struct Case {
        float length;
        size_t points;
    };
    // Half the length is rounded up to whole steps per side: length 3 gives 2 steps each way plus
    // the seed, 5 points, the same as length 4. Length 0 leaves the seed alone.
    for (const Case c : {Case{1, 3}, Case{0, 1}, Case{3, 5}, Case{4, 5}}) {
        Tracing t;
        TracerSetup setup = t.setup(StopRule::ridge, {30.5f, 20.5f}, c.length);
        EXPECT_EQ(trace_both_ways(*t.state, setup).size(), c.points) << c.length;
    }
}

// Angles 0 and pi name the same axis but opposite directions. Taken literally, the field would
// send the trace back at column 30; instead it keeps its heading and covers 10 steps, from 25.5 to
// 35.5.
TEST(StrokeTracer, KeepsItsWayWhereTheAxialFieldFlips) {
    Tracing t;
    for (int y = 0; y < 48; ++y)
        for (int x = 30; x < 64; ++x)
            t.field[x + y * 64] = std::numbers::pi_v<float>;
    TracerSetup setup = t.setup(StopRule::ridge, {25.5f, 20.5f}, 20);
    const Polyline forward = trace_streamline(*t.state, setup, +1);
    ASSERT_EQ(forward.size(), 10u);
    EXPECT_NEAR(forward.back().x, 35.5f, 1e-4);
}

TEST(StrokeTracer, BendBowsBothHalvesToTheSameSide) {
    Tracing t;
    TracerSetup setup = t.setup(StopRule::ridge, {30.5f, 24.5f}, 20);
    setup.bend = 0.05f;
    const Polyline forward = trace_streamline(*t.state, setup, +1);
    const Polyline backward = trace_streamline(*t.state, setup, -1);
    ASSERT_EQ(forward.size(), 10u);
    ASSERT_EQ(backward.size(), 10u);
    // The sign flips the bend with the direction, so the whole line is one arc.
    EXPECT_GT(forward.back().y, 25.0f);
    EXPECT_NEAR(forward.back().y, backward.back().y, 1e-4);
    EXPECT_NEAR(forward.back().x - 30.5f, 30.5f - backward.back().x, 1e-4);
}

TEST(StrokeTracer, StopsAtTheBorderAndNeverJudgesTheSeed) {
    Tracing t;
    TracerSetup near_edge = t.setup(StopRule::ridge, {58.5f, 20.5f}, 40);
    const Polyline forward = trace_streamline(*t.state, near_edge, +1);
    ASSERT_EQ(forward.size(), 2u); // 59.5, 60.5; 61.5 > W - 3
    EXPECT_FLOAT_EQ(forward.back().x, 60.5f);

    // With the map at 0 even the first step each way is refused, yet the seed stays in the line
    // because the rule is applied only to the points after it.
    std::fill(t.map.begin(), t.map.end(), 0.0f);
    TracerSetup alone = t.setup(StopRule::ridge, {30.5f, 20.5f}, 40);
    const Polyline line = trace_both_ways(*t.state, alone);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FLOAT_EQ(line[0].x, 30.5f);
}

TEST(StrokeTracer, EachStopRuleEndsTheTraceWhereItSays) {
    // Forward from x = 20.5: the stop condition holds from column 26 on, so 5 points.
    struct Case {
        const char* name;
        StopRule rule;
        std::function<void(Tracing&, int k)> stop_here;
    };
    const Case cases[] = {
        {"flat: marked", StopRule::flat, [](Tracing& t, int k) { t.mask[k] = 1; }},
        {"flat: flatness", StopRule::flat, [](Tracing& t, int k) { t.state->flatness[k] = 0.3f; }},
        {"flat: shade", StopRule::flat,
         [](Tracing& t, int k) { t.state->shade_smooth[k] = 0.3f + 0.125f; }},
        {"pigment: marked", StopRule::pigment, [](Tracing& t, int k) { t.mask[k] = 1; }},
        {"pigment: need", StopRule::pigment,
         [](Tracing& t, int k) { t.state->colour_deposit[k] = 0.75f; }},
        {"tone: map", StopRule::tone, [](Tracing& t, int k) { t.map[k] = 0.5f; }},
        {"ridge: map", StopRule::ridge, [](Tracing& t, int k) { t.map[k] = 0.5f; }},
        {"ridge: marked", StopRule::ridge, [](Tracing& t, int k) { t.mask[k] = 1; }},
        {"long: marked", StopRule::long_stroke, [](Tracing& t, int k) { t.mask[k] = 1; }},
        {"long: map", StopRule::long_stroke, [](Tracing& t, int k) { t.map[k] = 0.275f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing t;
        t.state->colour_deposit.assign(64 * 48, 0.0f);
        // Only row 20 from column 26 on is changed, the row the trace runs along. Points 21.5 to
        // 25.5 are accepted and 26.5 is refused.
        for (int x = 26; x < 64; ++x)
            c.stop_here(t, x + 20 * 64);
        TracerSetup setup = t.setup(c.rule, {20.5f, 20.5f}, 40);
        EXPECT_EQ(trace_streamline(*t.state, setup, +1).size(), 5u);
        // The backward side is untouched, so it runs on to the border margin: 18 points, fewer
        // than the 20 steps that length 40 allows. This ties the forward stop to the changed
        // pixels.
        EXPECT_EQ(trace_streamline(*t.state, setup, -1).size(), 18u); // to x = 2.5
    }
}

TEST(StrokeTracer, ToneRuleLetsThirteenMarkedPixelsPassSharedForwardFirst) {
    struct Case {
        int marked_ahead;  // marked pixels right after the seed
        int marked_behind; // marked pixels right before it
        size_t forward;
        size_t backward;
    };
    // Length 30 allows 15 steps a side. In the last case the forward half uses up 10 of the 13
    // passes, which leaves 3 for the backward half. Tracing backward first would give other
    // counts, although backward points come first in the result.
    const Case cases[] = {
        {13, 0, 15, 15}, // all 13 crossed, the trace runs to its length
        {14, 0, 13, 15}, // the 14th ends it
        {10, 6, 15, 3},  // the count carries over: the 4th pixel behind is the 14th
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.marked_ahead << " ahead, " << c.marked_behind << " behind");
        Tracing t;
        for (int i = 1; i <= c.marked_ahead; ++i)
            t.mark(30 + i, 20);
        for (int i = 1; i <= c.marked_behind; ++i)
            t.mark(30 - i, 20);
        TracerSetup setup = t.setup(StopRule::tone, {30.5f, 20.5f}, 30);
        const Polyline line = trace_both_ways(*t.state, setup);
        EXPECT_EQ(line.size(), c.forward + c.backward + 1);
        EXPECT_FLOAT_EQ(line.front().x, 30.5f - static_cast<float>(c.backward));
        EXPECT_FLOAT_EQ(line.back().x, 30.5f + static_cast<float>(c.forward));
    }
}

// The map value 0.475 is under the threshold 0.5 but above 0.5 - 0.029 = 0.471. Without tolerance
// the trace ends before column 26; with it, all 10 steps of length 20 are taken.
TEST(StrokeTracer, ToneRuleToleranceLowersTheStop) {
    Tracing t;
    for (int x = 26; x < 64; ++x)
        t.map[x + 20 * 64] = 0.475f;
    TracerSetup strict = t.setup(StopRule::tone, {20.5f, 20.5f}, 20);
    EXPECT_EQ(trace_streamline(*t.state, strict, +1).size(), 5u);
    TracerSetup tolerant = t.setup(StopRule::tone, {20.5f, 20.5f}, 20);
    tolerant.tolerance = 0.029f;
    EXPECT_EQ(trace_streamline(*t.state, tolerant, +1).size(), 10u);
}

} // namespace
} // namespace vemo::montage
