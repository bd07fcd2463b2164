/*
 * Checks how a stroke is accepted and how its single stamps change the paper. The first tests send
 * polylines through add_stroke, which records, defers, drops or rejects them. The later ones build
 * a stroke with push_stroke and apply chosen stamps, so the effect on graphite, pigment and canvas
 * can be worked out by hand. simulate_stamp changes the planes alone, while render_stamp must
 * change them identically and also repaint the canvas pixels it touched.
 */
#include "artist/tests/stroke_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemo::montage {
namespace {

using stroke_testing::advanced_generator;
using stroke_testing::make_state;

// With a step of 20 and a start at 10 the points lie at x = 10, 30 and 50, far enough apart for
// stamps not to overlap. A count of 0 gives an empty line.
Polyline row_of_points(int count, float x0, float y, float step = 1.0f) {
    Polyline line;
    for (int i = 0; i < count; ++i)
        line.push_back({x0 + step * i, y});
    return line;
}

// A stroke recorded by hand, so a single stamp can be made without add_stroke.
DrawingStroke push_stroke(DrawingState& state, const Polyline& line, const StrokeStyle& style,
                          float pressure = 1.0f) {
    DrawingStroke stroke;
    // Taken before the points are appended, so it is the index of the first new one. An index
    // stays valid when the vector grows, which a pointer would not.
    stroke.first_point = static_cast<int64_t>(state.points.size());
    stroke.point_count = static_cast<int64_t>(line.size());
    stroke.kind = style.kind;
    stroke.medium = style.medium;
    stroke.pigment = style.pigment;
    stroke.radius = style.radius;
    stroke.strength = style.strength;
    stroke.grain_influence = style.grain_influence;
    stroke.max_density = style.max_density;
    for (const PointF& p : line)
        state.points.push_back({p.x, p.y, pressure});
    // The stroke is returned and not added to state.strokes; only its points live in the state,
    // which is what the stamp routines read.
    return stroke;
}

// One row of the table below. A deferred stroke counts as not added, so adds and deferred are
// never both true, and a row with both false is dropped silently.
struct AdderCase {
    bool coloured;
    int kind;
    int medium;
    int points;
    bool adds;     // a stroke is recorded
    bool deferred; // it went to deferred_strokes instead
    int draws;
};

// Rows differ in one or two values to show where the rules change. Three points are enough and two
// are not. Only medium 0 with kinds 2, 3 and 5 uses a random draw; kind 3 with medium 4 does not.
// In colour mode kind 7 is deferred in graphite but recorded in medium 1, and kind 8 is dropped in
// both media tried.
TEST(StrokeAdder, RecordsDefersOrDropsAndDrawsOnlyForGraphiteShading) {
    const AdderCase cases[] = {
        {false, 3, 0, 3, true, false, 1}, {false, 2, 0, 5, true, false, 1},
        {false, 5, 0, 5, true, false, 1}, {false, 1, 0, 5, true, false, 0},
        {false, 6, 2, 5, true, false, 0}, {false, 7, 0, 5, true, false, 0},
        {false, 8, 3, 5, true, false, 0}, {false, 16, 0, 5, true, false, 0},
        {false, 3, 4, 5, true, false, 0}, {false, 3, 0, 2, false, false, 0},
        {true, 3, 0, 5, true, false, 1},  {true, 7, 0, 5, false, true, 0},
        {true, 7, 0, 2, false, false, 0}, {true, 8, 3, 5, false, false, 0},
        {true, 8, 0, 5, false, false, 0}, {true, 7, 1, 5, true, false, 0},
    };
    for (const AdderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "coloured " << c.coloured << " kind " << c.kind
                                          << " medium " << c.medium << " points " << c.points);
        auto state = make_state(48, 48, c.coloured);
        // An arbitrary value other than zero, so that a stroke which ignored the counter would be
        // noticed.
        state->group_counter = 5;
        // Medium 1 must name a pigment or add_stroke throws, so only those rows get one; the
        // others pass -1.
        const StrokeStyle style{1.0f, 0.3f, c.kind, 0.4f, 0.9f, c.medium, c.medium == 1 ? 4 : -1};
        state->add_stroke(row_of_points(c.points, 10, 20), style, {});
        EXPECT_EQ(state->rng_state, advanced_generator(7, c.draws));
        EXPECT_EQ(state->deferred_strokes.size(), c.deferred ? 1u : 0u);
        ASSERT_EQ(state->strokes.size(), c.adds ? 1u : 0u);
        EXPECT_EQ(state->points.size(), c.adds ? static_cast<size_t>(c.points) : 0u);
        if (c.adds) {
            EXPECT_EQ(state->strokes[0].group, 5);
            EXPECT_EQ(state->strokes[0].point_count, c.points);
        }
    }
}

