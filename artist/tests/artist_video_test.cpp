// The artist drawing run: its layout rules, the time shares, the drawn pencil, the picture
// reader and whole runs on a narrow picture (whose canvas is still full HD).
#include "artist/artist_video.h"
#include "artist/picture_reader.h"
#include "testing/exif_fixture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::montage {
namespace {

// Checks the drawing run from its parts up to whole videos. The first tests feed tables of numbers
// to the layout and to the sharing of frames among stroke kinds, then the pencil overlay, the
// picture reader and the planner are called on their own. The run tests go through run(), which
// hashes the canvas of each frame and turns an exception into text, so pencil, hold and
// repeatability are judged on exact pixels and not on the compressed video. Failure cases also
// look at the output folder, where an older file must survive.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The scale is 1037 / 1000, since the height is the tight side: 64 x 1.037 gives 66. So few pixels
// across keep the planning work small although the canvas is large.
std::filesystem::path narrow_picture() { // 64 x 1000: fits a full HD canvas as 66 x 1037
    return testing::ffmpeg_fixture(
        "narrow.png", {"-f", "lavfi", "-i", "testsrc2=size=64x1000", "-frames:v", "1"});
}

std::filesystem::path white_picture() {
    return testing::ffmpeg_fixture(
        "white.png", {"-f", "lavfi", "-i", "color=white:size=64x1000", "-frames:v", "1"});
}

// Returns the message of a thrown exception, so a test can compare it in one line. A run that
// throws nothing gives "no error", which differs from the messages expected here and so fails the
// comparison.
std::string run_error(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// Gives bare names in the order of the directory iterator, which is unspecified. Comparing with a
// list is therefore only reliable for folders of at most one entry; sort first if a test expects
// more.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.push_back(entry.path().filename());
    return files;
}

TEST(ArtistLayout, SizesRatesAndFrameCounts) {
    struct Case {
        int width, height;
        double fps, duration;
        int video_w, video_h;
        double want_fps, want_duration;
        int64_t total, hold;
    };
    // Sizes drop to an even number and are at least 16: 1921 gives 1920, 3 gives 16. A rate or
    // duration that is not finite becomes 30 or 40, while finite ones are clamped to 1..120 frames
    // per second and 1..600 seconds. There are at least two frames, even for one second at rate 1.
    // The hold is a tenth of the frames but at most three seconds: 300 frames hold 30, 1200 hold
    // 90 and not 120, and 600 frames at rate 1 hold 3.
    const Case cases[] = {
        {15, 9, 30, 40, 16, 16, 30, 40, 1200, 90},
        {1921, 1081, nan, 10, 1920, 1080, 30, 10, 300, 30},
        {1920, 1080, 500, 0.2, 1920, 1080, 120, 1, 120, 12},
        {1920, 1080, 30, inf, 1920, 1080, 30, 40, 1200, 90},
        {1920, 1080, 1, 1, 1920, 1080, 1, 1, 2, 0},
        {1920, 1080, 0.1, 900, 1920, 1080, 1, 600, 600, 3},
        {-4, 0, -inf, -inf, 16, 16, 30, 40, 1200, 90},
        {3, 17, -5, -5, 16, 16, 1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        const ArtistVideoLayout l =
            artist_video_layout(c.width, c.height, c.fps, c.duration, 640, 480);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.fps << " fps "
                                          << c.duration << " s");
        EXPECT_EQ(l.width, c.video_w);
        EXPECT_EQ(l.height, c.video_h);
        EXPECT_EQ(l.fps, c.want_fps);
        EXPECT_EQ(l.duration, c.want_duration);
        EXPECT_EQ(l.total_frames, c.total);
        EXPECT_EQ(l.hold_frames, c.hold);
        // Drawing and hold must add up to the whole video, with no frame lost or counted twice.
        EXPECT_EQ(l.drawing_frames, c.total - c.hold);
    }
}

TEST(ArtistLayout, CanvasAndFittedPicture) {
    struct Case {
        int width, height, picture_w, picture_h;
        int canvas_w, canvas_h, fit_w, fit_h, ox, oy;
    };
    // The shorter canvas side is 1080 whatever the video size, so 16 x 16 is drawn at 1080 x 1080
    // and 3840 x 2160 at 1920 x 1080. The picture fills at most 96 percent of either side: 4000 x
    // 3000 is scaled by 1036.8 / 3000 to 1382 x 1037. Offsets centre it and round down: (1920 -
    // 1382) / 2 = 269 and (1080 - 1037) / 2 = 21.
    const Case cases[] = {
        {1920, 1080, 64, 1000, 1920, 1080, 66, 1037, 927, 21},
        {3840, 2160, 4000, 3000, 1920, 1080, 1382, 1037, 269, 21},
        {1280, 720, 1000, 1000, 1920, 1080, 1037, 1037, 441, 21},
        {16, 16, 300, 200, 1080, 1080, 1037, 691, 21, 194},
        {1080, 1920, 100, 100, 1080, 1920, 1037, 1037, 21, 441},
    };
    for (const Case& c : cases) {
        const ArtistVideoLayout l =
            artist_video_layout(c.width, c.height, 30, 40, c.picture_w, c.picture_h);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " picture "
                                          << c.picture_w << "x" << c.picture_h);
        EXPECT_EQ(l.canvas_width, c.canvas_w);
        EXPECT_EQ(l.canvas_height, c.canvas_h);
        EXPECT_EQ(l.picture_width, c.fit_w);
        EXPECT_EQ(l.picture_height, c.fit_h);
        EXPECT_EQ(l.offset_x, c.ox);
        EXPECT_EQ(l.offset_y, c.oy);
    }
    // The limit applies to either side of the picture after fitting. 10 x 1000 would come out
    // about 10 pixels wide, and 1000 x 20 about 37 pixels high; both are refused.
    EXPECT_EQ(run_error([] { artist_video_layout(1920, 1080, 30, 40, 10, 1000); }),
              "the picture is too narrow to draw");
    EXPECT_EQ(run_error([] { artist_video_layout(1920, 1080, 30, 40, 1000, 20); }),
              "the picture is too narrow to draw");
}

