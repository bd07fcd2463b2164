/*
 * Runs whole drawing passes, mostly on a synthetic picture that has gone through the real
 * analysis, and checks which kinds of stroke they lay and in what order. In colour mode the detail
 * pass puts outlines aside and the colour pass lays them later, so the order of passes matters.
 * Other tests compare one worker with sixteen bit for bit, and cancel a pass by throwing from
 * progress_hook to see that borrowed state is restored and threads are joined. The smudge test
 * uses hand-set planes instead, to vary one condition at a time.
 */
#include "artist/tests/stroke_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace vemo::montage {
namespace {

using stroke_testing::make_state;
using stroke_testing::PlaneValues;

// A small picture with something to draw: a light, slightly warm background, a shaded red disc,
// a blue block with dark stripes and a soft dark band.
std::vector<PixelRgb> test_picture(int width, int height) {
    std::vector<PixelRgb> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The float factor comes first, so the division is done in float; y / height on its
            // own would be an integer division and give 0.
            PixelRgb p{0.85f - 0.1f * y / height, 0.82f, 0.75f + 0.05f * x / width};
            const float dx = x - width * 0.4f;
            const float dy = y - height * 0.45f;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < height * 0.3f) {
                // Runs diagonally across the disc and is 0.5 at its centre, where red becomes 0.75
                // - 0.2 = 0.55. It stays within about 0.15 to 0.85, so no channel turns negative.
                const float shade = 0.5f + 0.5f * (dx + dy) / (height * 0.6f);
                p = {0.75f - 0.4f * shade, 0.3f - 0.15f * shade, 0.25f - 0.1f * shade};
            }
            // The stripes are three pixels wide: x = 105 to 107 gives 35, which is odd and blue,
            // and x = 108 to 110 gives 36, which is dark.
            if (x > width * 0.65f && x < width * 0.9f && y > height * 0.3f && y < height * 0.8f)
                p = (x / 3) % 2 ? PixelRgb{0.2f, 0.3f, 0.7f} : PixelRgb{0.1f, 0.1f, 0.25f};
            if (y > height * 0.85f)
                p = {0.3f, 0.25f, 0.2f};
            pixels[static_cast<size_t>(x) + static_cast<size_t>(y) * width] = p;
        }
    }
    return pixels;
}

// Unlike make_state, this fills the planes by running analyse() on the picture, so the passes meet
// varied tones, edges and directions.
std::unique_ptr<DrawingState> analysed_state(bool coloured, unsigned workers = 0) {
    const int w = 160;
    const int h = 120;
    auto state = std::make_unique<DrawingState>(w, h, test_picture(w, h), coloured, true, nullptr);
    state->unmix_worker_count = workers;
    state->analyse();
    return state;
}

// The order is part of the setup. Smudging needs graphite that shading has already laid, the
// colour pass needs the outlines that the detail pass deferred, and the closing pass works over
// the result.
void plan_passes(DrawingState& state) {
    if (state.coloured) {
        state.detail_pass();
        state.colour_pass();
    } else {
        state.pencil_shading_pass();
        state.smudge_pass(6, 2);
        state.detail_pass();
    }
    state.closing_pass();
}

// Compares with == and no tolerance, because the drawings must agree bit for bit. Equal generator
// states also show that both used the same random sequence. A fatal failure leaves only this
// helper, not the test that called it.
void expect_same_drawing(const DrawingState& a, const DrawingState& b) {
    EXPECT_EQ(a.rng_state, b.rng_state);
    EXPECT_EQ(a.group_counter, b.group_counter);
    EXPECT_EQ(a.graphite, b.graphite);
    EXPECT_EQ(a.pigment_transmittance, b.pigment_transmittance);
    EXPECT_EQ(a.hatch_angle, b.hatch_angle);
    // The sizes are settled first, since the loops below index both drawings by the length of a.
    ASSERT_EQ(a.strokes.size(), b.strokes.size());
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.strokes.size(); ++i) {
        const DrawingStroke& s = a.strokes[i];
        const DrawingStroke& t = b.strokes[i];
        ASSERT_TRUE(s.first_point == t.first_point && s.point_count == t.point_count &&
                    s.kind == t.kind && s.group == t.group && s.medium == t.medium &&
                    s.pigment == t.pigment && s.radius == t.radius && s.strength == t.strength &&
                    s.grain_influence == t.grain_influence && s.max_density == t.max_density)
            << "stroke " << i;
    }
    for (size_t i = 0; i < a.points.size(); ++i)
        ASSERT_TRUE(a.points[i].x == b.points[i].x && a.points[i].y == b.points[i].y &&
                    a.points[i].pressure == b.points[i].pressure)
            << "point " << i;
}

// The kind is used directly as an index, so it must lie from 0 to kind_count - 1.
std::array<int, kind_count> kind_counts(const DrawingState& state) {
    std::array<int, kind_count> counts{};
    for (const DrawingStroke& stroke : state.strokes)
        ++counts[stroke.kind];
    return counts;
}