TEST(StrokeAdder, DeferredStrokeKeepsPolylinePressuresAndStrength) {
    auto state = make_state(48, 48, true);
    const Polyline line = row_of_points(4, 10, 20);
    // One pressure for each of the four points, all different, so reordering or scaling them would
    // show. The empty list used elsewhere is accepted for a stroke without pressures of its own.
    state->add_stroke(line, {0.85f, 0.46f, 7, 0.35f, 0.95f, 0, -1}, {0.1f, 0.2f, 0.3f, 0.4f});
    ASSERT_EQ(state->deferred_strokes.size(), 1u);
    const DeferredStroke& entry = state->deferred_strokes[0];
    EXPECT_EQ(entry.polyline.size(), 4u);
    EXPECT_EQ(entry.pressures, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FLOAT_EQ(entry.strength, 0.46f);
    // Deferring must leave no trace on the paper: no points are stored and no graphite is laid
    // until the stroke comes back.
    EXPECT_TRUE(state->points.empty());
    for (float g : state->graphite)
        ASSERT_EQ(g, 0.0f);
}

TEST(StrokeAdder, LowersMaxDensityToTheShadeAlongTheStroke) {
    auto state = make_state(48, 48, false);
    // The two shades differ so that the result shows which plane was used.
    std::fill(state->shade_smooth.begin(), state->shade_smooth.end(), 0.2f);
    std::fill(state->shade_detail.begin(), state->shade_detail.end(), 0.5f);
    state->add_stroke(row_of_points(5, 10, 20), {1.0f, 0.3f, 3, 0.4f, 0.9f, 0, -1}, {});
    uint32_t reference = 7;
    const float r = mulberry32_next(reference);
    // Kind 3 follows the smooth shade of 0.2. Its random factor lies between 0.84 and 1.14, so the
    // cap falls between 0.168 and 0.228, far under the 0.9 that was asked for.
    EXPECT_FLOAT_EQ(state->strokes[0].max_density, 0.2f * (0.84f + 0.3f * r));
    EXPECT_LT(state->strokes[0].max_density, 0.228f);

    state->add_stroke(row_of_points(5, 10, 24), {1.0f, 0.3f, 7, 0.4f, 0.9f, 0, -1}, {});
    // Kind 7 is capped at 0.72 here and draws nothing, so the value is exact.
    EXPECT_FLOAT_EQ(state->strokes[1].max_density, 0.72f);
    state->add_stroke(row_of_points(5, 10, 28), {1.0f, 0.3f, 7, 0.4f, 0.6f, 0, -1}, {});
    // The shade can only lower the cap. A style that asks for 0.6, below 0.72, keeps its own
    // value.
    EXPECT_FLOAT_EQ(state->strokes[2].max_density, 0.6f);
    state->add_stroke(row_of_points(5, 10, 32), {1.0f, 0.3f, 16, 0.4f, 0.95f, 0, -1}, {});
    // Kind 16 gets a tighter cap than kind 7 on the same planes.
    EXPECT_FLOAT_EQ(state->strokes[3].max_density, 0.54f);
    state->add_stroke(row_of_points(5, 10, 36), {1.0f, 0.3f, 1, 0.4f, 0.95f, 0, -1}, {});
    // Kind 1 is not tied to the shade and keeps the full 0.95.
    EXPECT_FLOAT_EQ(state->strokes[4].max_density, 0.95f);
}

TEST(StrokeAdder, RejectsMismatchedPressuresAndMissingPigment) {
    auto state = make_state(48, 48, true);
    // Two pressures for four points: a list that is not empty must match the polyline in length.
    EXPECT_THROW(
        state->add_stroke(row_of_points(4, 10, 20), {1, 0.2f, 0, 0.4f, 0.9f, 0, -1}, {1.0f, 1.0f}),
        std::invalid_argument);
    EXPECT_THROW(state->add_stroke(row_of_points(4, 10, 20), {1, 0.2f, 9, 0.4f, 0.9f, 1, -1}, {}),
                 std::invalid_argument);
    // Both calls are refused before anything is recorded.
    EXPECT_TRUE(state->strokes.empty());
}

TEST(GraphiteStamp, TapersRadiusAndAmountTowardsBothEnds) {
    // Three points far apart: each stamp stands alone, and graphite starts at 0 with
    // max_density 1, so a pixel receives exactly A x f with f = 0.2 x 1.5 + 0.62.
    auto state = make_state(64, 32, false, {.grain = 0.2f});
    const StrokeStyle style{2.0f, 0.4f, 0, 0.0f, 1.0f, 0, -1};
    const DrawingStroke stroke = push_stroke(*state, row_of_points(3, 10, 10, 20), style);
    for (int64_t i = 0; i < 3; ++i)
        state->simulate_stamp(stroke, i);
    const float f = 0.92f;
    // Three points give 1/2, 2/3 and 1/2, so even the middle stamp of so short a stroke stays
    // below full strength.
    const float tapers[3] = {0.5f, 2.0f / 3.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int cx = 10 + 20 * i;
        const float q = tapers[i];
        // The radius shrinks less than the amount does: 1.65 at the ends and about 1.77 in the
        // middle, for a nominal 2.
        const float r = 2.0f * (0.65f + 0.35f * q);
        // At the ends this is 0.5 x 0.4 x 0.92 = 0.184, and in the middle about 0.245.
        EXPECT_NEAR(state->graphite[cx + 10 * 64], q * 0.4f * f, 1e-6);
        // Two pixels out, the coverage r + 0.5 - 2 tells the radius (0.825 of it at the ends).
        EXPECT_NEAR(state->graphite[cx + 2 + 10 * 64], (r - 1.5f) * q * 0.4f * f, 1e-6);
    }
    EXPECT_NEAR(2.0f * (0.65f + 0.35f * 0.5f), 0.825f * 2.0f, 1e-6);
}

TEST(GraphiteStamp, NeverPassesMaxDensity) {
    auto state = make_state(48, 48);
    // The paper is already darker than the stroke's limit of 0.5. The stamp must add nothing, yet
    // must not pull the value down to its limit either.
    std::fill(state->graphite.begin(), state->graphite.end(), 0.6f);
    const DrawingStroke stroke =
        push_stroke(*state, row_of_points(5, 20, 20), {1.5f, 1.0f, 0, 0.3f, 0.5f, 0, -1});
    for (int64_t i = 0; i < 5; ++i)
        state->simulate_stamp(stroke, i);
    for (float g : state->graphite)
        ASSERT_EQ(g, 0.6f);
}

// The three positions put the centre outside the allowed area at the top left corner, the right
// edge and the bottom edge, while part of the disc still reaches inside. The stamp must be clipped
// there and not skipped.
TEST(DiscStamp, StaysTwoPixelsInsideTheBorder) {
    for (const int medium : {2, 3}) {
        for (const PointF at : {PointF{1.5f, 1.5f}, PointF{46.2f, 20.0f}, PointF{20.0f, 45.9f}}) {
            SCOPED_TRACE(::testing::Message()
                         << "medium " << medium << " at " << at.x << "," << at.y);
            auto state = make_state(48, 48);
            // Smearing an even surface changes nothing, so the graphite varies from pixel to pixel
            // to make an effect visible.
            for (size_t k = 0; k < state->graphite.size(); ++k)
                state->graphite[k] = static_cast<float>(k % 7) * 0.1f;
            const Plane before = state->graphite;
            std::vector<uint8_t> canvas(48 * 48 * 4, 7);
            const StampCanvas target{48, 0, 0, canvas.data(), 48};
            const DrawingStroke stroke =
                push_stroke(*state, {at, at, at}, {3.0f, 0.2f, 6, 0.5f, 0.95f, medium, -1});
            state->render_stamp(stroke, 1, target);
            int changed = 0;
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 48; ++x) {
                    const int k = x + y * 48;
                    // The allowed pixels are 2 to 45 in both directions. The canvas has to obey
                    // the same limit as the graphite.
                    const bool inside = x >= 2 && y >= 2 && x < 46 && y < 46;
                    if (!inside) {
                        EXPECT_EQ(state->graphite[k], before[k]) << x << "," << y;
                        EXPECT_EQ(canvas[k * 4], 7) << x << "," << y;
                    }
                    changed += state->graphite[k] != before[k];
                }
            }
            // Without this a stamp that did nothing at all would pass the border checks.
            EXPECT_GT(changed, 0);
        }
    }
}