// Frame n of the drawing has progress p = (n + 1) / frames, which is spread over the weights of
// the kinds that have points. Here these add up to 0.06 + 0.13 = 0.19. In frame 0 p is 0.1, so
// 0.019 is spent, all of it in the first kind: 31.7 points, rounded down to 31. In frame 4 p is
// 0.5, which gives 0.095; the first kind takes 0.06 and the remaining 0.035 goes to the second.
TEST(ArtistFramePoints, KindsShareTheTimeByWeight) {
    std::array<double, kind_count> sums{};
    sums[0] = 100;
    sums[1] = 300;
    const auto& w = pencil_kind_weights;                      // 0.06 and 0.13
    EXPECT_EQ(artist_frame_points(0, 10, sums, w, 400), 31);  // 100 x 0.019 / 0.06
    EXPECT_EQ(artist_frame_points(4, 10, sums, w, 400), 180); // 100 + 300 x 0.035 / 0.13
    EXPECT_EQ(artist_frame_points(8, 10, sums, w, 400), 356);
    EXPECT_EQ(artist_frame_points(9, 10, sums, w, 400), 400); // p reaches 1: every point
    EXPECT_EQ(artist_frame_points(50, 10, sums, w, 400), 400);
    // A kind with points but no weight is drawn at once when its turn comes.
    sums[1] = 0;
    sums[9] = 50;
    EXPECT_EQ(artist_frame_points(2, 7, sums, w, 150), 42); // 100 x (3 / 7 x 0.06) / 0.06
    // Now only the kind without weight has points. The weights add up to nothing, and the whole
    // kind must still appear in the first frame rather than divide by zero.
    sums[0] = 0;
    EXPECT_EQ(artist_frame_points(0, 10, sums, w, 50), 50);
}

