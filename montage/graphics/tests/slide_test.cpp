/*
 * Follows a slide from its theme through titles, layout, camera motion and live effects to the
 * encoded video. The drawing tests paint on a transparent canvas, end the painter and then probe
 * pixels. The video tests check the plan of size, rate and frame count first, then write small
 * files to scratch folders and inspect them with ffprobe or by searching their raw bytes. A
 * progress callback is told of the frames done and stops the writer by returning false.
 */
#include "montage/graphics/slide_drawing.h"
#include "montage/graphics/slide_video.h"

#include "paint_probe.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;
using testing::pixel;

// Strength and speed are levels. They are passed on unchecked, so the tests can hand in values out
// of range and see how the code under test limits them.
vemo::LiveEffectsChoice effects_of(std::vector<int> ids, int strength = 1, int speed = 1) {
    vemo::LiveEffectsChoice c;
    c.ids = std::move(ids);
    c.strength = strength;
    c.speed = speed;
    return c;
}

TEST(SlideThemes, SixteenThemesInGalleryOrder) {
    const auto themes = slide_themes();
    ASSERT_EQ(themes.size(), 16u);
    EXPECT_EQ(themes[0].key, "white");
    EXPECT_EQ(themes[9].key, "atelier");
    EXPECT_EQ(themes[9].style, 8);
    EXPECT_EQ(themes[15].key, "teal");
    EXPECT_EQ(themes[12].accent, 0xB5D334u);
    // An index outside the table gives the first theme. Comparing addresses shows that it is the
    // table's own entry and not a copy.
    EXPECT_EQ(&slide_theme(99), &themes[0]);
}

// Sizes scale with height / 1080, but the scale does not go below 0.1: a height of 64 would give
// 0.06 and counts as 0.1. Without a title the body moves to the middle, and layouts without text
// give no titles.
TEST(SlideTitles, LayoutsPlaceAndSizeTheirElements) {
    const SlideTheme& theme = slide_theme(3);
    const struct {
        int layout;
        std::string title, body;
        int height;
        std::vector<std::pair<int, double>> expected; // size, pos_y
    } cases[] = {
        {2, "", "Body", 1080, {{48, 0.5}}},
        {2, "Title", "Body", 1080, {{96, 0.44}, {48, 0.58}}},
        {2, "Title", "", 1080, {{96, 0.5}}},
        {1, "Title", "ignored", 720, {{69, 0.5}}},
        {3, "Title", "Body", 64, {{8, 0.24}, {8, 0.56}}}, // scale 0.1: lround(7.6) -> 8
        {1, "Title", "", 64, {{10, 0.5}}},
        {0, "Title", "Body", 1080, {}},
        {7, "Title", "Body", 1080, {}},
    };
    for (const auto& c : cases) {
        // The list starts with one entry, so the cases that expect none show that old titles are
        // cleared and not added to.
        std::vector<vemo::Title> out = {vemo::Title{}};
        make_slide_titles(out, theme, c.layout, c.title, c.body, c.height, 2, 6);
        ASSERT_EQ(out.size(), c.expected.size()) << c.layout << c.title << c.body;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].size, c.expected[i].first) << c.layout << " " << i;
            EXPECT_DOUBLE_EQ(out[i].pos_y, c.expected[i].second);
            EXPECT_EQ(out[i].font_file, theme.font_file);
            EXPECT_EQ(out[i].start, 2);
            EXPECT_EQ(out[i].end, 6);
        }
    }
    std::vector<vemo::Title> both;
    make_slide_titles(both, theme, 2, "T", "B", 1080, 0, 1);
    EXPECT_EQ(both[0].color, static_cast<std::int32_t>(theme.title_color));
    EXPECT_EQ(both[1].color, static_cast<std::int32_t>(theme.text_color));
}

