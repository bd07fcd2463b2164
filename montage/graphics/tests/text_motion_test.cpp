/*
 * Two functions are checked in sequence: text_timing turns a graphic's length and a moment into
 * spans and progress values, and text_motion turns those values and a list of animation ids into
 * opacity, offset and scale. The first two tests run tables of cases through one loop, and the
 * last passes lists of several ids. A negative moment stands for a graphic not bound to time,
 * whose animations count as finished.
 */
#include "montage/graphics/text_motion.h"

#include <gtest/gtest.h>

namespace vemo::montage {
namespace {

// In the second row the requested 3 s entrance is limited to half of 4 s, so at t = 1 its progress
// is 1 / 2 = 0.5. In the third, 0.25 s are left of a 0.5 s exit, so remaining is 0.5.
TEST(TextTiming, SpansAndProgressFollowTheGraphicsLength) {
    const struct {
        double duration, entrance, exit, t;
        double ein, eout, typing_span, p, u, k;
    } cases[] = {
        // A 4 s graphic: a short entrance uses 0.2 s, a long one half the length.
        {4, 0.1, 0.5, 0.1, 0.2, 0.5, 1.0, 0.5, 1, 0.1},
        {4, 3, 3, 1, 2, 2, 2.4, 0.5, 1, 1 / 2.4},
        {4, 0.5, 0.5, 3.75, 0.5, 0.5, 1.0, 1, 0.5, 1},
        {4, 0.5, 0.5, 4, 0.5, 0.5, 1.0, 1, 0, 1},
        // Not tied to a moment: everything finished.
        {4, 0.5, 0.5, -1, 0.5, 0.5, 1.0, 1, 1, 1},
        // Too short a graphic counts as 0.05 s.
        {0, 0.5, 0.5, 0.0125, 0.025, 0.025, 0.03, 0.5, 1, 0.0125 / 0.03},
    };
    for (const auto& c : cases) {
        const TextTiming t = text_timing(c.duration, c.entrance, c.exit, c.t);
        EXPECT_NEAR(t.entrance_span, c.ein, 1e-9) << c.duration << " " << c.t;
        EXPECT_NEAR(t.exit_span, c.eout, 1e-9) << c.duration << " " << c.t;
        EXPECT_NEAR(t.typing_span, c.typing_span, 1e-9) << c.duration << " " << c.t;
        EXPECT_NEAR(t.entrance, c.p, 1e-9) << c.duration << " " << c.t;
        EXPECT_NEAR(t.remaining, c.u, 1e-9) << c.duration << " " << c.t;
        EXPECT_NEAR(t.typing, c.k, 1e-9) << c.duration << " " << c.t;
    }
}

TEST(TextMotion, AnimationsAtTheirEnds) {
    // Width and height differ, so an offset taken from the wrong side shows up.
    const double w = 200, h = 100, em = 40, s = 1;
    const TextTiming start = text_timing(4, 0.5, 0.5, 0);
    const TextTiming end = text_timing(4, 0.5, 0.5, 4);
    const TextTiming unbound = text_timing(4, 0.5, 0.5, -1);
    const struct {
        int id;
        const TextTiming& timing;
        // Passed beside the timing because the repeating animations run on the time itself:
        // kTextBlink at 0.6 gives alpha 0.15 although its timing is already finished.
        double t;
        double alpha, dx, dy, sx, sy;
    } cases[] = {
        {kTextFade, start, 0, 0, 0, 0, 1, 1},
        {kTextSlideUp, start, 0, 1, 0, h, 1, 1},
        {kTextSlideUp, end, 4, 1, 0, -h, 1, 1},
        {kTextSlideFromLeft, start, 0, 1, w, 0, 1, 1},
        {kTextSlideFromRight, start, 0, 1, -w, 0, 1, 1},
        {kTextSlideDown, end, 4, 1, 0, h, 1, 1},
        {kTextSlideUp, unbound, -1, 1, 0, 0, 1, 1},
        {kTextZoomIn, start, 0, 0, 0, 0, 0.2, 0.2},
        {kTextZoomIn, unbound, -1, 1, 0, 0, 1, 1},
        {kTextZoomOut, start, 0, 0, 0, 0, 2.5, 2.5},
        {kTextExpand, start, 0, 1, 0, 0, 0, 1},
        {kTextBlink, unbound, 0.6, 0.15, 0, 0, 1, 1},
        {kTextBlink, unbound, -1, 1, 0, 0, 1, 1},
        {kTextBounce, unbound, 0.3125, 1, 0, -em * 0.5, 1, 1},
        {kTextShake, unbound, 1.0 / 36, 1, 4 * s, 0, 1, 1},
        {kTextPulse, unbound, 1.0 / 4.8, 1, 0, 0, 1.07, 1.07},
        {0, start, 0, 1, 0, 0, 1, 1},
        {16, start, 0, 1, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const TextMotion m = text_motion({c.id}, c.timing, c.t, w, h, em, s);
        EXPECT_NEAR(m.alpha, c.alpha, 1e-6) << c.id << " at " << c.t;
        EXPECT_NEAR(m.dx, c.dx, 1e-6) << c.id << " at " << c.t;
        EXPECT_NEAR(m.dy, c.dy, 1e-6) << c.id << " at " << c.t;
        EXPECT_NEAR(m.sx, c.sx, 1e-6) << c.id << " at " << c.t;
        EXPECT_NEAR(m.sy, c.sy, 1e-6) << c.id << " at " << c.t;
        // The clip flag depends on the id alone, so it is expected for 2 to 5 at the start, at the
        // end and unbound alike.
        EXPECT_EQ(m.clip_to_box, c.id >= 2 && c.id <= 5) << c.id;
    }
}

TEST(TextMotion, RevealsOnlyWhileTyping) {
    // Typing takes 1 s here, so 0.5 s is half way and 2 s, used below, is well past it.
    const TextTiming typing = text_timing(4, 0.5, 0.5, 0.5);
    const TextTiming done = text_timing(4, 0.5, 0.5, 2);
    const TextMotion during = text_motion({12, 14, 15}, typing, 0.5, 100, 100, 20, 1);
    EXPECT_TRUE(during.typewriter && during.tiles && during.fill_colour);
    const TextMotion after = text_motion({12, 14, 15}, done, 2, 100, 100, 20, 1);
    EXPECT_FALSE(after.typewriter || after.tiles || after.fill_colour);
    // Several slides add up, and the list's effects multiply.
    const TextMotion both = text_motion({1, 1, 3, 4}, typing, 0.5, 100, 100, 20, 1);
    // At 0.5 s the half-second entrance is complete, so the offsets have settled at zero and the
    // alpha at 1.
    EXPECT_NEAR(both.dx, 0, 1e-9);
    EXPECT_NEAR(both.alpha, 1, 1e-9);
}

} // namespace
} // namespace vemo::montage