TEST(ArtistPencil, PaintsTheTipColourAndPutsEveryPixelBack) {
    const int cw = 200, ch = 200;
    std::vector<uint8_t> canvas(cw * ch * 4);
    // A pattern that differs from byte to byte shows a pixel put back in the wrong place; a plain
    // canvas would hide it.
    for (size_t i = 0; i < canvas.size(); ++i)
        canvas[i] = uint8_t(i * 7);
    const std::vector<uint8_t> original = canvas;
    std::array<std::array<float, 3>, pigment_count> pigments{};
    pigments[3] = {0.1f, 0.9f, 0.5f};
    // The tip pixel is painted last from the axis' upper edge: colour x 0.7 (x 0.842 for the
    // wider eraser).
    struct Case {
        int medium, pigment;
        float red, green, blue, factor;
    };
    // The colours are listed as red, green, blue. In the pigment case each channel is paper colour
    // x exp(-density): red is 246 x exp(-0.1) = 222.6, and the factor 0.7 takes it to about 156.
    const Case cases[] = {
        {0, -1, 45, 45, 50, 0.7f},
        {3, -1, 225, 170, 165, 0.8417f},
        {4, -1, 225, 170, 165, 0.8417f},
        {2, -1, 205, 198, 186, 0.7f},
        {1, 3, std::exp(-0.1f) * 246, std::exp(-0.9f) * 243, std::exp(-0.5f) * 236, 0.7f},
    };
    for (const Case& c : cases) {
        DrawingStroke stroke;
        stroke.medium = c.medium;
        stroke.pigment = c.pigment;
        std::vector<SavedPixel> saved;
        draw_artist_pencil(canvas.data(), cw, ch, 50, 150, stroke, pigments, saved);
        // The canvas is stored as blue, green, red and a fourth byte, four bytes a pixel, hence
        // the order of the three checks.
        const uint8_t* tip = &canvas[(150 * cw + 50) * 4];
        EXPECT_NEAR(tip[0], c.blue * c.factor, 1.0) << "medium " << c.medium;
        EXPECT_NEAR(tip[1], c.green * c.factor, 1.0) << "medium " << c.medium;
        EXPECT_NEAR(tip[2], c.red * c.factor, 1.0) << "medium " << c.medium;
        EXPECT_GT(saved.size(), 1000u);
        // Goes backwards on purpose. If a pixel was saved more than once, its first entry holds
        // the value from before the pencil, so that entry must be written last.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            canvas[it->offset] = it->blue;
            canvas[it->offset + 1] = it->green;
            canvas[it->offset + 2] = it->red;
        }
        // Also covers the fourth byte, which the loop above does not restore: the pencil must
        // leave it alone. A fatal check is right here, as the next case draws on the same canvas.
        ASSERT_EQ(canvas, original) << "medium " << c.medium;
    }
    // Near the corner most of the pencil lies outside: those pixels are skipped.
    std::vector<SavedPixel> saved;
    draw_artist_pencil(canvas.data(), cw, ch, 195, 3, DrawingStroke{}, pigments, saved);
    for (const SavedPixel& p : saved)
        EXPECT_LT(p.offset, int64_t{cw} * ch * 4);
}

TEST(ArtistPicture, FlatColourKeepsItsExactColourAtEverySize) {
    QImage flat(37, 23, QImage::Format_RGB32);
    flat.fill(qRgb(200, 17, 90));
    // Same size, enlarged and reduced. Exact float equality is intended: the resampling weights
    // must not shift a flat colour even by a rounding step.
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{120, 80}, std::pair{11, 7}}) {
        const std::vector<PixelRgb> pixels = load_picture_pixels(flat, w, h, 0xFFFFFFFF);
        ASSERT_EQ(pixels.size(), size_t(w * h));
        for (const PixelRgb& p : pixels) {
            ASSERT_EQ(p.red, 200 / 255.0f) << w << "x" << h;
            ASSERT_EQ(p.green, 17 / 255.0f);
            ASSERT_EQ(p.blue, 90 / 255.0f);
        }
    }
    // The fully transparent picture has black colour values. It must come out as the white
    // background passed in, 1.0 in each channel and 3.0 as their sum.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 0, 0));
    for (const PixelRgb& p : load_picture_pixels(clear, 48, 48, 0xFFFFFFFF))
        ASSERT_EQ(p.red + p.green + p.blue, 3.0f);
}

TEST(ArtistPicture, MissingEmptyAndForeignFilesCannotBeOpened) {
    const auto dir = testing::scratch_folder("picture");
    testing::write_file(dir / "empty.png", "");
    testing::write_file(dir / "text.png", "this is no picture");
    for (const char* name : {"missing.png", "empty.png", "text.png"})
        EXPECT_EQ(run_error([&] { open_picture(dir / name); }), "could not open the picture")
            << name;
    // A folder exists and has a path like any file, but must fail with the same message.
    EXPECT_EQ(run_error([&] { open_picture(dir); }), "could not open the picture");
    // A name that is not UTF-8 is opened by its bytes.
    const std::filesystem::path odd = dir / std::string("bild-\xff\xfe.png");
    std::filesystem::copy_file(narrow_picture(), odd);
    EXPECT_EQ(open_picture(odd).width(), 64);
}

