/*
 * Checks the operations that change RGBA frames in memory: colour grades, and the turning, fitting
 * and tilting of a picture. Most cases compare small synthetic frames with values worked out by
 * hand. One test runs the same input through the export's filter chain and through
 * apply_colour_grade and limits the difference, which ties the two forms of a look together. Both
 * functions under test change the frame they are given, so tests keep a copy wherever they need
 * the input again.
 */
#include "montage/render/colour_grade.h"
#include "montage/render/frame_transform.h"
#include "montage/render/look_filters.h"
#include "montage/render/tests/graph_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace vemo::montage {
namespace {

RgbaFrame flat_frame(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t a = 255) {
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    for (int i = 0; i < width * height; ++i)
        frame.pixels.insert(frame.pixels.end(), {r, g, b, a});
    return frame;
}

// A picture with every byte value in each channel, colour edges and a translucent alpha.
RgbaFrame pattern_frame(int width, int height) {
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    // Red rises from left to right and green from top to bottom, both from 0 to 255; at width 48,
    // column 1 has red 5. Width and height must be at least 2, as the divisors are one less.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.insert(frame.pixels.end(),
                                {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                 static_cast<std::uint8_t>(y * 255 / (height - 1)),
                                 static_cast<std::uint8_t>((x * 37 + y * 91) % 256),
                                 static_cast<std::uint8_t>(x % 2 ? 255 : 200)});
    return frame;
}

// Takes the row before the column, the reverse of the usual x, y. There is no range check.
const std::uint8_t* at(const RgbaFrame& frame, int y, int x) {
    return &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4];
}

// Starts from the default Grade and lets the caller change fields, so a case table can hold a
// grade in one expression.
Grade with(const std::function<void(Grade&)>& set) {
    Grade grade;
    set(grade);
    return grade;
}

TEST(ApplyColourGrade, NeutralGradeAndEmptyFramesStayAsTheyAre) {
    RgbaFrame frame = pattern_frame(8, 4);
    const RgbaFrame before = frame;
    apply_colour_grade(frame, Grade{}, 1, 0);
    EXPECT_EQ(frame, before);
    RgbaFrame empty;
    apply_colour_grade(empty, with([](Grade& g) { g.invert = true; }), 1, 0);
    EXPECT_TRUE(empty.pixels.empty());
    RgbaFrame short_frame = flat_frame(4, 4, 1, 2, 3);
    // 20 bytes are 5 pixels where a 4 x 4 frame needs 64 bytes. A buffer too short for its stated
    // size must be left alone: an invert would turn the first 1 into 254.
    short_frame.pixels.resize(20);
    apply_colour_grade(short_frame, with([](Grade& g) { g.invert = true; }), 1, 0);
    EXPECT_EQ(short_frame.pixels[0], 1);
}

TEST(ApplyColourGrade, PerPixelSteps) {
    // Some of the values worked out: contrast (200 - 128) * 1.5 + 128 = 236; grey of pure green
    // 0.4 * 255 = 102; solarize doubles 64 to 128 and turns 200 into (255 - 200) * 2 = 110;
    // posterize goes to the nearest multiple of 51, so 25 gives 0, 26 gives 51 and 200 gives 204.
    const struct {
        const char* name;
        Grade grade;
        std::uint8_t in[3];
        std::uint8_t out[3];
    } cases[] = {
        {"contrast", with([](Grade& g) { g.contrast = 1.5; }), {200, 200, 200}, {236, 236, 236}},
        {"brightness", with([](Grade& g) { g.brightness = 0.5; }), {0, 0, 0}, {128, 128, 128}},
        {"grayscale", with([](Grade& g) { g.grayscale = true; }), {0, 255, 0}, {102, 102, 102}},
        {"solarize", with([](Grade& g) { g.solarize = true; }), {64, 200, 64}, {128, 110, 128}},
        {"threshold up",
         with([](Grade& g) { g.threshold = true; }),
         {130, 130, 130},
         {255, 255, 255}},
        {"threshold down", with([](Grade& g) { g.threshold = true; }), {120, 120, 120}, {0, 0, 0}},
        {"invert", with([](Grade& g) { g.invert = true; }), {0, 100, 255}, {255, 155, 0}},
        {"posterize", with([](Grade& g) { g.posterize = true; }), {25, 26, 200}, {0, 51, 204}},
        // The export's convolution adds its bias of half a level and rounds: flat 100 gives 101.
        {"emboss", with([](Grade& g) { g.emboss = true; }), {100, 0, 255}, {101, 1, 255}},
    };
    for (const auto& c : cases) {
        RgbaFrame frame = flat_frame(3, 3, c.in[0], c.in[1], c.in[2], 77);
        apply_colour_grade(frame, c.grade, 1, 0);
        // Reads the middle of the 3 x 3 frame, which has neighbours on all sides, as emboss needs.
        // The alpha of 77 must come through each look unchanged.
        const std::uint8_t* p = at(frame, 1, 1);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{c.out[0], c.out[1], c.out[2], 77}))
            << c.name;
    }
}

