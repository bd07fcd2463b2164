// The drawing state's construction, image operations and picture analysis, on pixel arrays.
#include "artist/drawing_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vemo::montage {
namespace {

std::vector<PixelRgb> flat_pixels(int w, int h, PixelRgb colour) {
    return std::vector<PixelRgb>(static_cast<size_t>(w) * h, colour);
}

// A light picture with a dark disc in the middle and a soft gradient: something to analyse.
std::vector<PixelRgb> disc_pixels(int w, int h) {
    std::vector<PixelRgb> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x - w * 0.5f, y - h * 0.5f);
            // Inside the disc, v varies from 0.2 to about 0.29 in stripes seven pixels wide, which
            // gives the analysis fine texture; outside it falls from 0.9 towards 0.7 down the
            // picture.
            const float v = d < h * 0.3f ? 0.2f + 0.1f * (x % 7) / 7.0f : 0.9f - 0.2f * y / h;
            pixels[x + static_cast<size_t>(y) * w] = {v, v * 0.95f, v * 0.9f};
        }
    }
    return pixels;
}

std::unique_ptr<DrawingState> make(int w, int h, const std::vector<PixelRgb>& pixels,
                                   bool fade = false) {
    return std::make_unique<DrawingState>(w, h, pixels, false, fade, nullptr);
}

// Three iterations of a box filter summed window by window, as a reference.
Plane reference_blur(const Plane& p, int w, int h, int r) {
    // Each iteration runs the rows into tmp and the columns back into cur. Every window is summed
    // afresh, which is slow for large radii but shares no running-sum shortcut with the code under
    // test.
    Plane cur = p;
    for (int it = 0; it < 3; ++it) {
        Plane tmp(cur.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                // Clamping repeats the border pixel, so the divisor stays 2r + 1 everywhere: with
                // r = 3, x = 0 reads pixel 0 four times.
                for (int i = -r; i <= r; ++i)
                    s += cur[std::clamp(x + i, 0, w - 1) + y * w];
                tmp[x + y * w] = float(s / (2 * r + 1));
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += tmp[x + std::clamp(y + i, 0, h - 1) * w];
                cur[x + y * w] = float(s / (2 * r + 1));
            }
    }
    return cur;
}

TEST(DrawingRandom, Mulberry32FromSevenGivesTheKnownFirstValues) {
    uint32_t state = 7;
    // Multiplying by 2^24 turns the fractions into whole numbers that compare exactly. The calls
    // depend on their order, as each one advances the state.
    EXPECT_EQ(mulberry32_next(state) * 16777216.0, 196373.0);
    EXPECT_EQ(mulberry32_next(state) * 16777216.0, 1039487.0);
    EXPECT_EQ(mulberry32_next(state) * 16777216.0, 16389790.0);
}

