// The subject mask: the geodesic search from the upper border, the portrait body and the flat
// background removal, on pixel arrays.
#include "artist/drawing_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vemo::montage {
namespace {

using Painter = std::function<PixelRgb(int x, int y)>;

std::unique_ptr<DrawingState> paint(int w, int h, const Painter& painter) {
    std::vector<PixelRgb> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[x + static_cast<size_t>(y) * w] = painter(x, y);
    return std::make_unique<DrawingState>(w, h, pixels, false, true, nullptr);
}

float mean_over(const Plane& p, int w, int x0, int y0, int x1, int y1) {
    double s = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            s += p[x + y * w];
    return float(s / ((x1 - x0) * (y1 - y0)));
}

TEST(SubjectMask, CellSizeGrowsAt440Pixels) {
    struct Case {
        int w, h, cell;
    };
    for (const Case c : {Case{439, 100, 1}, Case{100, 439, 1}, Case{440, 100, 2}, Case{659, 300, 2},
                         Case{660, 300, 3}, Case{1843, 1037, 8}}) {
        EXPECT_EQ(subject_cell_size(c.w, c.h), c.cell) << c.w << "x" << c.h;
        EXPECT_LE(std::max(c.w, c.h) / c.cell, 439);
    }
}

TEST(SubjectMask, ADiscOnPlainGroundIsTheSubject) {
    const int w = 120, h = 100;
    auto state = paint(w, h, [&](int x, int y) {
        return std::hypot(x - 60.0f, y - 55.0f) < 28 ? PixelRgb{0.8f, 0.3f, 0.2f}
                                                     : PixelRgb{0.85f, 0.88f, 0.9f};
    });
    const Plane mask = state->find_subject();
    EXPECT_GT(mask[60 + 55 * w], 0.99f);
    EXPECT_LT(mask[5 + 5 * w], 0.01f);
    EXPECT_LT(mask[115 + 10 * w], 0.01f);
}

TEST(SubjectMask, TheBottomIsNeverASeedAndTheSidesOnlyInTheirUpperPart) {
    // Light upper half, dark lower half from edge to edge: the dark part touches the bottom
    // row and the lower sides, which are no seeds, so it is subject.
    const int w = 100, h = 100;
    auto state = paint(w, h, [](int, int y) {
        return y < 50 ? PixelRgb{0.9f, 0.9f, 0.9f} : PixelRgb{0.1f, 0.1f, 0.1f};
    });
    const Plane mask = state->find_subject();
    EXPECT_LT(mean_over(mask, w, 0, 0, w, 40), 0.01f);
    EXPECT_GT(mean_over(mask, w, 0, 60, w, h), 0.99f);
}

TEST(SubjectMask, ATooSmallOrTooLargeSubjectGivesOneEverywhere) {
    const int w = 100, h = 100;
    struct Case {
        const char* name;
        Painter painter;
    };
    const PixelRgb white{1, 1, 1}, dark{0.1f, 0.1f, 0.4f};
    const Case cases[] = {
        {"flat", [&](int, int) { return white; }},
        {"under 6 percent",
         [&](int x, int y) { return std::hypot(x - 50.0f, y - 60.0f) < 8 ? dark : white; }},
        // Only the seeds themselves are light: everything else is subject.
        {"over 93 percent",
         [&](int x, int y) { return y == 0 || ((x == 0 || x == 99) && y < 45) ? white : dark; }},
    };
    for (const Case& c : cases) {
        auto state = paint(w, h, c.painter);
        const Plane mask = state->find_subject();
        for (const float m : mask)
            ASSERT_EQ(m, 1.0f) << c.name;
    }
}

TEST(SubjectMask, ADarkPictureIsSearchedOnSquareRoots) {
    // Mean luminance below 75: the square root spreads the dark tones apart, so a subject of
    // 0.02 against 0.06 (a step below the 0.012 threshold plus chroma) still stands out.
    const int w = 100, h = 100;
    auto dark = paint(w, h, [](int x, int y) {
        const bool inside = std::hypot(x - 50.0f, y - 60.0f) < 25;
        const float v = inside ? 0.0f : 0.06f;
        return PixelRgb{v, v, v};
    });
    const Plane mask = dark->find_subject();
    // Step sqrt(0.06) = 0.245 at the disc edge: well above 0.16 of cost.
    EXPECT_GT(mask[50 + 60 * w], 0.99f);
    EXPECT_LT(mask[5 + 5 * w], 0.01f);
}

// A head-sized mask over a picture that is light above 55 % of the height and dark below,
// which makes shoulder lines on both sides.
std::unique_ptr<DrawingState> portrait(float head_radius) {
    const int w = 100, h = 100;
    auto state = paint(w, h, [](int, int y) {
        return y < 55 ? PixelRgb{1, 1, 1} : PixelRgb{0.08f, 0.08f, 0.08f};
    });
    state->subject_mask.assign(w * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::hypot(x - 50.0f, y - 35.0f) < head_radius)
                state->subject_mask[x + y * w] = 1;
    return state;
}

TEST(SubjectMask, PortraitBodyExtendsAHeadDownToTheBottom) {
    auto state = portrait(20); // 12.6 % of the picture
    extend_portrait_body(*state);
    EXPECT_GT(state->subject_mask[50 + 75 * 100], 0.9f);
    EXPECT_GT(state->subject_mask[50 + 95 * 100], 0.2f); // the body shape fades towards the bottom
    EXPECT_GT(state->subject_mask[30 + 80 * 100], 0.5f);
    EXPECT_EQ(state->subject_mask[2 + 10 * 100], 0.0f);
}

TEST(SubjectMask, PortraitBodyLeavesOtherSubjectsAlone) {
    struct Case {
        const char* name;
        std::function<void(Plane&)> shape;
    };
    const int w = 100;
    const Case cases[] = {
        {"forty percent", [](Plane& m) { std::fill(m.begin(), m.begin() + 4000, 1.0f); }},
        {"five percent", [](Plane& m) { std::fill(m.begin() + 2000, m.begin() + 2500, 1.0f); }},
        {"wide at 85 percent",
         [](Plane& m) {
             std::fill(m.begin() + 2000, m.begin() + 3000, 1.0f);
             std::fill(m.begin() + 85 * w, m.begin() + 85 * w + 35, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        auto state = portrait(0);
        c.shape(state->subject_mask);
        const Plane before = state->subject_mask;
        extend_portrait_body(*state);
        EXPECT_EQ(state->subject_mask, before) << c.name;
    }
    // Without a light-over-dark change the shoulder score stays at 0: nothing is added.
    auto plain = paint(100, 100, [](int, int) { return PixelRgb{1, 1, 1}; });
    plain->subject_mask.assign(100 * 100, 0.0f);
    std::fill(plain->subject_mask.begin() + 2000, plain->subject_mask.begin() + 3500, 1.0f);
    const Plane before = plain->subject_mask;
    extend_portrait_body(*plain);
    EXPECT_EQ(plain->subject_mask, before);
}

TEST(SubjectMask, FlatLightBackgroundConnectedToTheTopIsRemoved) {
    // Light flat top, a dark textured band, and a light flat bottom that no seed reaches.
    const int w = 100, h = 100;
    auto state = paint(w, h, [](int x, int y) {
        if (y >= 40 && y < 70) {
            const float v = 0.1f + 0.3f * ((x * 7 + y * 13) % 5) / 5.0f;
            return PixelRgb{v, v, v};
        }
        return PixelRgb{0.9f, 0.9f, 0.95f};
    });
    state->tone.resize(w * h);
    for (int k = 0; k < w * h; ++k)
        state->tone[k] = state->luminance[k] / 255.0f;
    state->subject_mask.assign(w * h, 0.35f);
    remove_flat_background(*state);
    EXPECT_EQ(state->subject_mask[50 + 10 * w], 0.0f);
    EXPECT_FLOAT_EQ(state->subject_mask[50 + 90 * w], 0.35f);
    // A warm flat area (red - blue >= 28) is not background.
    auto warm = paint(w, h, [](int, int) { return PixelRgb{0.95f, 0.8f, 0.6f}; });
    warm->tone.assign(w * h, 0.9f);
    warm->subject_mask.assign(w * h, 0.35f);
    remove_flat_background(*warm);
    EXPECT_FLOAT_EQ(warm->subject_mask[50 + 10 * w], 0.35f);
}

} // namespace
} // namespace vemo::montage
