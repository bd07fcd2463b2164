/*
 * Checks what the effect painters put on the canvas through properties such as repeatability,
 * bounds, movement and mean colour. There are two ways in: paint_compositor() goes through
 * draw_live_effects(), which picks the painters, sets the clip and derives the context, while
 * paint_one() fills the context by hand and calls a single painter. The first suits questions
 * about the finished frame, the second questions about one painter under exact conditions.
 * Painting depends on the time passed in, so a test picks its frame by choosing that time.
 */
#include "montage/graphics/live_effect_painters.h"

#include "paint_probe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace vemo::montage {
namespace {

using testing::ink_box;
using testing::ink_in;
using testing::pixel;

// Strength and speed are levels from 0 to 2, and 1 leaves both the intensity and the time
// unscaled.
vemo::LiveEffectsChoice choice_of(std::vector<int> ids, int strength = 1, int speed = 1) {
    vemo::LiveEffectsChoice c;
    c.ids = std::move(ids);
    c.strength = strength;
    c.speed = speed;
    return c;
}

QImage paint_compositor(const vemo::LiveEffectsChoice& choice, double t, QRectF rect,
                        QSize size = QSize(200, 120)) {
    QImage image = testing::transparent_canvas(size.width(), size.height());
    QPainter p(&image);
    draw_live_effects(p, rect, choice, t, 10);
    return image;
}

// One painter called directly, outside any compositor clip.
QImage paint_one(int id, float time, std::uint32_t colour = 0xFFFFFF, bool custom = false,
                 float intensity = 1, QRectF rect = QRectF(0, 0, 192, 108)) {
    // The 8 px beyond the right and bottom edges keep the canvas larger than the effect's
    // rectangle.
    QImage image = testing::transparent_canvas(static_cast<int>(rect.right()) + 8,
                                               static_cast<int>(rect.bottom()) + 8);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    LiveEffectContext ctx;
    ctx.graphics = &p;
    ctx.x = static_cast<float>(rect.x());
    ctx.y = static_cast<float>(rect.y());
    ctx.width = static_cast<float>(rect.width());
    ctx.height = static_cast<float>(rect.height());
    // The same scale as the compositor's: a height of 108 gives 0.1.
    ctx.scale = ctx.height / 1080;
    ctx.time = time;
    ctx.intensity = intensity;
    ctx.colour = colour;
    ctx.custom = custom;
    // No save and restore surrounds the call, so a transform that the painter fails to undo is
    // still there to be seen.
    const QTransform before = p.transform();
    live_effect_paint_for(id)(ctx);
    EXPECT_EQ(p.transform(), before) << "effect " << id << " leaves its transform behind";
    return image;
}

// The ids 0 and 27 to 29 are missing because they are camera motions without a painter; 30 is a
// camera motion that has one.
const std::vector<int> kAllEffects = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30};

TEST(LiveEffectPainters, EveryEffectPaintsTheSameFrameTwiceAndStaysInItsRectangle) {
    // The rectangle ends 10 px short of the canvas on the right and at the bottom and starts 30
    // and 20 px in, so spilled ink would show on any side.
    const QRectF rect(30, 20, 160, 90);
    for (int id : kAllEffects) {
        if (id == kLiveEffectParallax)
            continue; // a camera motion: the clip compositor leaves it out
        const QImage a = paint_compositor(choice_of({id}), 3.3, rect);
        // A painter that carried state from one call to the next, such as a running random
        // generator, would make this second frame differ.
        const QImage b = paint_compositor(choice_of({id}), 3.3, rect);
        EXPECT_EQ(a, b) << "effect " << id;
        const QRect box = ink_box(a, 0);
        EXPECT_FALSE(box.isEmpty()) << "effect " << id << " painted nothing";
        EXPECT_TRUE(rect.toRect().contains(box)) << "effect " << id;
        EXPECT_NE(a, paint_compositor(choice_of({id}), 4.1, rect))
            << "effect " << id << " does not move";
    }
}

TEST(LiveEffectPainters, EveryPainterDrawsOnATwoPixelHighStrip) {
    for (int id : kAllEffects) {
        if (id == 2 || id == kLiveEffectParallax)
            continue; // glows only, and a glow under half a pixel is left out
        // The scale is 2 / 1080, about 0.0019, so a detail 100 units wide shrinks to 0.19 px.
        // Painters have to keep something visible even then.
        const QImage image = paint_one(id, 2.0f, 0xFFFFFF, false, 1, QRectF(0, 40, 192, 2));
        EXPECT_GT(ink_in(image, image.rect(), 0), 0) << "effect " << id;
    }
}

