/*
 * Paints one graphic at a time onto a small transparent canvas and judges the result by chosen
 * pixels, ink bounds or the comparison of two whole images. A test fills in a vemo::Graphic, hands
 * it to paint(), which runs draw_graphic() on a fresh canvas, and probes the returned image. Where
 * the exact glyph pixels would depend on the font, it compares paintings that differ in one
 * setting. Several tests go on changing the same graphic from step to step, so a setting stays in
 * force until a later line resets it, and the order of the steps matters.
 */
#include "montage/graphics/graphic_drawing.h"

#include "paint_probe.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vemo::montage {
namespace {

using testing::alpha_at;
using testing::ink_box;
using testing::ink_in;
using testing::pixel;

// Canvas and painter are new on each call, so two results can be compared with == and calls from
// several threads share nothing but their arguments.
QImage paint(const vemo::Graphic& g, const QRectF& rect, const QImage* picture = nullptr,
             int w = 200, int h = 200) {
    QImage image = testing::transparent_canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw_graphic(p, g, rect, picture, 1.0f);
    return image;
}

vemo::Graphic text_only(const std::string& text, const std::string& font = "DejaVu Sans") {
    vemo::Graphic g;
    g.kind = static_cast<GraphicKind>(5); // neither shape nor picture: only the text
    g.text = text;
    g.font_face = font;
    g.size = 40;
    return g;
}

// With a single colour, stretching the picture cannot change a pixel inside it, so the tests can
// expect the exact colour at points well inside the box.
QImage solid_picture(QColor colour, int w = 40, int h = 40) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The expected alphas are the clamped opacity times 255: 0.5 gives 127.5, rounded to 128, while
// 1.5 counts as 1 and -1 as 0.
TEST(GraphicDrawing, OpacityIsClampedAndSharedByOutlineAndText) {
    const struct {
        double opacity;
        int alpha;
    } cases[] = {{0.5, 128}, {1.5, 255}, {-1, 0}};
    for (const auto& c : cases) {
        vemo::Graphic g;
        // Without a fill, ink inside the box can come from the text alone. The 6 px outline is
        // centred on the box edge and covers x = 17 to 23, so pixel 20 lies wholly in it and the
        // scan from 40 to 159 stays clear of it.
        g.filled = false;
        g.outline_width = 6;
        g.opacity = c.opacity;
        g.text = "H";
        g.font_face = "DejaVu Sans";
        g.size = 120;
        const QImage image = paint(g, QRectF(20, 20, 160, 160));
        EXPECT_EQ(alpha_at(image, 20, 100), c.alpha) << c.opacity; // on the outline
        // The largest alpha is taken because glyph edges are antialiased; only a pixel wholly
        // inside a stem shows the full opacity.
        int text_alpha = 0;
        for (int y = 40; y < 160; ++y)
            for (int x = 40; x < 160; ++x)
                text_alpha = std::max(text_alpha, alpha_at(image, x, y));
        EXPECT_EQ(text_alpha, c.alpha) << c.opacity;
    }
}

// The box is centred on (100, 100), and y grows downwards. A clockwise quarter turn takes the
// offset (-40, 40) of the point (60, 140) to (-40, -40), which is (60, 60). The points for 90 and
// -90 are each other's opposites, so a turn in the wrong direction fails both checks of a row.
TEST(GraphicDrawing, PositiveRotationTurnsClockwise) {
    // A right triangle with its right angle at the bottom left of its box.
    const struct {
        double rotation;
        QPoint filled, empty;
    } cases[] = {
        {0, {60, 140}, {140, 60}}, {90, {60, 60}, {140, 140}}, {-90, {140, 140}, {60, 60}}};
    for (const auto& c : cases) {
        vemo::Graphic g;
        g.shape = 4;
        g.outline_width = 0;
        g.rotation = c.rotation;
        const QImage image = paint(g, QRectF(50, 50, 100, 100));
        EXPECT_EQ(alpha_at(image, c.filled.x(), c.filled.y()), 255) << c.rotation;
        EXPECT_EQ(alpha_at(image, c.empty.x(), c.empty.y()), 0) << c.rotation;
    }
}

TEST(GraphicDrawing, DrawInTracesTheOutlineBeforeFillAndText) {
    vemo::Graphic g;
    g.outline_width = 4;
    g.text = "Hi";
    g.font_face = "DejaVu Sans";
    g.size = 20;
    const QRectF box(50, 75, 100, 50); // open outline 2W + H = 250 px

    g.draw_progress = 0.1; // 25 px of the top edge, no fill, no text
    QImage image = paint(g, box);
    // 25 px from the corner at x = 50 end at x = 75, so pixel 60 is traced and pixel 90 is not yet
    // reached.
    EXPECT_GT(alpha_at(image, 60, 75), 200);
    EXPECT_EQ(alpha_at(image, 90, 75), 0);
    EXPECT_EQ(ink_in(image, QRect(47, 80, 6, 40)), 0); // the left edge is never traced
    EXPECT_EQ(ink_in(image, QRect(56, 81, 88, 38)), 0);

    g.draw_progress = 0.575; // fill and text at half their alpha
    image = paint(g, box);
    // The point is 8 px from the left edge and 7 px from the bottom one, beyond the 2 px that the
    // outline reaches inwards. Text at half alpha over the fill would raise it to about 192, so
    // 128 also shows that no glyph covers it.
    EXPECT_NEAR(alpha_at(image, 58, 118), 128, 1);
    // Taking the text away must change the image, which proves that the text is already being
    // painted at this progress.
    vemo::Graphic no_text = g;
    no_text.text.clear();
    EXPECT_NE(image, paint(no_text, box));

    // A draw-in this close to its end must give the same image as a finished one, down to the last
    // pixel.
    g.draw_progress = 0.999;
    vemo::Graphic complete = g;
    complete.draw_progress = 1;
    EXPECT_EQ(paint(g, box), paint(complete, box));
}

TEST(GraphicDrawing, OutlineDefaultsOfFilledAndUnfilledShapes) {
    vemo::Graphic g;
    g.outline_width = 0;
    g.filled = false; // always outlined, 2 px, in the outline colour
    QImage image = paint(g, QRectF(50, 50, 100, 100));
    EXPECT_EQ(pixel(image, 50, 100), QColor(0x2F528F));
    // A 2 px line centred on x = 50 covers 49 to 51, so the pixels on both sides of the edge carry
    // the outline colour.
    EXPECT_EQ(pixel(image, 49, 100), QColor(0x2F528F));
    EXPECT_EQ(alpha_at(image, 100, 100), 0);

    g.filled = true; // no outline of its own
    image = paint(g, QRectF(50, 50, 100, 100));
    EXPECT_EQ(pixel(image, 50, 100), QColor(0x4472C4));
    // The fill begins exactly at x = 50; ink at 49 would mean that an outline had been drawn after
    // all.
    EXPECT_EQ(alpha_at(image, 49, 100), 0);

    g.outline_width = 6; // its own outline meets at sharp (mitred) corners
    image = paint(g, QRectF(50, 50, 100, 100));
    // Half of the 6 px lies outside the box, so the sharp corner ends at (47, 47). A round or
    // bevelled join would leave this pixel bare.
    EXPECT_EQ(pixel(image, 47, 47), QColor(0x2F528F));
    EXPECT_EQ(alpha_at(image, 46, 46), 0);
}

// Both probes have their centres 7.5 px in from an end of the line and lie about 2 px below its
// middle at y = 100. They are within a head but off the line itself, as the row for shape 13
// shows. Shape 15 has a head at both ends, shape 14 only at the far one. At 0.5 the line is 80 of
// 160 px long, so its far head is still missing.
TEST(GraphicDrawing, ArrowHeadsOfLinesDuringTheDrawIn) {
    const QRectF box(20, 80, 160, 40); // heads 8.8 px long at each end
    const struct {
        int shape;
        double progress;
        bool start_head, end_head;
    } cases[] = {{15, 0.01, false, false}, {15, 0.5, true, false}, {15, 0.95, true, true},
                 {15, 1, true, true},      {14, 1, false, true},   {14, 0.5, false, false},
                 {13, 1, false, false}};
    for (const auto& c : cases) {
        vemo::Graphic g;
        g.shape = c.shape;
        g.draw_progress = c.progress;
        const QImage image = paint(g, box);
        EXPECT_EQ(alpha_at(image, 27, 102) > 100, c.start_head) << c.shape << " " << c.progress;
        EXPECT_EQ(alpha_at(image, 172, 102) > 100, c.end_head) << c.shape << " " << c.progress;
        // At progress 0.01 the line is 1.6 px long and ends at x = 21.6, so pixel 21 is only
        // partly covered; the bound of 100 leaves room for that.
        EXPECT_GT(alpha_at(image, 21, 100), 100) << c.shape << " " << c.progress; // the line
    }
}

TEST(GraphicDrawing, PicturesMaskedWipedAndShadowed) {
    const QImage red = solid_picture(Qt::red);
    const QRectF box(50, 50, 100, 100);
    vemo::Graphic g;
    g.kind = GraphicKind::picture;
    g.outline_width = 0;

    QImage image = paint(g, box, &red); // stretched over the whole box
    EXPECT_EQ(pixel(image, 51, 51), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 148, 148), QColor(Qt::red));