TEST(StrokePasses, PencilModeLaysOnlyPencilKinds) {
    auto state = analysed_state(false);
    plan_passes(*state);
    const auto counts = kind_counts(*state);
    // Kinds 9 to 15 belong to colour drawing and must be absent, whereas the listed pencil kinds
    // must each occur at least once.
    for (int kind = 9; kind <= 15; ++kind)
        EXPECT_EQ(counts[kind], 0) << kind;
    for (const int kind : {2, 3, 6, 7, 16})
        EXPECT_GT(counts[kind], 0) << kind;
    for (const DrawingStroke& stroke : state->strokes) {
        EXPECT_NE(stroke.medium, 1);
        for (int64_t i = 0; i < stroke.point_count; ++i) {
            const StrokePoint& p = state->points[stroke.first_point + i];
            // Points keep two pixels from the border of the 160 x 120 picture: the last allowed
            // column is 160 - 3 = 157 and the last row 117.
            ASSERT_TRUE(p.x >= 2 && p.y >= 2 && p.x <= 157 && p.y <= 117);
        }
    }
    EXPECT_TRUE(state->deferred_strokes.empty());
}

TEST(StrokePasses, ColourPlanningIsBitwiseTheSameOnOneAndSixteenWorkers) {
    auto one = analysed_state(true, 1);
    auto sixteen = analysed_state(true, 16);
    std::atomic<int> started{0};
    // Counts the threads as they start, which shows that the work really was spread over sixteen
    // workers and that the comparison is not between two serial runs.
    sixteen->unmix_thread_starter = [&](std::function<void()> body) {
        ++started;
        return std::jthread(std::move(body));
    };
    plan_passes(*one);
    plan_passes(*sixteen);
    EXPECT_EQ(started.load(), 16 * 5); // three colour stages and two closing cycles
    expect_same_drawing(*one, *sixteen);

    const auto counts = kind_counts(*one);
    // Kind 7 is among the absent ones although the detail pass produces it, because in colour mode
    // those strokes are deferred and return as kind 15.
    for (int kind = 2; kind <= 8; ++kind)
        EXPECT_EQ(counts[kind], 0) << kind;
    for (const int kind : {9, 12, 13, 15, 16})
        EXPECT_GT(counts[kind], 0) << kind;
    EXPECT_TRUE(one->deferred_strokes.empty());
    EXPECT_TRUE(one->colour_deposit.empty());
}

TEST(StrokePasses, DeferredOutlinesComeBackAsDarkBrownColourStrokes) {
    auto state = analysed_state(true, 2);
    state->detail_pass();
    ASSERT_FALSE(state->deferred_strokes.empty());
    EXPECT_TRUE(state->strokes.empty()); // in colour mode the detail pass only puts strokes aside
    // Copied because the colour pass empties the list.
    const std::vector<DeferredStroke> deferred = state->deferred_strokes;
    state->colour_pass();
    std::vector<const DrawingStroke*> outlines;
    // Kind 15 alone is not taken as proof of an outline; pigment and radius must match too. The
    // radius can be compared exactly because it is a stored constant and not a computed value.
    for (const DrawingStroke& stroke : state->strokes)
        if (stroke.kind == 15 && stroke.pigment == 12 && stroke.radius == 0.85f)
            outlines.push_back(&stroke);
    ASSERT_EQ(outlines.size(), deferred.size());
    for (size_t i = 0; i < deferred.size(); ++i) {
        ASSERT_EQ(outlines[i]->point_count, static_cast<int64_t>(deferred[i].polyline.size()));
        // The deferred strength is folded into the pressure. A pressure of 0.8 with strength 0.5
        // becomes 0.8 x 0.45 x 0.5 = 0.18.
        EXPECT_FLOAT_EQ(state->points[outlines[i]->first_point].pressure,
                        deferred[i].pressures[0] * 0.45f * deferred[i].strength);
    }
    // The outlines go on after all other colour, so the last one is also the last stroke of the
    // pass.
    EXPECT_EQ(outlines.back(), &state->strokes.back());
}

TEST(StrokePasses, DetailPassLeavesHatchAngleBitwiseUnchanged) {
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        auto state = analysed_state(coloured, 2);
        const Plane angle = state->hatch_angle;
        const Plane fine = state->fine_orientation;
        // If the two planes were equal, a pass that left one in place of the other would go
        // unnoticed.
        ASSERT_NE(angle, fine);
        state->detail_pass();
        EXPECT_EQ(state->hatch_angle, angle);
        EXPECT_EQ(state->fine_orientation, fine);
    }
}

TEST(StrokePasses, DetailPassRestoresHatchAngleWhenCancelled) {
    auto state = analysed_state(false);
    const Plane angle = state->hatch_angle;
    // Throws at the first progress report, so the angle plane has to be restored while the
    // exception unwinds and not just on the normal way out.
    state->progress_hook = [] { throw std::runtime_error("cancelled"); };
    EXPECT_THROW(state->detail_pass(), std::runtime_error);
    EXPECT_EQ(state->hatch_angle, angle);
}

