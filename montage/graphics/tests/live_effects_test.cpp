/*
 * Tests the compositor apart from the real painters, then the helpers that painters build on. A
 * Recorder fills a LiveEffectPainters table with callbacks that note their id and context; run()
 * sends a choice through draw_live_effects() with that table and returns the notes, so order,
 * selection and derived values can be checked without looking at pixels. Clip and glow tests do
 * paint and read the canvas. The random numbers are compared with fixed values, because colours
 * chosen from them have to be the same for every rendering of a frame.
 */
#include "montage/graphics/live_effects.h"

#include "paint_probe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vemo::montage {
namespace {

using testing::alpha_at;

// The context is a copy that outlives the painting. Its graphics pointer refers to the painter
// inside run() and must not be used once run() has returned; the plain values stay valid.
struct Call {
    int id;
    LiveEffectContext ctx;
};

// Painters that only record what the compositor hands them, in the program's order.
struct Recorder {
    std::vector<Call> calls;
    LiveEffectPainters painters;

    // The callbacks hold this, so a Recorder must stay where it was built: a copy's callbacks
    // would still write into the first object's list.
    Recorder() {
        for (int id : live_effect_drawing_order())
            painters.table.push_back({id, [this, id](const LiveEffectContext& c) {
                                          calls.push_back({id, c});
                                      }});
        // Old film has a slot of its own outside the table, which is how it can come last whatever
        // the table's order.
        painters.old_film = [this](const LiveEffectContext& c) {
            calls.push_back({kLiveEffectOldFilm, c});
        };
    }
};

vemo::LiveEffectsChoice choice_of(std::vector<int> ids, int strength = 1, int speed = 1) {
    vemo::LiveEffectsChoice c;
    c.ids = std::move(ids);
    c.strength = strength;
    c.speed = speed;
    return c;
}

// The default rectangle is 108 high, which makes the scale a round 0.1.
std::vector<Call> run(const vemo::LiveEffectsChoice& choice, double t = 1, double duration = 4,
                      QRectF rect = QRectF(0, 0, 192, 108)) {
    Recorder r;
    QImage image = testing::transparent_canvas(200, 120);
    QPainter p(&image);
    draw_live_effects(p, rect, choice, t, duration, r.painters);
    return r.calls;
}

std::vector<int> ids_of(const std::vector<Call>& calls) {
    std::vector<int> out;
    for (const Call& c : calls)
        out.push_back(c.id);
    return out;
}

// The chosen order and repeats have no influence: {24, 5, 5, 1} paints 1, 5, 24. Ids without an
// overlay are passed over silently, whether they are camera motions or unknown. The last row shows
// that the table is not in numeric order, since 11 comes before 3.
TEST(LiveEffects, PaintersRunOnceInTableOrderWithOldFilmLast) {
    const struct {
        std::vector<int> chosen;
        std::vector<int> painted;
    } cases[] = {
        {{24, 5, 5, 1}, {1, 5, 24}}, {{25, 24, 1}, {1, 24, 25}},
        {{0, 27, 28, 29, 30}, {}}, // camera motions only
        {{-1, 31, 99}, {}},          {{26, 3, 11}, {11, 3, 26}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids_of(run(choice_of(c.chosen))), c.painted) << c.chosen.size();
}

TEST(LiveEffects, TheDrawingOrderHoldsEveryOverlayEffectButOldFilm) {
    std::vector<int> order(live_effect_drawing_order().begin(), live_effect_drawing_order().end());
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 24);
    // The ends are checked before sorting destroys the order. After it, the comparison covers the
    // set of ids, 25 overlays and parallax, and would also reveal a duplicate.
    std::sort(order.begin(), order.end());
    std::vector<int> expected;
    for (int id = 1; id <= 26; ++id)
        if (id != kLiveEffectOldFilm)
            expected.push_back(id);
    expected.push_back(kLiveEffectParallax); // drawn only by slides, which call it directly
    EXPECT_EQ(order, expected);
}

// Levels 0, 1 and 2 mean intensities of 0.6, 1 and 1.5 and time factors of 0.55, 1 and 1.8, so 2 s
// become 1.1, 2 or 3.6. Levels outside the range take the nearest one, as 7 and -1 show. Progress
// uses the unscaled time: 2 / 4 = 0.5 at any speed. A negative time counts as 0, and a duration of
// 0 is treated as 0.01, so 0.005 gives 0.5.
TEST(LiveEffects, ContextFromStrengthSpeedAndTime) {
    const struct {
        int strength, speed;
        double t, duration;
        float intensity, time, progress;
    } cases[] = {
        {1, 1, 2, 4, 1.0f, 2.0f, 0.5f},       {0, 0, 2, 4, 0.6f, 1.1f, 0.5f},
        {2, 2, 2, 4, 1.5f, 3.6f, 0.5f},       {7, -1, 2, 4, 1.5f, 1.1f, 0.5f},
        {1, 1, -3, 4, 1.0f, 0.0f, 0.0f},      {1, 1, 0.01, 0, 1.0f, 0.01f, 1.0f},
        {1, 1, 0.005, 0, 1.0f, 0.005f, 0.5f},
    };
    for (const auto& c : cases) {
        const std::vector<Call> calls =
            run(choice_of({5, 25}, c.strength, c.speed), c.t, c.duration);
        // Guards the two indexes below; the snow comes first and Old film second.
        ASSERT_EQ(calls.size(), 2u);
        const LiveEffectContext& ctx = calls[0].ctx;
        EXPECT_FLOAT_EQ(ctx.intensity, c.intensity) << c.strength;
        EXPECT_NEAR(ctx.time, c.time, 1e-6) << c.speed << " " << c.t;
        EXPECT_NEAR(ctx.progress, c.progress, 1e-6) << c.t << " " << c.duration;
        EXPECT_NEAR(calls[1].ctx.time, std::max(c.t, 0.0), 1e-6); // Old film keeps real time
    }
    const LiveEffectContext ctx = run(choice_of({5}))[0].ctx;
    EXPECT_FLOAT_EQ(ctx.scale, 0.1f);
    EXPECT_FLOAT_EQ(ctx.width, 192);
    EXPECT_EQ(ctx.colour, 0xFFFFFFu);
    EXPECT_FALSE(ctx.custom);
    vemo::LiveEffectsChoice custom = choice_of({5});
    custom.custom_color = true;
    custom.color = 0x123456;
    // The chosen colour reaches the painters only together with the custom flag; without it the
    // context holds white, as checked above.
    EXPECT_EQ(run(custom)[0].ctx.colour, 0x123456u);
}

// Either side below 2 px is enough to skip the drawing, and exactly 2 is still drawn.
TEST(LiveEffects, DegenerateRectanglesDrawNothing) {
    EXPECT_TRUE(run(choice_of({5}), 1, 4, QRectF(0, 0, 1.5, 100)).empty());
    EXPECT_TRUE(run(choice_of({5}), 1, 4, QRectF(0, 0, 100, 1)).empty());
    EXPECT_EQ(run(choice_of({5}), 1, 4, QRectF(0, 0, 2, 2)).size(), 1u);
}

TEST(LiveEffects, TheClipIsTheEffectRectangleAndTheStateComesBack) {
    LiveEffectPainters painters;
    // Fills far more than the effect's rectangle, so that only the clip can limit the ink.
    painters.table.push_back({5, [](const LiveEffectContext& c) {
                                  c.graphics->fillRect(QRectF(0, 0, 1000, 1000), Qt::white);
                              }});
    QImage image = testing::transparent_canvas(100, 100);
    QPainter p(&image);
    // This clip and the effect's rectangle do not overlap. Were they intersected, nothing could be
    // painted and the pixel at (50, 50) would stay empty.
    p.setClipRect(QRect(0, 0, 10, 10)); // replaced, not intersected
    const QTransform before = p.transform();
    draw_live_effects(p, QRectF(40, 40, 20, 20), choice_of({5}), 0, 1, painters);
    EXPECT_EQ(p.clipBoundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(p.transform(), before);
    // Painting on the image is finished before its pixels are read.
    p.end();
    EXPECT_EQ(alpha_at(image, 50, 50), 255);
    EXPECT_EQ(alpha_at(image, 5, 5), 0);
    EXPECT_EQ(alpha_at(image, 61, 61), 0);
}

// Calling an empty std::function throws, so a missing painter should show up here and not in the
// middle of a rendering.
TEST(LiveEffects, TheProgramsTableHasAPainterForEveryEffect) {
    const LiveEffectPainters& painters = live_effect_painters();
    EXPECT_EQ(painters.table.size(), live_effect_drawing_order().size());
    for (const LiveEffectPainter& p : painters.table)
        EXPECT_TRUE(static_cast<bool>(p.paint)) << p.id;
    EXPECT_TRUE(static_cast<bool>(painters.old_film));
}

TEST(LiveEffects, OverlayAndCameraIds) {
    // The loop runs past both ends of the known ids to catch a range that is off by one.
    for (int id = -2; id <= 32; ++id)
        EXPECT_EQ(is_overlay_live_effect(id), id >= 1 && id <= 26) << id;
    EXPECT_TRUE(has_camera_motion(choice_of({3, 0})));
    EXPECT_TRUE(has_camera_motion(choice_of({30})));
    EXPECT_FALSE(has_camera_motion(choice_of({1, 26, 31, -1})));
    EXPECT_FALSE(has_camera_motion(choice_of({})));
}

// The value is a 24-bit number divided by 2^24, for example 5696279 / 16777216, about 0.3395. A
// float holds 24 bits exactly, so == is right here, and the largest value stays below 1. A changed
// hash would also change the colours that pick_effect_colour() chooses.
TEST(EffectRandom, ValuesArePinned) {
    const struct {
        std::uint32_t n, salt;
        std::uint32_t bits; // the low 24 bits of the hash
    } cases[] = {{0, 1, 5696279},      {0, 2, 15345111}, {1, 1, 3313394},
                 {12345, 3, 10249530}, {7, 0, 15333366}, {0xFFFFFFFFu, 0xFFFFFFFFu, 14518245}};
    for (const auto& c : cases) {
        EXPECT_EQ(effect_random(c.n, c.salt), static_cast<float>(c.bits) / 16777216.0f)
            << c.n << " " << c.salt;
        EXPECT_EQ(effect_random(c.n, c.salt), effect_random(c.n, c.salt));
    }
    for (std::uint32_t n = 0; n < 2000; n += 7) {
        // The product wraps around at 2^32, which is well defined for unsigned numbers and
        // scatters n over the whole range.
        const float v = effect_random(n * 2654435761u, n);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(EffectColours, PaletteCustomColourAndBlends) {
    // Channels are rounded to the nearest value: 127.5 becomes 128, or 0x80. Two lines below,
    // 191.25 becomes 0xBF and 63.75 becomes 0x40.
    EXPECT_EQ(lerp_rgb(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    EXPECT_EQ(lerp_rgb(0x102030, 0x102030, 0.7f), 0x102030u);
    EXPECT_EQ(lerp_rgb(0xFF0000, 0x00FF00, 0.25f), 0xBF4000u);
    EXPECT_EQ(lerp_rgb(0xFFFFFFFF, 0x00000000, 0.0f), 0xFFFFFFu); // no alpha byte

    LiveEffectContext plain;
    const std::vector<std::uint32_t> palette = {0xFF5A5F, 0xFFC145, 0x3DDC97,
                                                0x4CC9F0, 0x9B5DE5, 0xF15BB5};
    std::vector<int> seen(6, 0);
    for (std::uint32_t n = 0; n < 600; ++n) {
        const auto it = std::find(palette.begin(), palette.end(), pick_effect_colour(plain, n, 3));
        // Has to stop the test on failure, because the next line uses the position as an index.
        ASSERT_NE(it, palette.end());
        ++seen[it - palette.begin()];
    }
    // 600 picks over six colours average 100 each. The picks are the same on every run, so the
    // bound of 50 cannot fail by chance.
    for (int count : seen)
        EXPECT_GT(count, 50);

    LiveEffectContext custom;
    custom.custom = true;
    custom.colour = 0x2040C0;
    const std::vector<std::uint32_t> allowed = {0x2040C0, lerp_rgb(0x2040C0, 0xFFFFFF, 0.45f),
                                                lerp_rgb(0x2040C0, 0x000000, 0.25f)};
    for (std::uint32_t n = 0; n < 100; ++n) {
        const std::uint32_t c = pick_effect_colour(custom, n, 1);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), c), allowed.end());
        const float u = effect_random(n, 8);
        // Of the custom shades, the plain colour takes the lowest 0.4 of the range, the lighter
        // one the next 0.3 and the darker one the rest: 0.5 gives the lighter. The number behind
        // the choice is drawn with salt 8 when the caller passes 1.
        EXPECT_EQ(c, u < 0.4f ? allowed[0] : u < 0.7f ? allowed[1] : allowed[2]);
    }
}

TEST(RadialGlow, BrightCentreFaintOuterHalfClearRim) {
    QImage image = testing::transparent_canvas(200, 200);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        fill_radial_glow(p, 100, 100, 80, 0xFF8000, 200);
        fill_radial_glow(p, 10, 10, 0.4f, 0xFFFFFF, 255);  // too small
        fill_radial_glow(p, 190, 190, 50, 0xFFFFFF, 0.5f); // too faint
    }
    EXPECT_NEAR(alpha_at(image, 100, 100), 200, 3);
    // 36 is 45 % of the radius of 80, and 50 is a quarter of the centre's 200.
    EXPECT_NEAR(alpha_at(image, 100 + 36, 100), 50, 4); // a quarter at 45 % of the radius
    EXPECT_LT(alpha_at(image, 100 + 60, 100), 30);
    EXPECT_LE(alpha_at(image, 100 + 79, 100), 3);
    EXPECT_EQ(alpha_at(image, 10, 10), 0);
    EXPECT_EQ(alpha_at(image, 190, 190), 0);
    // The red stays at 255 although the alpha is about 200: a glow fades by its alpha, not by
    // darkening its colour.
    EXPECT_EQ(testing::pixel(image, 100, 100).red(), 255);
}

} // namespace
} // namespace vemo::montage