    g.masked = true; // ellipse mask
    image = paint(g, box, &red);
    // The pixel is about 66 px from the centre, outside the ellipse's radius of 50, though well
    // inside the box.
    EXPECT_EQ(alpha_at(image, 53, 53), 0);
    EXPECT_EQ(pixel(image, 100, 100), QColor(Qt::red));

    g.masked = false;
    g.shadow = true;
    image = paint(g, box, &red);
    // This pixel lies beyond the bottom right corner of the picture, so its ink can come only from
    // the shadow: black at 0.45 of full alpha, 0.45 × 255 = 114.75.
    EXPECT_EQ(pixel(image, 152, 152).rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(alpha_at(image, 152, 152), 115, 2);

    g.shadow = false;
    g.draw_progress = 0.5; // uncovered from the left
    image = paint(g, box, &red);
    // Half of the 100 px width is uncovered, up to x = 100; the two probes lie 40 px to either
    // side of that edge.
    EXPECT_EQ(pixel(image, 60, 100), QColor(Qt::red));
    EXPECT_EQ(alpha_at(image, 140, 100), 0);

    // The wipe is finished first, so that the alpha at the centre depends on the opacity alone.
    g.draw_progress = 1;
    g.opacity = 0.5;
    image = paint(g, box, &red);
    EXPECT_NEAR(alpha_at(image, 100, 100), 128, 1);
}

TEST(GraphicDrawing, PictureTextRules) {
    const QImage red = solid_picture(Qt::red);
    const QRectF box(50, 50, 100, 100);
    vemo::Graphic g;
    g.kind = GraphicKind::picture;
    g.text = "Go";
    g.font_face = "DejaVu Sans";

    g.draw_progress = 0.01; // neither picture nor text
    EXPECT_EQ(ink_box(paint(g, box, &red)), QRect());

    g.draw_progress = 1;
    g.masked = true;
    g.mask_shape = 13; // a line has no area: the picture and its outline vanish, the text stays
    QImage image = paint(g, box, &red);
    EXPECT_FALSE(ink_box(image).isEmpty());
    // The text has ink of its own, so an empty canvas cannot be expected here; the scan looks for
    // the picture's strong red instead.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_FALSE(pixel(image, x, y).red() > 200 && pixel(image, x, y).green() < 50);

    g.masked = false; // no picture loaded: only the text
    // The copy differs only in its kind. Equal images therefore show that a missing picture leaves
    // neither a placeholder nor an outline behind.
    vemo::Graphic text_alone = g;
    text_alone.kind = static_cast<GraphicKind>(5);
    EXPECT_EQ(paint(g, box, nullptr), paint(text_alone, box));
}

// An unknown family must paint nothing instead of falling back to some default font. The first
// four names have to resolve to a usable font on the machine that runs the test, either directly
// or through a substitute.
TEST(GraphicDrawing, TextNeedsAnInstalledFamily) {
    const struct {
        const char* family;
        bool drawn;
    } cases[] = {{"Segoe UI", true},
                 {"Arial", true},
                 {"Segoe UI Semibold", true},
                 {"Liberation Serif", true},
                 {"No Such Family Here", false},
                 {"", false}};
    for (const auto& c : cases) {
        const QImage image = paint(text_only("Hello", c.family), QRectF(0, 0, 200, 200));
        EXPECT_EQ(!ink_box(image).isEmpty(), c.drawn) << c.family;
    }
}

// The edge where reading starts, the right one for Hebrew, must stay within 2 px of its place in
// the full text. Centring the typed part anew at each step would move that edge and fail. The
// other edge has to fall short by over a quarter of the width, a loose bound because half of the
// characters need not take up half of the width.
TEST(GraphicDrawing, TypewriterTypesFromTheReadingStart) {
    const struct {
        const char* text;
        bool from_right;
    } cases[] = {{"Hello world", false},
                 {"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true}};
    for (const auto& c : cases) {
        vemo::Graphic g = text_only(c.text);
        g.text_animations = {12};
        const QRectF box(0, 50, 300, 100);
        const QRect full = ink_box(paint(g, box, nullptr, 300, 200)); // state_time -1: all typed
        g.state_time = 0.5; // typing takes 1 s here: half typed
        const QRect half = ink_box(paint(g, box, nullptr, 300, 200));
        ASSERT_FALSE(full.isEmpty()) << c.text;
        ASSERT_FALSE(half.isEmpty()) << c.text;
        const int quarter = full.width() / 4;
        if (c.from_right) {
            EXPECT_NEAR(half.right(), full.right(), 2) << c.text;
            EXPECT_GT(half.left(), full.left() + quarter) << c.text;
        } else {
            EXPECT_NEAR(half.left(), full.left(), 2) << c.text;
            EXPECT_LT(half.right(), full.right() - quarter) << c.text;
        }
    }
}

TEST(GraphicDrawing, FillColourAndRandomTilesRevealWhileTyping) {
    // Letters of equal width put the middle of the typing at the middle of the ink, so the outer
    // quarters lie clearly in the typed and the untyped half.
    vemo::Graphic g = text_only("MMMMMMMM");
    const QRectF box(0, 50, 300, 100);
    const QRect full = ink_box(paint(g, box, nullptr, 300, 200));
    ASSERT_FALSE(full.isEmpty());

    g.text_animations = {15};
    g.state_time = 0.5; // half typed: the first half full, the rest at 0.3 of the alpha
    QImage image = paint(g, box, nullptr, 300, 200);
    // The lambda holds image by reference and so reads whatever was painted last.
    auto max_alpha = [&](int x0, int x1) {
        int m = 0;
        for (int y = full.top(); y <= full.bottom(); ++y)
            for (int x = x0; x <= x1; ++x)
                m = std::max(m, alpha_at(image, x, y));
        return m;
    };
    const int q = full.width() / 4;
    EXPECT_EQ(max_alpha(full.left(), full.left() + q), 255);
    // 0.3 × 255 = 76.5, hence 77.
    EXPECT_NEAR(max_alpha(full.right() - q, full.right()), 77, 1);

    g.text_animations = {14};
    g.state_time = 0.05; // one tile of 24 shown: tile 3, the fourth of eight columns
    image = paint(g, box, nullptr, 300, 200);
    const QRect tile = ink_box(image);
    ASSERT_FALSE(tile.isEmpty());
    // With a full width of 240 px, for example, a column is 30 px wide and the ink must lie
    // between 88 and 122 px from the left. The order of the tiles has to be the same on every run
    // for this to hold.
    const double column = full.width() / 8.0;
    EXPECT_GE(tile.left(), full.left() + 3 * column - 2);
    EXPECT_LE(tile.right(), full.left() + 4 * column + 2);
}

// The box spans y = 20 to 80, and a shift by its height of 60 px moves the text to between 80 and
// 140. That is still on the 200 px canvas, so only a clip to the box can make the first image
// empty.
TEST(GraphicDrawing, SlidingTextStaysInsideTheBox) {
    vemo::Graphic g = text_only("Up");
    g.text_animations = {2};
    g.state_time = 0; // one box height below its place: clipped away
    EXPECT_EQ(ink_box(paint(g, QRectF(20, 20, 160, 60))), QRect());
    g.state_time = 2;
    EXPECT_FALSE(ink_box(paint(g, QRectF(20, 20, 160, 60))).isEmpty());
}

// Combines rotation, shadow, a partial draw-in, text effects and text in both directions, so that
// many drawing paths run at the same time.
TEST(GraphicDrawing, FourThreadsPaintTheMainThreadsBytes) {
    vemo::Graphic g;
    g.shape = 33;
    g.shadow = true;
    g.rotation = 17;
    g.draw_progress = 0.7;
    g.text = "Star \u05E9\u05DC\u05D5\u05DD";
    g.font_face = "Segoe UI";
    g.text_effects = {2, 4, 8};
    g.text_animations = {6, 15};
    g.state_time = 0.3;
    const QRectF box(20, 30, 260, 180);
    const QImage expected = paint(g, box, nullptr, 300, 240);
    // Each thread writes only to its own element, which needs no lock. The vector has its full
    // size before the threads start, and its elements must remain separate objects: a
    // std::vector<bool> packs several into one byte, and the writes would race.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round)
                mismatches[i] += paint(g, box, nullptr, 300, 240) == expected ? 0 : 1;
        });
    // The counts may be read only after all joins, which also keep the captured locals alive for
    // as long as a thread uses them.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace vemo::montage