// The pairs sit close to each side of a window's end: the flash shows at 0.61 and not at 0.7, the
// glitch at 2.61 and not at 2.7. A time below zero must flash as well.
TEST(ApplyColourGrade, FlashAndGlitchOnlyInsideTheirWindows) {
    const Grade flash = with([](Grade& g) { g.flash = true; });
    const Grade glitch = with([](Grade& g) { g.glitch = true; });
    const struct {
        const Grade* grade;
        double time;
        bool changes;
    } cases[] = {{&flash, 0.61, true},
                 {&flash, 0.7, false},
                 {&flash, -3, true},
                 {&glitch, 2.61, true},
                 {&glitch, 2.7, false}};
    for (const auto& c : cases) {
        RgbaFrame frame = pattern_frame(16, 24);
        const RgbaFrame before = frame;
        apply_colour_grade(frame, *c.grade, 5, c.time);
        EXPECT_EQ(frame != before, c.changes) << c.time;
    }
}

TEST(ApplyColourGrade, SeedZeroStandsForTheDefaultSeed) {
    const Grade grain = with([](Grade& g) { g.grain = 40; });
    RgbaFrame a = flat_frame(8, 8, 128, 128, 128);
    RgbaFrame b = a;
    RgbaFrame c = a;
    apply_colour_grade(a, grain, 0, 0);
    // The result must be equal byte for byte, so passing 0 and passing this constant are
    // interchangeable.
    apply_colour_grade(b, grain, 0x9E3779B9u, 0);
    apply_colour_grade(c, grain, 12345, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // One value for all three channels of a pixel, within the grain's amplitude.
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        EXPECT_EQ(a.pixels[i], a.pixels[i + 1]);
        EXPECT_EQ(a.pixels[i], a.pixels[i + 2]);
        // The amplitude is 40; one more level is allowed for rounding.
        EXPECT_NEAR(a.pixels[i], 128, 41);
    }
}