TEST(DiscStamp, RadiusBelowOneTouchesOnlyThePixelUnderThePoint) {
    auto state = make_state(48, 48);
    std::fill(state->graphite.begin(), state->graphite.end(), 0.5f);
    // The coordinates are cut down and not rounded: (20.6, 21.9) is pixel (20, 21), although (21,
    // 22) is nearer.
    const PointF at{20.6f, 21.9f};
    const DrawingStroke stroke =
        push_stroke(*state, {at, at, at}, {0.7f, 0.2f, 8, 0.5f, 0.95f, 3, -1});
    state->simulate_stamp(stroke, 0);
    // The one touched pixel keeps 0.45 of its graphite, 0.5 becoming 0.225, and its neighbours
    // stay exactly as they were.
    for (int k = 0; k < state->pixel_count; ++k)
        ASSERT_FLOAT_EQ(state->graphite[k], k == 20 + 21 * 48 ? 0.5f * 0.45f : 0.5f) << k;
}

TEST(SmearPlane, MovesTowardsTheMeanOfSamplesTwoPixelsApart) {
    auto state = make_state(48, 48);
    Plane plane(48 * 48, 0.0f);
    // The samples lie at offsets -2, 0 and 2 in both directions, so column 22 counts and column 21
    // between them does not.
    plane[22 + 20 * 48] = 0.9f; // one of the nine samples around (20, 20)
    plane[21 + 20 * 48] = 5.0f; // not a sample
    const int64_t k = 20 + 20 * 48;
    plane[k] = 0.1f;
    state->smear_plane(plane, k, 0.5f);
    // The pixel itself is one of the nine. The mean is 1.0 / 9, about 0.111, and half the way
    // there from 0.1 is about 0.1056. Had the 5.0 been sampled, the result would be far higher.
    EXPECT_FLOAT_EQ(plane[k], 0.1f + 0.5f * ((0.9f + 0.1f) / 9.0f - 0.1f));
}