TEST(DrawingState, ConstructorFillsPictureLuminancePaperAndPigments) {
    auto state = make(48, 50, flat_pixels(48, 50, {1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(state->pixel_count, 48 * 50);
    EXPECT_EQ(state->rng_state, 7u);
    EXPECT_FLOAT_EQ(state->picture_rgb[0][7], 255.0f);
    EXPECT_FLOAT_EQ(state->picture_rgb[1][7], 127.5f);
    // Blue is 0, so two terms are enough: 76.245 + 74.8425 = 151.0875.
    EXPECT_NEAR(state->luminance[7], 0.299 * 255 + 0.587 * 127.5, 1e-3);
    EXPECT_EQ(state->pigment_transmittance[2][99], 1.0f);
    EXPECT_EQ(state->graphite[99], 0.0f);
    EXPECT_TRUE(state->colour_target[0].empty());
    EXPECT_TRUE(state->colour_deposit.empty());
    // #F3DCAE on paper (246, 243, 236): red -ln(243/246 + 0.0001), blue -ln(174/236 + 0.0001).
    EXPECT_NEAR(state->pigments[0][0], -std::log(243.0 / 246 + 0.0001), 1e-6);
    EXPECT_NEAR(state->pigments[0][2], -std::log(174.0 / 236 + 0.0001), 1e-6);
    // A colour lighter than the paper is held at the floor 0.004.
    EXPECT_FLOAT_EQ(state->pigments[1][0], 0.004f);
    // One row too few: 2352 pixels for a size that needs 2400.
    EXPECT_THROW(make(48, 50, flat_pixels(48, 49, {})), std::invalid_argument);
}

TEST(DrawingFilters, BlurMatchesABruteForceReferenceAtSmallAndLargeRadii) {
    // Unequal sides expose swapped width and height. Radius 26 makes a window of 53, exactly the
    // height, and radius 80 reaches past both borders from every pixel.
    const int w = 61, h = 53;
    auto state = make(w, h, flat_pixels(w, h, {}));
    Plane p(w * h);
    // A fixed seed keeps the noise, and so any failure, repeatable.
    uint32_t rng = 99;
    for (float& v : p)
        v = mulberry32_next(rng);
    for (const int r : {1, 3, 26, 80}) {
        const Plane got = state->blur(p, r);
        const Plane want = reference_blur(p, w, h, r);
        for (size_t k = 0; k < p.size(); ++k)
            ASSERT_NEAR(got[k], want[k], 1e-5) << "radius " << r << " at " << k;
    }
    // Radii of zero and below must return the input unchanged, hence the exact comparison.
    EXPECT_EQ(state->blur(p, 0), p);
    EXPECT_EQ(state->blur(p, -3), p);
}

// With a width of 1 the row pass only averages copies of the same pixel, so just the column pass
// smooths. The 5 by 1 case must keep a constant row exactly, without rounding drift.
TEST(DrawingFilters, BlurOnAOnePixelStripRepeatsThatPixel) {
    auto state = make(1, 5, flat_pixels(1, 5, {}));
    const Plane got = state->blur({0, 0, 1, 0, 0}, 2);
    const Plane want = reference_blur({0, 0, 1, 0, 0}, 1, 5, 2);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6);
    auto wide = make(5, 1, flat_pixels(5, 1, {}));
    EXPECT_EQ(wide->blur({2, 2, 2, 2, 2}, 3), (Plane{2, 2, 2, 2, 2}));
}

TEST(DrawingFilters, BorderPixelsHaveNoGradientOrEdge) {
    const int w = 48, h = 48;
    auto state = make(w, h, disc_pixels(w, h));
    Plane ramp(w * h);
    // Slopes of 0.1 per column and 0.05 per row. The expected 0.2 and 0.1 are differences across
    // two pixels, not halved.
    for (int k = 0; k < w * h; ++k)
        ramp[k] = float(k % w) * 0.1f + float(k / w) * 0.05f;
    const Plane g = state->gradient_magnitude(ramp);
    // The tone and mask are set by hand because analyse() is not run here.
    state->tone = ramp;
    state->subject_mask.assign(w * h, 1.0f);
    const Plane e = state->edge_map(0);
    for (int x = 0; x < w; ++x) {
        for (const int y : {0, h - 1}) {
            EXPECT_EQ(g[x + y * w], 0.0f);
            EXPECT_EQ(e[x + y * w], 0.0f);
            // Swapping x and y checks the left and right borders in the same loop, which works
            // only because the picture is square.
            EXPECT_EQ(g[y + x * w], 0.0f);
        }
    }
    EXPECT_NEAR(g[5 + 5 * w], std::hypot(0.2f, 0.1f), 1e-5);
    // The mask weighs edges by min(1, 1.5 mask).
    state->subject_mask.assign(w * h, 0.2f);
    // A mask of 0.2 gives the weight 0.3, so the edge falls from about 0.224 to 0.067.
    EXPECT_NEAR(state->edge_map(0)[5 + 5 * w], std::hypot(0.2f, 0.1f) * 0.3f, 1e-5);
}

TEST(DrawingFilters, KuwaharaKeepsAStepSharpAndTakesTheFirstOfEqualWindows) {
    const int w = 48, h = 48;
    auto state = make(w, h, flat_pixels(w, h, {}));
    Plane step(w * h);
    for (int k = 0; k < w * h; ++k)
        step[k] = (k % w) < 24 ? 0.2f : 0.8f;
    const Plane out = state->kuwahara(step, 3);
    for (int y = 0; y < h; ++y) {
        EXPECT_FLOAT_EQ(out[22 + y * w], 0.2f);
        EXPECT_FLOAT_EQ(out[23 + y * w], 0.2f); // its left windows are flat and come first
        // Column 24 is the first on the bright side; a window reaching left from it would mix both
        // values, so it has to take a flat one on the right.
        EXPECT_FLOAT_EQ(out[24 + y * w], 0.8f);
    }
    const Plane blurred = state->blur(step, 3);
    EXPECT_GT(blurred[23 + 10 * w], 0.25f); // a blur would have smeared it
}

TEST(DrawingFilters, StructureTensorFollowsTheEdge) {
    const int w = 64, h = 64;
    auto state = make(w, h, flat_pixels(w, h, {}));
    state->tone.resize(w * h);
    for (int k = 0; k < w * h; ++k)
        state->tone[k] = (k % w) < 32 ? 0.0f : 1.0f; // a vertical edge
    const StructureTensor t = state->structure_tensor(1, 2);
    const size_t at = 32 + 32 * w;
    // The absolute cosine accepts both +90 and -90 degrees, which are the same axis.
    EXPECT_NEAR(std::abs(std::cos(t.orientation[at])), 0.0, 1e-4); // along the edge: vertical
    EXPECT_GT(t.coherence[at], 0.99f);
    // Column 5 is 27 columns from the edge. Where there is no gradient the coherence must be
    // exactly 0, not the result of dividing zero by zero.
    EXPECT_EQ(t.coherence[5 + 32 * w], 0.0f); // flat, far from the edge
}

TEST(DrawingAnalysis, AFlatPictureBecomesUniformlyDark) {
    for (const bool fade : {false, true}) {
        auto state = make(64, 48, flat_pixels(64, 48, {0.4f, 0.6f, 0.3f}), fade);
        state->analyse();
        for (const float t : state->tone)
            ASSERT_FLOAT_EQ(t, 0.0f) << "fade " << fade;
        EXPECT_FLOAT_EQ(state->edge_reference, 1.0f); // no edges at all
    }
}

TEST(DrawingAnalysis, BorderFadeBandIsTwoOrSixPercentOfTheHeight) {
    // Flat picture: no subject is found, so the mask is 1 but for the faded border band.
    const int w = 300, h = 200;
    struct Case {
        bool fade;
        float band; // pixels
    };
    // At a height of 200, 2% is 4 pixels and 6% is 12.
    for (const Case c : {Case{false, 4.0f}, Case{true, 12.0f}}) {
        auto state = make(w, h, flat_pixels(w, h, {0.5f, 0.5f, 0.5f}), c.fade);
        state->analyse();
        // The middle row is 100 pixels from the top and bottom, so only the left border's fade can
        // show.
        const int y = h / 2;
        EXPECT_EQ(state->subject_mask[0 + y * w], 0.0f);
        for (int x = 1; x < 20; ++x) {
            // For x = 3 the wide band gives d = 0.25 and a mask of 0.15625, while the narrow one
            // gives d = 0.75 and 0.84375. Running x to 19 also covers the level part beyond both
            // bands.
            const float d = std::min(1.0f, x / c.band);
            EXPECT_NEAR(state->subject_mask[x + y * w], d * d * (3 - 2 * d), 1e-6)
                << "fade " << c.fade << " x " << x;
        }
        EXPECT_EQ(state->subject_mask[w / 2 + y * w], 1.0f);
    }
}

TEST(DrawingAnalysis, GammaIsOneWhenTheMeanToneIs046) {
    const int w = 60, h = 60;
    auto state = make(w, h, flat_pixels(w, h, {}));
    state->tone.assign(w * h, 0.46f);
    state->subject_mask.assign(w * h, 1.0f);
    const Plane first_mask(w * h, 1.0f);
    // A flat 0.46 has sd 0: the S-curve runs in full and moves 0.46 to u + 0.55 (s(u) - u).
    state->adjust_tones(first_mask);
    const float u = 0.46f;
    // With u = 0.46 the S-curve gives 0.4401, so the result is 0.46 - 0.55 x 0.0199, about 0.449.
    EXPECT_NEAR(state->tone[w * 30 + 30], u + 0.55f * (u * u * (3 - 2 * u) - u), 1e-5);
    // A mean of 0.25 is lifted by the gamma step: every tone rises.
    state->tone.assign(w * h, 0.25f);
    state->adjust_tones(first_mask);
    // The exponent is the one that maps the mean to 0.46: log 0.46 / log 0.25 is about 0.56, and
    // 0.25 to that power is 0.46 again. Both halves of the test therefore end near 0.449.
    const float g = std::pow(0.25f, float(std::log(0.46) / std::log(0.25)));
    EXPECT_NEAR(state->tone[w * 30 + 30], g + 0.55f * (g * g * (3 - 2 * g) - g), 1e-4);
}

TEST(DrawingAnalysis, EdgeReferenceIsTheNinetiethPercentileInsideTheSubject) {
    auto state = make(96, 96, disc_pixels(96, 96));
    state->analyse();
    std::vector<float> samples;
    // The stride of 19 and the 0.5 mask limit must match the analysis exactly, since the final
    // comparison allows no tolerance; changing the sampling there means changing it here.
    for (size_t i = 0; i < state->edge_density.size(); i += 19)
        if (state->subject_mask[i] > 0.5f)
            samples.push_back(state->edge_density[i]);
    std::sort(samples.begin(), samples.end());
    ASSERT_FALSE(samples.empty());
    // A positive value shows that the percentile comes from real edges, so the equality below is
    // not just a match of zeros. With 100 samples the index would be 90.
    EXPECT_GT(samples[static_cast<size_t>(std::floor(samples.size() * 0.9))], 0.0f);
    EXPECT_EQ(state->edge_reference,
              samples[static_cast<size_t>(std::floor(samples.size() * 0.9))]);
}

TEST(DrawingAnalysis, PlanesStayInRangeAndFocusFollowsTheSubject) {
    const int w = 120, h = 90;
    auto state = make(w, h, disc_pixels(w, h), true);
    int hooks = 0;
    state->progress_hook = [&] { ++hooks; };
    state->analyse();
    // Analysis calls the hook exactly three times; adding or removing a call breaks this count.
    EXPECT_EQ(hooks, 3);
    const size_t n = static_cast<size_t>(w * h);
    for (const Plane* p :
         {&state->tone, &state->subject_mask, &state->flatness, &state->grain, &state->shade_smooth,
          &state->shade_detail, &state->hatch_angle, &state->edge_strength, &state->edge_density,
          &state->fine_orientation, &state->fine_coherence})
        ASSERT_EQ(p->size(), n);
    for (size_t k = 0; k < n; ++k) {
        ASSERT_GE(state->tone[k], 0.0f);
        ASSERT_LE(state->tone[k], 1.0f);
        ASSERT_GE(state->grain[k], 0.0f);
        ASSERT_LE(state->grain[k], 1.0f);
        // The bound is pi / 2 rounded up slightly, which leaves room for float rounding.
        ASSERT_LE(std::abs(state->hatch_angle[k]), 1.5708f);
    }
    // The disc is centred, so the focus should lie near (60, 45), within 18 pixels on each axis.
    EXPECT_NEAR(state->focus_x, w * 0.5f, w * 0.15f);
    EXPECT_NEAR(state->focus_y, h * 0.5f, h * 0.2f);
    // W*H random values went to the grain.
    uint32_t rng = 7;
    // Replays 10800 draws from the starting state 7. Equal end states mean analysis drew one
    // number per pixel and none elsewhere; an extra draw would shift all later random values.
    for (size_t k = 0; k < n; ++k)
        mulberry32_next(rng);
    EXPECT_EQ(state->rng_state, rng);
}

TEST(DrawingAnalysis, TheSamePictureTwiceGivesIdenticalPlanes) {
    const int w = 120, h = 90;
    // Two separate objects are compared exactly, so results may not depend on anything left over
    // from an earlier run or on uninitialised memory.
    auto a = make(w, h, disc_pixels(w, h), true);
    auto b = make(w, h, disc_pixels(w, h), true);
    a->analyse();
    b->analyse();
    EXPECT_EQ(a->tone, b->tone);
    EXPECT_EQ(a->subject_mask, b->subject_mask);
    EXPECT_EQ(a->shade_smooth, b->shade_smooth);
    EXPECT_EQ(a->shade_detail, b->shade_detail);
    EXPECT_EQ(a->hatch_angle, b->hatch_angle);
    EXPECT_EQ(a->edge_strength, b->edge_strength);
    EXPECT_EQ(a->grain, b->grain);
    EXPECT_EQ(a->focus_x, b->focus_x);
    EXPECT_EQ(a->edge_reference, b->edge_reference);
}

TEST(DrawingAnalysis, AThrowingHookStopsTheAnalysis) {
    auto state = make(64, 64, disc_pixels(64, 64));
    state->progress_hook = [] { throw std::runtime_error("cancelled"); };
    EXPECT_THROW(state->analyse(), std::runtime_error);
    // The empty grain plane shows that the exception left analyse() at a hook call that comes
    // before the grain is made.
    EXPECT_TRUE(state->grain.empty());
}

} // namespace
} // namespace vemo::montage