// 0.6 and 1.5 are the intensities of the weakest and the strongest level. The first five rows grow
// in proportion and lose their fraction: 33 / 0.6 = 55, and 55 × 1.5 = 82.5 gives 82. Effects 13
// and 17 do not follow that proportion.
TEST(LiveEffectPainters, ItemCountsFollowTheIntensity) {
    const struct {
        int id;
        int light, strong;
    } cases[] = {{2, 33, 82},  {5, 90, 225}, {6, 102, 255}, {12, 60, 150},
                 {8, 72, 180}, {13, 3, 5},   {17, 30, 61}};
    for (const auto& c : cases) {
        EXPECT_EQ(live_effect_item_count(c.id, 0.6f), c.light) << c.id;
        EXPECT_EQ(live_effect_item_count(c.id, 1.5f), c.strong) << c.id;
    }
}

TEST(LiveEffectPainters, AtTimeZeroOneOfFourRocketsRisesAndThreeBurst) {
    LiveEffectContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.intensity = 1;
    const std::vector<FireworkRocket> rockets = firework_rockets(ctx);
    // Must stop the test on failure, because the loop below indexes the four phases by rocket.
    ASSERT_EQ(rockets.size(), 4u);
    const float phases[] = {0, 0.7f, 1.4f, 2.1f};
    int rising = 0;
    for (size_t r = 0; r < rockets.size(); ++r) {
        EXPECT_NEAR(rockets[r].phase, phases[r], 1e-4) << r;
        rising += rockets[r].rising() ? 1 : 0;
    }
    // Checks the number of rising rockets only, not which one it is.
    EXPECT_EQ(rising, 1);
}

// The mean straight colour of the painted pixels.
QColor mean_ink(const QImage& image) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40) {
                const QColor c = pixel(image, x, y);
                r += c.red(), g += c.green(), b += c.blue(), ++n;
            }
    // Avoids a division by zero. The default QColor is invalid, which the caller can test, and its
    // channels read as 0.
    if (n == 0)
        return QColor();
    return QColor(int(r / n), int(g / n), int(b / n));
}

TEST(LiveEffectPainters, FixedColoursHoldWithoutACustomColour) {
    const struct {
        int id;
        std::uint32_t expected;
    } cases[] = {{5, 0xFFFFFF}, {8, 0xFFFFFF}, {6, 0xD6E6FF}, {10, 0xF2F4F7}, {24, 0x000000}};
    for (const auto& c : cases) {
        // A theme colour without the custom flag does not tint these.
        const QColor ink = mean_ink(paint_one(c.id, 2.5f, 0xFF0000, false));
        ASSERT_TRUE(ink.isValid()) << c.id;
        // Compared by hue: the drops' colour mixes with rain's darkening veil.
        const QColor want = QColor::fromRgb(c.expected);
        // Brings the ink to the brightness of the wanted colour before the channels are compared:
        // a grey of 204 against white gets a gain of 255 / 204 = 1.25. For black the formula would
        // give 0 and let any ink pass, so the gain stays 1 there.
        const double gain =
            want.value() == 0 ? 1.0 : double(want.value()) / std::max(1, ink.value());
        EXPECT_NEAR(ink.red() * gain, want.red(), 30) << c.id;
        EXPECT_NEAR(ink.green() * gain, want.green(), 30) << c.id;
        EXPECT_NEAR(ink.blue() * gain, want.blue(), 30) << c.id;
    }
    // With the flag set, the same red that was ignored above must now colour the snow.
    const QColor custom_snow = mean_ink(paint_one(5, 2.5f, 0xFF0000, true));
    EXPECT_GT(custom_snow.red(), 200);
    EXPECT_LT(custom_snow.green(), 40);
}

// The grain changes with the whole number of 1/24 s steps: 12.48 × 24 = 299.52 and 12.49 × 24 =
// 299.76 both fall in step 299, while 12.51 × 24 = 300.24 starts step 300. Scaling the time by the
// speed would separate the first two images.
TEST(LiveEffectPainters, OldFilmGrainFollowsRealTimeWhateverTheSpeed) {
    const QRectF rect(0, 0, 160, 90);
    const QImage slow = paint_compositor(choice_of({25}, 1, 0), 12.49, rect);
    EXPECT_EQ(slow, paint_compositor(choice_of({25}, 1, 2), 12.49, rect));
    EXPECT_EQ(slow, paint_compositor(choice_of({25}, 1, 1), 12.48, rect)); // same 1/24 s
    EXPECT_NE(slow, paint_compositor(choice_of({25}, 1, 0), 12.51, rect));
}

} // namespace
} // namespace vemo::montage