TEST(SoftEraser, LiftsColourOnlyInColourMode) {
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        auto state = make_state(48, 48, coloured);
        std::fill(state->graphite.begin(), state->graphite.end(), 0.5f);
        for (Plane& t : state->pigment_transmittance)
            std::fill(t.begin(), t.end(), 0.5f);
        const PointF at{20.0f, 20.0f};
        const DrawingStroke stroke =
            push_stroke(*state, {at, at, at}, {1.0f, 0.2f, 17, 0.5f, 0.95f, 4, -1});
        state->simulate_stamp(stroke, 1);
        const int k = 20 + 20 * 48;
        EXPECT_FLOAT_EQ(state->graphite[k], 0.5f * 0.4f);
        for (const Plane& t : state->pigment_transmittance)
            EXPECT_FLOAT_EQ(t[k], coloured ? 0.8f : 0.5f);
    }
}

TEST(ColourStamp, RaisesTheDepositOnlyWhileItExists) {
    auto state = make_state(48, 48, true);
    const PointF at{20.0f, 20.0f};
    const DrawingStroke stroke =
        push_stroke(*state, {at, at, at}, {1.2f, 0.2f, 9, 0.5f, 0.95f, 1, 8});
    state->simulate_stamp(stroke, 1);
    const int k = 20 + 20 * 48;
    // An empty deposit means that none is being tracked, and a stamp must not create one.
    EXPECT_TRUE(state->colour_deposit.empty());
    for (float g : state->graphite)
        ASSERT_EQ(g, 0.0f);
    // Grain 0.5 gives the factor 0.95; pigment 8 (blue) absorbs red most.
    const float amount = 0.28f / 1.2f * 0.95f;
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(state->pigment_transmittance[c][k],
                        std::exp(-amount * state->pigments[8][c]));
    EXPECT_LT(state->pigment_transmittance[0][k], state->pigment_transmittance[2][k]);

    // Giving the plane its full size switches tracking on. It starts at zero, so after one more
    // stamp it holds that stamp's amount alone, although the paper already carries colour from the
    // first.
    state->colour_deposit.assign(48 * 48, 0.0f);
    state->simulate_stamp(stroke, 1);
    EXPECT_FLOAT_EQ(state->colour_deposit[k], amount);
}