TEST(ArtistPicture, APhotographIsDrawnAsItsExifOrientationShowsIt) {
    // Orientation 6 means a quarter turn clockwise for display. Width and height therefore change
    // places, and the stored top left corner is shown at the top right, where red is expected.
    const QImage shown = open_picture(testing::exif_photo(6));
    ASSERT_EQ(shown.size(), QSize(testing::kExifPhotoHeight, testing::kExifPhotoWidth));
    EXPECT_GT(qRed(shown.pixel(shown.width() - 1, 0)), 150);
    EXPECT_LT(qRed(shown.pixel(0, 0)), 100);
}

TEST(ArtistPicture, APhotographOver128MegabytesLoads) {
    // At four bytes a pixel 8000 x 6000 takes 192,000,000 bytes, more than the 128 megabytes that
    // the image reader of Qt 6 allows by default.
    const auto big = testing::ffmpeg_fixture(
        "big.png", {"-f", "lavfi", "-i", "color=0x336699:size=8000x6000", "-frames:v", "1"});
    const QImage image = open_picture(big);
    EXPECT_EQ(image.width(), 8000);
    EXPECT_EQ(image.height(), 6000);
}

// A light picture with a dark textured disc: enough outlines and shading for every pass.
std::vector<PixelRgb> disc_picture(int w, int h) {
    std::vector<PixelRgb> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = std::hypot(x - w * 0.5f, y - h * 0.45f) < w * 0.3f;
            // Integer division cuts the disc into tiles of 5 x 7 pixels with the values 0.25, 0.45
            // and 0.65 in turn. Outside, the light falls smoothly from 0.9 at the top to about 0.6
            // at the bottom.
            const float v = inside ? 0.25f + 0.2f * ((x / 5 + y / 7) % 3) : 0.9f - 0.3f * y / h;
            pixels[x + static_cast<size_t>(y) * w] = {v, v * 0.9f, inside ? v * 0.6f : v};
        }
    return pixels;
}

// Compares floats exactly, without a tolerance, because repeated planning must give the same bits.
// A NaN in a compared stroke or point field makes the states differ, as NaN is unequal to itself.
// A new field that affects the drawing has to be added here by hand.
bool same_strokes(const DrawingState& a, const DrawingState& b) {
    if (a.strokes.size() != b.strokes.size() || a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.strokes.size(); ++i) {
        const DrawingStroke &s = a.strokes[i], &t = b.strokes[i];
        if (s.first_point != t.first_point || s.point_count != t.point_count || s.kind != t.kind ||
            s.group != t.group || s.medium != t.medium || s.pigment != t.pigment ||
            s.radius != t.radius || s.strength != t.strength || s.max_density != t.max_density ||
            s.grain_influence != t.grain_influence)
            return false;
    }
    for (size_t i = 0; i < a.points.size(); ++i) {
        const StrokePoint &p = a.points[i], &q = b.points[i];
        if (p.x != q.x || p.y != q.y || p.pressure != q.pressure)
            return false;
    }
    // The random state is part of the result: if it matches, the strokes agree and later random
    // draws would too.
    return a.graphite == b.graphite && a.pigment_transmittance == b.pigment_transmittance &&
           a.rng_state == b.rng_state;
}