TEST(SlideLayout, AtelierDrawsItsFrameInsideTheEdge) {
    const SlideTheme& atelier = slide_theme(9);
    QImage image = testing::transparent_canvas(1920, 1080);
    {
        // The inner block ends the painter before the image is read.
        QPainter g(&image);
        draw_slide_layout(g, atelier, QRectF(0, 0, 1920, 1080), nullptr);
    }
    EXPECT_EQ(pixel(image, 960, 40).rgb(), QColor::fromRgb(atelier.background).rgb());
    // The line covers 45.9 to 51.3, so 48 is on it while 40 and 56 show the background on either
    // side.
    EXPECT_EQ(pixel(image, 960, 48).rgb(), QColor::fromRgb(atelier.accent).rgb()); // 48.6 +- 2.7
    // The left side has the same inset of 48.6 pixels as the top, so it follows the slide's height
    // and not its width.
    EXPECT_EQ(pixel(image, 48, 540).rgb(), QColor::fromRgb(atelier.accent).rgb());
    EXPECT_EQ(pixel(image, 960, 56).rgb(), QColor::fromRgb(atelier.background).rgb());
}

TEST(SlideLayout, AWidePictureIsCroppedLeftAndRight) {
    // Left quarter red, middle green, right quarter blue: covering 192 x 108 from 400 x 100
    // keeps the middle 178 columns, so both slide edges show green under the veil.
    QImage picture(400, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    {
        QPainter g(&picture);
        g.fillRect(0, 0, 100, 100, Qt::red);
        g.fillRect(300, 0, 100, 100, Qt::blue);
    }
    QImage image = testing::transparent_canvas(192, 108);
    {
        QPainter g(&image);
        // The picture is scaled by 108 / 100 = 1.08 to fill the height, and 192 / 1.08 = 178 of
        // its columns fit. These run from about 111 to 289, clear of the red before 100 and the
        // blue from 300.
        draw_slide_layout(g, slide_theme(1), QRectF(0, 0, 192, 108), &picture);
    }
    for (int x : {1, 96, 190}) {
        const QColor c = pixel(image, x, 54);
        // The limits are loose because the veil darkens the picture; only the hue has to be
        // certain.
        EXPECT_GT(c.green(), 60) << x;
        EXPECT_LT(c.red(), 30) << x;
        EXPECT_LT(c.blue(), 30) << x;
    }
}

TEST(SlideCamera, MotionsZoomMoveAndStayCovered) {
    // Each motion is sampled within a slide of 4 s, so t 0 and t 4 are its ends. Kind 0 grows from
    // 1 to 1.12, kind 28 shrinks from 1.15 to 1, and two motions together multiply their zooms.
    const struct {
        std::vector<int> ids;
        int strength, speed;
        double t;
        double zoom;
    } cases[] = {
        {{0}, 1, 1, 0, 1.0},
        {{0}, 1, 1, 4, 1.12},
        {{0}, 7, 1, 4, 1.18}, // strength 7 counts as 2
        {{28}, 1, 1, 0, 1.15},
        {{28}, 1, 1, 4, 1.0},
        {{27, 29}, 0, 1, 1, 1.06 * 1.042},
        {{30}, 1, -3, 2, 1.06},
        {{1, 5}, 1, 1, 2, 1.0}, // live effects only: no camera
    };
    for (const auto& c : cases) {
        const CameraMotion m =
            camera_motion_at(effects_of(c.ids, c.strength, c.speed), 1920, 1080, c.t, 4);
        EXPECT_NEAR(m.zoom, c.zoom, 1e-6) << c.ids.front() << " at " << c.t;
        // A zoomed picture reaches (zoom - 1) x half the side beyond each edge. At 1.12 that is
        // 115.2 pixels across and 64.8 down; a larger shift would uncover the slide's edge.
        EXPECT_LE(std::fabs(m.dx), (m.zoom - 1) * 1920 / 2 + 1e-9);
        EXPECT_LE(std::fabs(m.dy), (m.zoom - 1) * 1080 / 2 + 1e-9);
    }
    // A negative speed counts as slow: Sway's angle follows 0.55 x t.
    const CameraMotion sway = camera_motion_at(effects_of({29}, 1, -1), 1920, 1080, 2, 4);
    EXPECT_NEAR(sway.angle, std::sin(0.9 * 2 * 0.55) * 1.2, 1e-6);
}

TEST(SlideEffects, ParallaxPaintsOnSlidesAndColoursDefaultToTheAccent) {
    const QRectF rect(0, 0, 192, 108);
    // Paints the effects alone, 1.5 s into a slide of 4 s, with no layout underneath, so any ink
    // comes from them.
    auto effects_only = [&](const vemo::LiveEffectsChoice& e, std::uint32_t accent) {
        QImage image = testing::transparent_canvas(192, 108);
        QPainter g(&image);
        draw_slide_live_effects(g, rect, e, accent, 1.5, 4);
        g.end();
        return image;
    };
    // Effect 0 only moves the camera. The threshold of 0 lets even the faintest pixel fail the
    // check.
    EXPECT_EQ(testing::ink_in(effects_only(effects_of({0}), 0xFF0000), QRect(0, 0, 192, 108), 0),
              0);
    // Effect 30 appears in the camera test as well: on a slide it both zooms and paints.
    EXPECT_GT(testing::ink_in(effects_only(effects_of({30}), 0xFF0000), QRect(0, 0, 192, 108)), 0);
    const QImage lines = effects_only(effects_of({18}), 0x00C000);
    const QRect box = testing::ink_box(lines, 20);
    ASSERT_FALSE(box.isEmpty());
    // Pixels of low alpha are left out, since dividing by a small alpha makes their colour too
    // coarse to judge.
    int greenish = 0, other = 0;
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 192; ++x)
            if (testing::alpha_at(lines, x, y) > 20) {
                const QColor c = pixel(lines, x, y);
                (c.green() > 150 && c.red() < 40 && c.blue() < 40 ? greenish : other)++;
            }
    EXPECT_GT(greenish, 0);
    EXPECT_EQ(other, 0);
}