// The canvas bytes (blue, green, red) the paper model gives for picture pixel k.
std::array<uint8_t, 3> paper_colour(const DrawingState& state, int k) {
    // Bare paper gives 236, 243 and 246, and full graphite takes these down to 38, 34 and 34. The
    // planes are stored red first and the canvas blue first, so the indices run backwards. The
    // cast drops the fraction, and a model that rounded would differ by one.
    const float g = state.graphite[k];
    const auto& t = state.pigment_transmittance;
    const auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    return {byte((236 - 198 * g) * t[2][k]), byte((243 - 209 * g) * t[1][k]),
            byte((246 - 212 * g) * t[0][k])};
}

TEST(RenderStamp, ChangesThePlanesAsSimulateAndRepaintsOnlyWhatItTouched) {
    struct Case {
        StrokeStyle style;
        PointF at;
    };
    // One case for each medium from 0 to 4, most at fractional positions, with the last close
    // enough to the corner to be clipped.
    const Case cases[] = {
        {{1.3f, 0.6f, 3, 0.4f, 0.9f, 0, -1}, {20.3f, 17.8f}},
        {{1.7f, 0.2f, 9, 0.5f, 0.95f, 1, 5}, {4.5f, 30.2f}},
        {{6.0f, 0.2f, 12, 0.5f, 0.95f, 2, -1}, {30.0f, 25.0f}},
        {{2.0f, 0.2f, 8, 0.5f, 0.95f, 3, -1}, {25.5f, 25.5f}},
        {{0.8f, 0.2f, 17, 0.5f, 0.95f, 4, -1}, {0.5f, 0.5f}},
    };
    // The canvas is larger than the picture, which sits at (5, 3) inside it. Mixing up canvas
    // width and picture width, or leaving out the offset, would paint in the wrong place.
    const int cw = 60;
    const int ox = 5;
    const int oy = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "medium " << c.style.medium);
        auto simulated = make_state(48, 48, true);
        auto rendered = make_state(48, 48, true);
        for (auto* state : {simulated.get(), rendered.get()}) {
            for (int k = 0; k < state->pixel_count; ++k) {
                // Uneven starting values give the smearing medium something to move and the eraser
                // some colour to lift.
                state->graphite[k] = static_cast<float>((k * 37) % 11) * 0.05f;
                state->pigment_transmittance[1][k] = 1.0f - static_cast<float>(k % 5) * 0.1f;
            }
        }
        std::vector<uint8_t> canvas(cw * 56 * 4, 7);
        const std::vector<uint8_t> before = canvas;
        const StampCanvas target{48, ox, oy, canvas.data(), cw};
        const Polyline line = {c.at, c.at, c.at, c.at};
        const DrawingStroke a = push_stroke(*simulated, line, c.style, 0.8f);
        const DrawingStroke b = push_stroke(*rendered, line, c.style, 0.8f);
        simulated->simulate_stamp(a, 1);
        rendered->render_stamp(b, 1, target);
        EXPECT_EQ(simulated->graphite, rendered->graphite);
        // Compared exactly, so a drawing planned with simulate_stamp looks the same when it is
        // rendered stamp by stamp.
        EXPECT_EQ(simulated->pigment_transmittance, rendered->pigment_transmittance);

        // The disc may reach one pixel beyond its radius because of its soft rim: 3 pixels for a
        // radius of 1.3 and 7 for a radius of 6.
        const int reach = static_cast<int>(std::ceil(c.style.radius + 1));
        int repainted = 0;
        for (int y = 0; y < 56; ++y) {
            for (int x = 0; x < cw; ++x) {
                const size_t at = (static_cast<size_t>(y) * cw + x) * 4;
                // A pixel counts as repainted once any of its four bytes differs from the initial
                // 7.
                if (std::equal(canvas.begin() + at, canvas.begin() + at + 4, before.begin() + at))
                    continue;
                ++repainted;
                const int px = x - ox;
                const int py = y - oy;
                ASSERT_TRUE(px >= 0 && py >= 0 && px < 48 && py < 48) << x << "," << y;
                EXPECT_LE(std::abs(px - static_cast<int>(std::floor(c.at.x))), reach);
                EXPECT_LE(std::abs(py - static_cast<int>(std::floor(c.at.y))), reach);
                // Calculated from the planes after the stamp, so a repaint that ran before the
                // planes were updated would fail.
                const auto expected = paper_colour(*rendered, px + py * 48);
                EXPECT_EQ(canvas[at], expected[0]);
                EXPECT_EQ(canvas[at + 1], expected[1]);
                EXPECT_EQ(canvas[at + 2], expected[2]);
                // The fourth byte belongs to the caller and is left as it was.
                EXPECT_EQ(canvas[at + 3], 7) << "alpha";
            }
        }
        EXPECT_GT(repainted, 0);
    }
}

TEST(RenderStamp, FullGraphiteOnCleanPaperShowsNearBlack) {
    auto state = make_state(48, 48, false);
    std::vector<uint8_t> canvas(48 * 48 * 4, 0);
    const StampCanvas target{48, 0, 0, canvas.data(), 48};
    const PointF at{20.0f, 20.0f};
    // A strength of 10 overshoots by far, so the graphite stops exactly at the limit of 1 despite
    // the taper of a three-point stroke.
    const DrawingStroke stroke =
        push_stroke(*state, {at, at, at}, {1.0f, 10.0f, 0, 0.3f, 1.0f, 0, -1});
    state->render_stamp(stroke, 1, target);
    const size_t k = (20 + 20 * 48) * 4;
    EXPECT_EQ(state->graphite[20 + 20 * 48], 1.0f);
    // Worked out from the paper model: 236 - 198 = 38 for blue, then 243 - 209 and 246 - 212, both
    // 34.
    EXPECT_EQ(canvas[k], 38);
    EXPECT_EQ(canvas[k + 1], 34);
    EXPECT_EQ(canvas[k + 2], 34);
}

} // namespace
} // namespace vemo::montage
