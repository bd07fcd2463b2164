/*
 * Text is painted with draw_text_path on a transparent 300 x 300 canvas, and single pixels are
 * read back to see which effect ids take part and which one wins. The probe positions are measured
 * from a plain rendering of the same letter, so they do not rest on fixed glyph sizes. The last
 * two tests call text_outline_path directly and compare the boxes it reports with the layout
 * rectangle.
 */
#include "montage/graphics/text_path.h"

#include "paint_probe.h"

#include <gtest/gtest.h>

namespace vemo::montage {
namespace {

using testing::alpha_at;
using testing::pixel;

constexpr QRgb kRed = 0xFFFF0000;

// The text is centred both ways in the canvas, so row 150 crosses the middle of a single line,
// where the other helpers and tests take their probes.
QImage paint_text(const QString& text, const std::vector<int>& effects, QRgb colour = kRed,
                  float scale = 1.0f, const QString& family = "DejaVu Sans", float em = 200) {
    QImage image = testing::transparent_canvas(300, 300);
    QPainter p(&image);
    const TextFormat format = centred_text_format();
    draw_text_path(p, text, family, 0, em, QRectF(0, 0, 300, 300), &format, colour, effects, scale);
    return image;
}

// The last pixel of the stem of a big "I" on the middle row.
int stem_right_edge() {
    // A pixel counts as stem when it is more than half covered. The result stays -1 when nothing
    // was painted.
    const QImage plain = paint_text("I", {});
    int edge = -1;
    for (int x = 0; x < plain.width(); ++x)
        if (alpha_at(plain, x, 150) > 127)
            edge = x;
    return edge;
}

// These colour tests leave a margin for antialiased edges instead of asking for exact values.
bool dark(const QColor& c) {
    return c.alpha() > 200 && c.red() < 60 && c.green() < 60;
}
bool red(const QColor& c) {
    return c.alpha() > 200 && c.red() > 200 && c.green() < 80;
}
bool light(const QColor& c) {
    return c.alpha() > 150 && c.green() > 150 && c.blue() > 150;
}
// Exactly zero, so that even a faint antialiased trace fails.
bool clear(const QColor& c) {
    return c.alpha() == 0;
}

TEST(TextPath, EdgeStrokesTakeTheirPrecedence) {
    const int edge = stem_right_edge();
    // The right edge of a centred stem lies beyond x = 150. A result of -1 stops the test here,
    // before the probes use it.
    ASSERT_GT(edge, 150);
    const struct {
        std::vector<int> effects;
        // Pixels to the right of the stem's last pixel. Half of a stroke lies outside the glyph,
        // so 8 px reach 4 pixels out and cover offset 3, while 4 px reach only 2 and leave offset
        // 3 clear.
        int offset;
        bool (*expect)(const QColor&);
    } cases[] = {
        {{}, 2, clear},       {{2}, 1, dark}, // outline: 4 px, half of it outside
        {{2}, 3, clear},      {{5}, 1, dark}, // outline + shadow uses the same edge
        {{7}, 3, dark},                       // thick: 8 px
        {{6}, 1, red},                        // neon: the edge in the text colour
        {{6, 2, 7}, 1, red},                  // neon wins over any other edge
        {{7, 4, 2}, 3, dark},                 // thick wins over glow and outline
        {{4, 2}, 2, dark},                    // glow with outline: 6 px black
        {{4}, 2, light},                      // glow alone: white
    };
    for (const auto& c : cases) {
        const QImage image = paint_text("I", c.effects);
        const QColor probe = pixel(image, edge + c.offset, 150);
        EXPECT_TRUE(c.expect(probe))
            << "effects " << c.effects.size() << " first " << (c.effects.empty() ? 0 : c.effects[0])
            << " offset " << c.offset << " got " << probe.name(QColor::HexArgb).toStdString();
    }
    // Neon's core is white, whatever the text colour.
    EXPECT_EQ(pixel(paint_text("I", {6}), edge - 8, 150), QColor(Qt::white));
}

TEST(TextPath, BoxesBehindTheText) {
    const QImage plain = paint_text("I", {});
    const QRect ink = testing::ink_box(plain);
    // Ten pixels left of the ink: outside the letter but still inside the box's padding, so only
    // the box colours this pixel.
    const QPoint in_padding(ink.left() - 10, ink.center().y());
    const struct {
        std::vector<int> effects;
        // The alphas are 0.55 * 255 = 140 and 0.35 * 255 = 89. Two boxes on top of one another
        // would give 1 - 0.45 * 0.65 = 0.71, about 180, so 140 in the last row shows that there is
        // one.
        QColor expected;
    } cases[] = {
        {{3}, QColor(0, 0, 0, 140)},      // black at 0.55
        {{9}, QColor(255, 0, 0, 89)},     // the text colour at 0.35
        {{3, 9}, QColor(255, 0, 0, 140)}, // one box in the text colour at 0.55, not two
    };
    for (const auto& c : cases) {
        const QColor got = pixel(paint_text("I", c.effects), in_padding.x(), in_padding.y());
        EXPECT_EQ(got.alpha(), c.expected.alpha()) << c.effects.size();
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.effects.size();
    }
}

TEST(TextPath, LayersFollowTheColoursAlpha) {
    // Two pixels beyond the stem there is only shadow, and 0.65 * 128 = 83.
    const int edge = stem_right_edge();
    // Shadow at 0.65 J with J = 128 / 255.
    EXPECT_NEAR(alpha_at(paint_text("I", {1}, 0x80FF0000), edge + 2, 150), 83, 1);
    const QImage nothing = testing::transparent_canvas(300, 300);
    // A fully transparent colour switches off the black and white layers too, not just those in
    // the text colour.
    EXPECT_EQ(paint_text("I", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x00FF0000), nothing);
}

TEST(TextPath, IgnoredIdsAndTheSmallestScale) {
    EXPECT_EQ(paint_text("Ab", {0, 10, 42, -3}), paint_text("Ab", {}));
    // Scales under 0.2 are drawn as 0.2, so 0.05 gives the same image. The comparison with 0.5
    // shows that the scale does matter for these effects.
    const std::vector<int> all = {1, 2, 4, 8};
    EXPECT_EQ(paint_text("Ab", all, kRed, 0.05f), paint_text("Ab", all, kRed, 0.2f));
    EXPECT_NE(paint_text("Ab", all, kRed, 0.5f), paint_text("Ab", all, kRed, 0.2f));
}

TEST(TextPath, NothingWithoutTextOrFamily) {
    const QImage nothing = testing::transparent_canvas(300, 300);
    // Id 3 paints a box behind text, but without text there is nothing to put it behind.
    EXPECT_EQ(paint_text("", {1, 3}), nothing);
    EXPECT_EQ(paint_text("Ab", {1, 3}, kRed, 1, "No Such Family Here"), nothing);
    EXPECT_NE(paint_text("Ab", {}, kRed, 1, "Tahoma", 60), nothing);
}

TEST(TextLayout, WrapsAndCentresBothWays) {
    const QFont font = text_font("DejaVu Sans", 0, 30);
    // The rectangle starts away from the origin, so a result that forgets to add its position
    // fails the checks on centre and corner.
    const QRectF layout(10, 20, 150, 400);
    const TextFormat centred = centred_text_format();
    QRectF one_line, wrapped, broken, top_left;
    text_outline_path("one", font, layout, &centred, &one_line);
    const QPainterPath path =
        text_outline_path("one two three four", font, layout, &centred, &wrapped);
    text_outline_path("one\ntwo", font, layout, &centred, &broken);
    text_outline_path("one", font, layout, nullptr, &top_left);

    // At least three lines are expected from the wrapped text. The factor 2.5 leaves room for
    // rounding.
    EXPECT_GT(wrapped.height(), 2.5 * one_line.height());
    EXPECT_LE(wrapped.width(), layout.width());
    EXPECT_NEAR(wrapped.center().x(), layout.center().x(), 1.0);
    EXPECT_NEAR(wrapped.center().y(), layout.center().y(), 1.0);
    // The outlines may stick out of the line boxes by up to a pixel.
    EXPECT_TRUE(wrapped.contains(path.boundingRect().adjusted(1, 1, -1, -1)));
    EXPECT_NEAR(broken.height(), 2 * one_line.height(), 1.0);
    EXPECT_NEAR(top_left.left(), layout.left(), 0.5);
    EXPECT_NEAR(top_left.top(), layout.top(), 0.5);
}

TEST(TextLayout, TheLastLineThatFitsEndsWithAnEllipsis) {
    const QFont font = text_font("DejaVu Sans", 0, 20);
    const QString text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    const QRectF layout(0, 0, 120, 55); // room for two lines of about 23 px
    TextFormat format = centred_text_format();
    QRectF trimmed, overflowing;
    const QPainterPath cut = text_outline_path(text, font, layout, &format, &trimmed);
    // Without trimming the same text keeps its surplus lines and grows past the 55 px of the
    // rectangle.
    format.ellipsis = false;
    text_outline_path(text, font, layout, &format, &overflowing);
    EXPECT_LE(trimmed.height(), layout.height());
    EXPECT_GT(overflowing.height(), layout.height());
    QRectF with_dots;
    // The reference has an explicit break, giving two lines whatever the word widths are.
    text_outline_path("alpha beta\ngamma\u2026", font, layout, &format, &with_dots);
    EXPECT_FALSE(cut.isEmpty());
    // Two lines of the same height as the hand-trimmed text.
    EXPECT_NEAR(trimmed.height(), with_dots.height(), 0.5);
}

} // namespace
} // namespace vemo::montage