// The looks whose editor form and export filter are the same operation: pixel for pixel within
// 2 per channel, except where the filter reflects at the edges (emboss) or a level sits on the
// threshold's cut, where the two roundings of the grey may fall either side.
TEST(ApplyColourGrade, SameLooksMatchTheirExportFilters) {
    const struct {
        const char* name;
        // A pointer to member lets one loop switch on a different flag of a fresh Grade for each
        // look.
        bool Grade::*field;
        bool skip_edges;
    } looks[] = {
        {"vhs", &Grade::vhs, false},
        {"sepia", &Grade::sepia, false},
        {"invert", &Grade::invert, false},
        {"pixelate", &Grade::pixelate, false},
        {"posterize", &Grade::posterize, false},
        {"emboss", &Grade::emboss, true},
        {"solarize", &Grade::solarize, false},
        {"threshold", &Grade::threshold, false},
        {"mirror", &Grade::mirror, false},
        {"vertical_flip", &Grade::vertical_flip, false},
    };
    const RgbaFrame input = pattern_frame(48, 32);
    for (const auto& look : looks) {
        Grade grade;
        grade.*look.field = true;
        std::ostringstream chain;
        // The null filter passes pictures through unchanged and gives the look's filters something
        // to follow in the chain.
        chain << "null";
        clip_look_filters(chain, grade, {}, {}, {});
        const RgbaFrame exported = test::filter_rgba(input, chain.str());
        RgbaFrame edited = input;
        apply_colour_grade(edited, grade, 1, 0);
        // Sizes are asserted before the pixel loop, which uses the input's coordinates to index
        // both results and could otherwise read outside one of them.
        ASSERT_EQ(exported.width, edited.width) << look.name;
        ASSERT_EQ(exported.height, edited.height) << look.name;
        int worst = 0;
        for (int y = 0; y < input.height; ++y)
            for (int x = 0; x < input.width; ++x) {
                const bool edge = x == 0 || y == 0 || x == input.width - 1 || y == input.height - 1;
                if (look.skip_edges && edge)
                    continue;
                const std::uint8_t* in = at(input, y, x);
                const double grey = 0.3 * in[0] + 0.4 * in[1] + 0.3 * in[2];
                // Near the cut a tiny rounding difference flips a pixel between 0 and 255, which
                // would swamp the limit of 2. Greys from just above 126 to just below 130 are
                // therefore left out.
                if (look.field == &Grade::threshold && std::fabs(grey - 128) < 2)
                    continue;
                // Compares red, green and blue; alpha is not part of the check.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(at(exported, y, x)[k] - at(edited, y, x)[k]));
            }
        EXPECT_LE(worst, 2) << look.name;
    }
}

// Numbers start at 1 so that no pixel looks like an empty one, and they fit a byte for up to 255
// pixels.
RgbaFrame numbered_frame(int width, int height) {
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    for (int i = 0; i < width * height; ++i)
        frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>(i + 1), 0, 0, 255});
    return frame;
}

TEST(RotateAndTiltFrame, QuarterTurnsMoveWholePixels) {
    // 4 x 2, pixels numbered 1..8 row by row.
    const struct {
        int rotation;
        int width;
        int height;
        std::vector<int> order;
        double ratio;
    } cases[] = {
        {0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2},   {90, 2, 4, {5, 1, 6, 2, 7, 3, 8, 4}, 0.5},
        {180, 4, 2, {8, 7, 6, 5, 4, 3, 2, 1}, 2}, {270, 2, 4, {4, 8, 3, 7, 2, 6, 1, 5}, 0.5},
        {45, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2},
    };
    for (const auto& c : cases) {
        RgbaFrame frame = numbered_frame(4, 2);
        EXPECT_EQ(rotate_and_tilt_frame(frame, c.rotation, false, 1, 0, 0, 1, 0, 0, 0), c.ratio);
        ASSERT_EQ(frame.width, c.width) << c.rotation;
        ASSERT_EQ(frame.height, c.height) << c.rotation;
        std::vector<int> order;
        for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
            order.push_back(frame.pixels[i]);
        EXPECT_EQ(order, c.order) << c.rotation;
    }
    RgbaFrame empty;
    // An empty frame gives the ratio 0 and stays empty, even with a canvas size of 8 x 8.
    EXPECT_EQ(rotate_and_tilt_frame(empty, 90, false, 1, 0, 0, 1, 8, 8, 0), 0);
    EXPECT_EQ(empty.width, 0);
}

// The source row shown in each output row of column 8 (0 where nothing is drawn).
std::vector<int> rows_shown(const RgbaFrame& frame) {
    std::vector<int> rows;
    for (int y = 0; y < frame.height; ++y)
        rows.push_back(at(frame, y, 8)[0]);
    return rows;
}