TEST(ArtistPlanning, TheSamePictureTwiceGivesIdenticalStrokesInKindOrder) {
    const int w = 140, h = 180;
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "colour" : "pencil");
        std::unique_ptr<DrawingState> states[2];
        for (auto& state : states) {
            state =
                std::make_unique<DrawingState>(w, h, disc_picture(w, h), coloured, true, nullptr);
            // The analysis has to come first, since the planner works on the state it leaves
            // behind.
            state->analyse();
            plan_artist_drawing(*state);
        }
        EXPECT_TRUE(same_strokes(*states[0], *states[1]));
        const DrawingState& s = *states[0];
        ASSERT_FALSE(s.strokes.empty());
        int64_t points = 0;
        for (size_t i = 0; i < s.strokes.size(); ++i) {
            const DrawingStroke& stroke = s.strokes[i];
            ASSERT_GE(stroke.point_count, 3);
            ASSERT_LE(stroke.first_point + stroke.point_count, int64_t(s.points.size()));
            if (i > 0) {
                ASSERT_LE(s.strokes[i - 1].kind, stroke.kind) << i;
            }
            points += stroke.point_count;
        }
        // Together with the range check above this ties the strokes to the point array: the counts
        // add up to its size, so points without a stroke would show as a difference.
        EXPECT_EQ(points, int64_t(s.points.size()));
        EXPECT_EQ(s.strokes.front().kind, 0);
    }
}

// A run of a narrow picture into a small video; `observe` sees every canvas.
struct RunResult {
    uint64_t strokes = 0;
    std::vector<size_t> frame_hashes;
    std::string error;
};