// Sizes are rounded down to even numbers, which 4:2:0 video needs, and are at least 16. Rates stay
// between 1 and 120. Durations stay between 0.2 s and one hour: 0.1 s at 30 fps gives 6 frames,
// and 10000 s gives 108000. Frame counts round to the nearest, so 29.97 x 5 = 149.85 gives 150.
TEST(SlideVideo, PlansRoundSizesRatesAndDurations) {
    const struct {
        int w, h;
        double fps, seconds;
        int pw, ph;
        double rate;
        long long frames;
    } cases[] = {
        {1921, 1081, 30, 1, 1920, 1080, 30, 30},
        {10, 10, 30, 1, 16, 16, 30, 30},
        {64, 36, 30, 0.1, 64, 36, 30, 6},
        {64, 36, 29.97, 5, 64, 36, 29.97, 150},
        {64, 36, 30, 10000, 64, 36, 30, 108000},
        {64, 36, 0, 2, 64, 36, 1, 2},
        {64, 36, 240, 1, 64, 36, 120, 120},
        {64, 36, 30000.0 / 1001, 10, 64, 36, 30000.0 / 1001, 300},
    };
    for (const auto& c : cases) {
        const SlideVideoPlan plan = plan_slide_video(c.w, c.h, c.fps, c.seconds, {});
        EXPECT_EQ(plan.width, c.pw);
        EXPECT_EQ(plan.height, c.ph);
        EXPECT_NEAR(plan.rate, c.rate, 1e-9) << c.fps;
        EXPECT_EQ(plan.frames, c.frames) << c.fps << " " << c.seconds;
    }
    const SlideVideoPlan ntsc = plan_slide_video(64, 36, 30000.0 / 1001, 1, {});
    // The rate arrives as a double, but the exact fraction has to be recovered, or the timestamps
    // would drift in a long video.
    EXPECT_EQ(ntsc.rate_num, 30000);
    EXPECT_EQ(ntsc.rate_den, 1001);
    EXPECT_TRUE(plan_slide_video(64, 36, 30, 1, {}).still);
    // Any chosen effect, even one that only moves the camera, rules out treating the slide as a
    // still.
    EXPECT_FALSE(plan_slide_video(64, 36, 30, 1, effects_of({0})).still);
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Checks the stream's format and frame count, then the order of the file's parts and the encoder
// settings. ffprobe prints fields in its own order, not in the order asked for, which is why the
// size comes before the pixel format.
void expect_faststart_h264(const fs::path& file, const char* crf, const char* deblock, int frames) {
    EXPECT_EQ(vemo::testing::ffprobe_value(file, "stream=codec_name,pix_fmt,width,height", "v:0"),
              "h264\n64\n36\nyuv420p");
    EXPECT_EQ(vemo::testing::ffprobe(file, {"-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=nb_read_frames,has_b_frames",
                                            "-of", "default=nw=1:nk=1"}),
              "0\n" + std::to_string(frames));
    const std::string bytes = file_bytes(file);
    // With moov ahead of mdat a player can start before it has the whole file.
    const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index comes first";
    // x264 writes its options as plain text into the stream, so the settings can be found by
    // searching the bytes.
    EXPECT_NE(bytes.find(crf), std::string::npos) << crf;
    EXPECT_NE(bytes.find(deblock), std::string::npos) << deblock; // set by the tune
    EXPECT_NE(bytes.find("bframes=0"), std::string::npos);
}

TEST(SlideVideo, AStaticSlideIsAStillImageH264) {
    const fs::path out = vemo::testing::scratch_folder("slide") / "static.mp4";
    std::vector<std::int64_t> seen;
    // A picture that cannot be read does not stop the video; the slide is made without it.
    write_slide_video(slide_theme(4), "/no/such/picture.png", 64, 36, 10, 1, out, {},
                      [&](std::int64_t done, std::int64_t total) {
                          EXPECT_EQ(total, 10);
                          seen.push_back(done);
                          return true;
                      });
    expect_faststart_h264(out, "crf=14.0", "deblock=1:-3:-3", 10); // stillimage
    // One report for each of the 10 frames, the last of them with the full count.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.back(), 10);
    // The video is the only entry in its folder, so no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()),
              1);
}