TEST(RotateAndTiltFrame, FitsFillsAndPansInsideTheBox) {
    // 4 x 3, red = 10 x (row + 1), into a 16 x 9 canvas of the same aspect.
    RgbaFrame source = flat_frame(4, 3, 0, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            source.pixels[(y * 4 + x) * 4] = static_cast<std::uint8_t>(10 * (y + 1));
    const double aspect = 16.0 / 9;

    // Fitting is limited by the height: 9 / 3 = 3 makes the picture 12 x 9, with two empty columns
    // on each side. Each source row covers three output rows.
    RgbaFrame fit = source;
    EXPECT_DOUBLE_EQ(rotate_and_tilt_frame(fit, 0, false, 1, 0, 0, aspect, 16, 9, 0), 4.0 / 3);
    EXPECT_EQ(fit.width, 16);
    EXPECT_EQ(fit.height, 9);
    EXPECT_EQ(rows_shown(fit), (std::vector<int>{10, 10, 10, 20, 20, 20, 30, 30, 30}));
    EXPECT_EQ(at(fit, 4, 1)[3], 0) << "left of a fitted 4:3 picture stays transparent";

    // Filling is limited by the width: 16 / 4 = 4 makes the picture 16 x 12, three rows too tall.
    // A vertical pan of 1 shows its top, so the last source row keeps one output row of its four.
    RgbaFrame top = source;
    rotate_and_tilt_frame(top, 0, true, 1, 0, 1, aspect, 16, 9, 0);
    EXPECT_EQ(at(top, 4, 0)[3], 255) << "a filled picture reaches the box's sides";
    EXPECT_EQ(rows_shown(top), (std::vector<int>{10, 10, 10, 10, 20, 20, 20, 20, 30}));
    // A pan of -1 moves the same picture up by the three spare rows, so the first source row keeps
    // one output row.
    RgbaFrame bottom = source;
    rotate_and_tilt_frame(bottom, 0, true, 1, 0, -1, aspect, 16, 9, 0);
    EXPECT_EQ(rows_shown(bottom), (std::vector<int>{10, 20, 20, 20, 20, 30, 30, 30, 30}));
}

TEST(RotateAndTiltFrame, TiltTurnsAndCoversTheBox) {
    RgbaFrame source = pattern_frame(32, 18);
    RgbaFrame untilted = source;
    RgbaFrame tiny = source;
    rotate_and_tilt_frame(untilted, 0, true, 1, 0, 0, 16.0 / 9, 32, 18, 0);
    // A tilt of 0.005 degrees counts as none and must give exactly the untilted bytes.
    rotate_and_tilt_frame(tiny, 0, true, 1, 0, 0, 16.0 / 9, 32, 18, 0.005);
    EXPECT_EQ(tiny, untilted);

    // Turned a quarter on a 16:9 box, the picture is magnified 16/9 and still covers it all.
    RgbaFrame quarter = source;
    // Turned, the 32 x 18 picture is only 18 wide; times 16/9 it is 32 wide again and about 57
    // high, enough for the box.
    rotate_and_tilt_frame(quarter, 0, true, 1, 0, 0, 16.0 / 9, 32, 18, 90);
    // The source's alpha is 200 or 255, so an alpha of 0 can only mean that nothing was drawn
    // there.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_NE(at(quarter, y, x)[3], 0) << x << "," << y;
    EXPECT_NE(quarter, untilted);
}

// One canvas side of 0 is enough to skip the placing: fill, zoom 2, both pans and the tilt of 30
// have no effect on the size, and the quarter turn just swaps 4 x 2 to 2 x 4.
TEST(RotateAndTiltFrame, NoCanvasSizeOnlyTurns) {
    RgbaFrame frame = numbered_frame(4, 2);
    rotate_and_tilt_frame(frame, 90, true, 2, 1, 1, 1, 0, 10, 30);
    EXPECT_EQ(frame.width, 2);
    EXPECT_EQ(frame.height, 4);
}

} // namespace
} // namespace vemo::montage