RunResult run(const std::filesystem::path& picture, const std::filesystem::path& out,
              ArtistDrawingSettings settings, double fps,
              std::function<bool(int64_t, int64_t)> progress = {}, ArtistRunOptions options = {}) {
    RunResult result;
    // Hashing is only the default; a caller that brings its own observer gets no hashes. The
    // lambda refers to the local result, which lives until the call below has returned. The hash
    // length is that of the full HD canvas, not of the 320 x 180 video.
    if (!options.frame_observer) {
        options.frame_observer = [&](int64_t, const uint8_t* canvas) {
            result.frame_hashes.push_back(std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(canvas), 1920 * 1080 * 4)));
        };
    }
    try {
        result.strokes =
            write_artist_video(picture, 320, 180, fps, settings, out, progress, options);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

TEST(ArtistRun, DrawsAndHoldsTheFinishedDrawingWithoutThePencil) {
    const auto dir = testing::scratch_folder("run");
    // The second value is the duration in seconds: 1.0 at 30 frames per second gives the 30 frames
    // expected below.
    const ArtistDrawingSettings settings{false, 1.0, true};
    std::vector<int64_t> calls;
    const RunResult a =
        run(narrow_picture(), dir / "a.mp4", settings, 30, [&](int64_t done, int64_t total) {
            EXPECT_EQ(total, 30);
            calls.push_back(done);
            return true;
        });
    ASSERT_EQ(a.error, "");
    EXPECT_GT(a.strokes, 10u);
    ASSERT_EQ(a.frame_hashes.size(), 30u);
    // 30 frames, 3 held: frame 26 shows every point under the pencil, 27..29 without it.
    EXPECT_NE(a.frame_hashes[26], a.frame_hashes[27]);
    EXPECT_EQ(a.frame_hashes[27], a.frame_hashes[28]);
    EXPECT_EQ(a.frame_hashes[28], a.frame_hashes[29]);
    EXPECT_NE(a.frame_hashes[0], a.frame_hashes[1]);
    // Progress: (0, total) first and from the hook, then 1..30.
    ASSERT_GE(calls.size(), 31u + 3);
    for (size_t i = 0; i + 30 < calls.size(); ++i)
        EXPECT_EQ(calls[i], 0);
    EXPECT_EQ(calls.back(), 30);
    EXPECT_EQ(
        testing::ffprobe_value(dir / "a.mp4", "stream=codec_name,width,height,nb_frames", "v:0"),
        "h264\n320\n180\n30");
    // Has to come before the second run, which adds b.mp4 to the same folder. One name alone also
    // shows that no temporary file was left.
    EXPECT_EQ(files_in(dir), std::vector<std::filesystem::path>{"a.mp4"});

    // The same picture again: the same strokes and the same canvas in every frame.
    const RunResult b = run(narrow_picture(), dir / "b.mp4", settings, 30);
    EXPECT_EQ(b.strokes, a.strokes);
    EXPECT_EQ(b.frame_hashes, a.frame_hashes);
}

TEST(ArtistRun, ColourModeDrawsInColourPencils) {
    const auto dir = testing::scratch_folder("run");
    const RunResult r = run(narrow_picture(), dir / "c.mp4", {true, 1.0, false}, 2);
    ASSERT_EQ(r.error, "");
    EXPECT_GT(r.strokes, 10u);
    EXPECT_EQ(testing::ffprobe_value(dir / "c.mp4", "stream=nb_frames", "v:0"), "2");
}

TEST(ArtistRun, ABlankPictureIsDrawnDark) {
    const auto dir = testing::scratch_folder("run");
    // White paper offers no outlines, yet the run must succeed and still find strokes to draw.
    const RunResult r = run(white_picture(), dir / "w.mp4", {false, 1.0, true}, 1);
    ASSERT_EQ(r.error, "");
    EXPECT_GT(r.strokes, 0u);
}

TEST(ArtistRun, FailuresLeaveNoFileAndKeepAnExistingOutput) {
    const auto dir = testing::scratch_folder("run");
    const auto out = dir / "keep.mp4";
    testing::write_file(out, "old");
    testing::write_file(dir / "junk.png", "junk");
    testing::write_file(dir / "empty.png", "");
    const auto narrow = testing::ffmpeg_fixture(
        "ten.png", {"-f", "lavfi", "-i", "color=red:size=10x1000", "-frames:v", "1"});
    bool planned = false;
    // The hook takes the place of the planner and adds no strokes, so the run ends with "nothing
    // to draw" after the analysis. In the cancelled cases the same kind of hook only tells whether
    // planning was reached.
    ArtistRunOptions nothing;
    nothing.plan = [&](DrawingState&) { planned = true; };
    ArtistRunOptions spy;
    spy.plan = [&](DrawingState&) { planned = true; };
    struct Case {
        const char* name;
        std::filesystem::path picture;
        std::function<bool(int64_t, int64_t)> progress;
        ArtistRunOptions options;
        std::string error;
        bool plans;
    };
    // The counter of the second cancelled case says no on its third call, which is still before
    // planning. The mid-run case stops at frame 10 and uses the real planner; its last value is
    // false only because no hook is there to set the flag.
    const Case cases[] = {
        {"missing", dir / "none.png", {}, {}, "could not open the picture", false},
        {"empty", dir / "empty.png", {}, {}, "could not open the picture", false},
        {"not a picture", dir / "junk.png", {}, {}, "could not open the picture", false},
        {"too narrow", narrow, {}, {}, "the picture is too narrow to draw", false},
        {"nothing planned", narrow_picture(), {}, nothing, "the picture has nothing to draw", true},
        {"cancelled first", narrow_picture(), [](int64_t, int64_t) { return false; }, spy,
         "cancelled", false},
        {"cancelled in the analysis", narrow_picture(),
         [n = 0](int64_t, int64_t) mutable { return ++n < 3; }, spy, "cancelled", false},
        {"cancelled mid-run",
         narrow_picture(),
         [](int64_t done, int64_t) { return done < 10; },
         {},
         "cancelled",
         false},
    };
    for (const Case& c : cases) {
        // Both hooks share this flag by reference, so it has to be cleared before each case.
        planned = false;
        const RunResult r = run(c.picture, out, {false, 1.0, true}, 30, c.progress, c.options);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(planned, c.plans) << c.name;
        // The old content must survive a run that fails before writing as well as one cancelled
        // after ten frames, so the new video may not touch this path until it is complete.
        std::ifstream in(out);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "old") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "keep.vemo-tmp.mp4")) << c.name;
    }
}

TEST(ArtistRunSlow, FortySecondsHoldTheLastNinetyFramesWithoutThePencil) {
    const auto dir = testing::scratch_folder("run");
    const RunResult r = run(narrow_picture(), dir / "long.mp4", {false, 40.0, true}, 30);
    ASSERT_EQ(r.error, "");
    // 40 s x 30 = 1200 frames, of which the last 90 are held, so the drawing covers frames 0 to
    // 1109.
    ASSERT_EQ(r.frame_hashes.size(), 1200u);
    EXPECT_NE(r.frame_hashes[1109], r.frame_hashes[1110]); // the pencil leaves after 1110 frames
    for (size_t n = 1111; n < 1200; ++n)
        ASSERT_EQ(r.frame_hashes[n], r.frame_hashes[1110]) << n;
    EXPECT_EQ(testing::ffprobe_value(dir / "long.mp4", "stream=nb_frames", "v:0"), "1200");
}

} // namespace
} // namespace vemo::montage