TEST(StrokePasses, CancelledColourPassEndsWithEveryWorkerJoined) {
    // Cancels at the first report, soon after it and much later, so that the exception leaves the
    // pass at different stages.
    for (const int cancel_at : {1, 3, 16}) {
        SCOPED_TRACE(cancel_at);
        auto state = analysed_state(true, 16);
        std::atomic<int> running{0};
        state->unmix_thread_starter = [&](std::function<void()> body) {
            // Counted before the thread exists, so a worker that has been started but not yet
            // scheduled is already included.
            ++running;
            // The body moves into the thread's own closure, because the parameter is gone once the
            // starter returns.
            return std::jthread([&running, body = std::move(body)] {
                body();
                --running;
            });
        };
        int calls = 0;
        // -1 cannot be a real count, so it tells a hook that never cancelled from one that found
        // no workers running.
        int running_when_cancelled = -1;
        state->progress_hook = [&] {
            if (++calls < cancel_at)
                return;
            running_when_cancelled = running.load();
            throw std::runtime_error("cancelled");
        };
        try {
            state->colour_pass();
            FAIL() << "not cancelled";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cancelled");
        }
        // Progress is reported only when no worker is busy, so an exception from the hook has no
        // running thread to wait for.
        EXPECT_EQ(running_when_cancelled, 0);
        EXPECT_EQ(running.load(), 0);
    }
}

TEST(SmudgePass, NeedsFlatSubjectMidTones) {
    struct Case {
        const char* name;
        PlaneValues values;
        bool strokes;
    };
    // Each failing case changes one value of the first, so a missing condition in the pass points
    // to a single row.
    const Case cases[] = {
        {"flat mid-tone subject", {.shade_smooth = 0.3f, .flatness = 0.9f}, true},
        {"no flat area", {.shade_smooth = 0.3f, .flatness = 0.0f}, false},
        {"background", {.subject_mask = 0.59f, .shade_smooth = 0.3f, .flatness = 0.9f}, false},
        {"too light", {.shade_smooth = 0.03f, .flatness = 0.9f}, false},
        {"too dark", {.shade_smooth = 0.81f, .flatness = 0.9f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = make_state(96, 64, false, c.values);
        int hooks = 0;
        state->progress_hook = [&] { ++hooks; };
        state->smudge_pass(6, 2);
        // One report for each of the two repetitions, even when nothing can be smudged.
        EXPECT_EQ(hooks, 2);
        EXPECT_EQ(state->rng_state, 7u);
        EXPECT_EQ(!state->strokes.empty(), c.strokes);
        if (!c.strokes)
            continue;
        // Both repetitions lay the same lines: every third point, the first included.
        ASSERT_EQ(state->strokes.size() % 2, 0u);
        const size_t half = state->strokes.size() / 2;
        for (size_t i = 0; i < half; ++i) {
            const DrawingStroke& a = state->strokes[i];
            const DrawingStroke& b = state->strokes[i + half];
            EXPECT_EQ(a.kind, 6);
            EXPECT_EQ(a.medium, 2);
            EXPECT_EQ(a.radius, 6.0f);
            ASSERT_EQ(a.point_count, b.point_count);
            EXPECT_GE(a.point_count, 3);
            for (int64_t p = 0; p < a.point_count; ++p)
                EXPECT_EQ(state->points[a.first_point + p].x, state->points[b.first_point + p].x);
            // The length check above does not stop the test, so this guard keeps a one-point
            // stroke from being read past its end.
            if (a.point_count > 1) {
                EXPECT_FLOAT_EQ(state->points[a.first_point + 1].x - state->points[a.first_point].x,
                                3.0f);
            }
        }
    }
}

TEST(ClosingPass, RefinesHatchAngleAndLaysOnlyClosingKinds) {
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        auto state = analysed_state(coloured, 4);
        if (coloured)
            state->colour_pass();
        // Separates what the closing pass adds from the colour strokes laid before it.
        const size_t before = state->strokes.size();
        const Plane angle = state->hatch_angle;
        state->closing_pass();
        EXPECT_NE(state->hatch_angle, angle);
        ASSERT_GT(state->strokes.size(), before);
        std::array<int, kind_count> counts{};
        for (size_t i = before; i < state->strokes.size(); ++i) {
            const DrawingStroke& stroke = state->strokes[i];
            ASSERT_GE(stroke.kind, 16);
            ++counts[stroke.kind];
            // Odd closing kinds are soft eraser strokes, medium 4. Even ones add material: colour
            // in colour mode and graphite otherwise.
            EXPECT_EQ(stroke.medium, stroke.kind % 2 ? 4 : (coloured ? 1 : 0));
        }
        EXPECT_GT(counts[16], 0);
        EXPECT_GT(counts[18], 0);
    }
}

} // namespace
} // namespace vemo::montage