TEST(SlideVideo, MotionAndEffectsEncodeAsFilm) {
    const fs::path out = vemo::testing::scratch_folder("slide") / "zoom.mp4";
    write_slide_video(slide_theme(7), vemo::testing::image_png(), 64, 36, 10, 0.8, out,
                      effects_of({0, 5}), {});
    expect_faststart_h264(out, "crf=16.0", "deblock=1:-1:-1", 8); // film
    // The first and last frames differ: the picture zooms and snow falls.
    const QImage first = slide_video_frame(slide_theme(7), vemo::testing::image_png(), 64, 36, 10,
                                           0.8, effects_of({0, 5}), 0);
    // At 10 fps the 8 frames fall at 0 to 0.7 s, so 0.7 is the time of the last one.
    const QImage last = slide_video_frame(slide_theme(7), vemo::testing::image_png(), 64, 36, 10,
                                          0.8, effects_of({0, 5}), 0.7);
    EXPECT_NE(first, last);
}

TEST(SlideVideo, WithoutX264ItFallsBackToMpeg4) {
    const fs::path out = vemo::testing::scratch_folder("slide") / "mpeg4.mp4";
    SlideEncoderHooks hooks;
    // The hook stands in for an FFmpeg library built without x264, so the fallback can be tested
    // on any machine.
    hooks.find_x264 = [] { return static_cast<const AVCodec*>(nullptr); };
    write_slide_video(slide_theme(0), {}, 64, 36, 10, 0.5, out, {}, {}, &hooks);
    EXPECT_EQ(vemo::testing::ffprobe_value(out, "stream=codec_name", "v:0"), "mpeg4");
}

TEST(SlideVideo, CancellingLeavesNothingAndKeepsAnOldOutput) {
    const fs::path folder = vemo::testing::scratch_folder("slide_cancel");
    const fs::path out = folder / "slide.mp4";
    int calls = 0;
    try {
        // The first call already returns false, since 1 < 1 does not hold. The count of 1 checked
        // below shows that the writer does not call back after that.
        write_slide_video(slide_theme(2), {}, 64, 36, 10, 2, out, effects_of({8}),
                          [&](std::int64_t, std::int64_t) { return ++calls < 1; });
        FAIL() << "not cancelled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cancelled");
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::is_empty(folder));

    // Now a finished file is in the way and the writer is stopped at frame 5 of 20. The old bytes
    // have to remain, so the new video may replace them only once it is complete.
    vemo::testing::write_file(out, "old");
    EXPECT_THROW(write_slide_video(slide_theme(2), {}, 64, 36, 10, 2, out, {},
                                   [](std::int64_t done, std::int64_t) { return done < 5; }),
                 std::runtime_error);
    EXPECT_EQ(file_bytes(out), "old");
    // The old file is the only entry, so the abandoned video was removed as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace vemo::montage
