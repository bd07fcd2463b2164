/*
 * Checks how timed overlays become numbered PNG frames, along with the title helpers for text
 * files, stroke paths, stroke styles and fonts. The writer tests pass a run folder and a number
 * that tells the outputs in it apart, then count the files or read pixels back. A writer returns
 * the folder it filled, or an empty path when there is nothing to draw, and a sequence writer
 * reports its frame rate through a pointer that may be null. Frame counts include both ends, so a
 * sequence has ceil(rate x seconds) + 1 frames, and a title trace has one more.
 */
#include "montage/graphics/prerender.h"
#include "montage/graphics/title_font.h"

#include "engine/runtime/cancel.h"
#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted. With six-digit padding the
// text order is also the frame order, which lets tests take front() and back() as the first and
// last frame.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

vemo::LiveEffectsChoice effects_of(std::vector<int> ids) {
    vemo::LiveEffectsChoice c;
    c.ids = std::move(ids);
    return c;
}

// The rate is first held between 1 and 60. If the frames would then pass the cap, the rate drops
// to (cap - 1 - extra) / d, but not below 15 or below a requested rate that is already lower. For
// 30 fps over 200 s, 6001 frames are too many, so the rate becomes 3599 / 200 = 17.995 and 3600
// frames remain. Over 1000 s the same step would give 3.6, so 15 wins and the cap is exceeded.
TEST(Prerender, FramePlansClampThinAndCap) {
    const struct {
        double fps, d;
        long long cap;
        int extra;
        double rate;
        long long frames;
    } cases[] = {
        {30, 10, 3600, 0, 30, 301},
        {30, 200, 3600, 0, 3599.0 / 200, 3600},
        {30, 1000, 3600, 0, 15, 15001}, // the floor keeps more frames than the cap
        {0, 2, 3600, 0, 1, 3},
        {-5, 2, 3600, 0, 1, 3},
        {240, 1, 3600, 0, 60, 61},
        {60, 65.96, 3600, 0, 3599 / 65.96, 3600}, // ceil would give 3601
        {10, 1000, 3600, 0, 10, 10001},           // a rate under 15 is kept
        {30, 0.001, 1200, 0, 30, 2},              // a 0 s graphic
        {30, 40, 900, 1, 898.0 / 40, 900},        // traces take two extra frames
        {20, 4, 900, 1, 20, 82},
    };
    for (const auto& c : cases) {
        const SequencePlan plan = plan_sequence(c.fps, c.d, c.cap, c.extra);
        EXPECT_NEAR(plan.rate, c.rate, 1e-9) << c.fps << " " << c.d;
        EXPECT_EQ(plan.frames, c.frames) << c.fps << " " << c.d;
    }
    // Six digits are a minimum width, not a limit: a longer number keeps all its digits instead of
    // being cut.
    EXPECT_EQ(sequence_frame_name(0), "000000.png");
    EXPECT_EQ(sequence_frame_name(1234567), "1234567.png");
}

TEST(Prerender, ClipEffectsBecomeProjectSizedStraightAlphaPngs) {
    const fs::path run = testing::scratch_folder("clipfx");
    double rate = 0;
    const fs::path folder =
        write_clipfx_sequence(run, effects_of({5, 13}), 1.0, 96, 54, 10, 7, &rate);
    // The folder name ends in the number passed in, here 7, so two sequences of one run need
    // different numbers.
    ASSERT_EQ(folder, run / "vemo_clipfx_seq_7");
    EXPECT_EQ(rate, 10);
    const std::vector<std::string> names = files_in(folder);
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "000000.png");
    EXPECT_EQ(names.back(), "000010.png");
    const fs::path first = folder / "000005.png";
    // The pixel format rgba shows that the alpha channel reached the file. PNG stores straight
    // alpha, so the premultiplied canvas has to be converted on the way out.
    EXPECT_EQ(testing::ffprobe_value(first, "stream=width,height,pix_fmt"), "96\n54\nrgba");
    QImage image(QString::fromStdString(first.string()));
    // Both counts must be above zero: clear pixels show that no background was painted under the
    // effects, inked ones that the effects were drawn at all.
    int clear = 0, inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            (qAlpha(image.pixel(x, y)) == 0 ? clear : inked)++;
    EXPECT_GT(clear, 0);
    EXPECT_GT(inked, 0);
}

TEST(Prerender, WritersProduceNothingForNothingToDraw) {
    const fs::path run = testing::scratch_folder("nothing");
    // Starting from 5 makes the 1 after the first call meaningful: the writer sets the rate even
    // when it writes nothing.
    double rate = 5;
    EXPECT_TRUE(write_clipfx_sequence(run, effects_of({}), 2, 64, 36, 30, 1, &rate).empty());
    EXPECT_EQ(rate, 1);
    // Clip effects this short are dropped, unlike a graphic of no length, which still gets two
    // frames.
    EXPECT_TRUE(write_clipfx_sequence(run, effects_of({5}), 0.001, 64, 36, 30, 2, &rate).empty());
    EXPECT_TRUE(write_clipfx_sequence(run, effects_of({5}), 1, 0, 36, 30, 3, &rate).empty());
    EXPECT_TRUE(write_graphic_frame(run, vemo::Graphic{}, 64, 0, 4).empty());
    vemo::Title empty;
    empty.text.clear();
    EXPECT_TRUE(write_title_spin_sequence(run, empty, 64, 36, 30, 5, &rate).empty());
    // One point has no segment to trace, so the title counts as having no path.
    vemo::Title lone;
    lone.path = {{0.5, 0.5}};
    EXPECT_TRUE(write_title_trace_sequence(run, lone, 64, 36, 30, 6, 0, 1, true, &rate).empty());
    EXPECT_FALSE(fs::exists(run / "vemo_title_trace_6")); // checked before anything is made
    vemo::Title one_per_stroke;
    one_per_stroke.path = {{0.1, 0.1}, {0.9, 0.9}};
    // The second stroke starts at point 1, which leaves one point in each stroke. Two points are
    // there, but no stroke has a segment.
    one_per_stroke.path_stroke = {1};
    EXPECT_TRUE(
        write_title_trace_sequence(run, one_per_stroke, 64, 36, 30, 7, 0, 1, true, &rate).empty());
}

TEST(Prerender, AGraphicFrameKeepsItsColourAtHalfOpacity) {
    const fs::path run = testing::scratch_folder("graphic");
    vemo::Graphic g;
    // On the 80 x 40 frame this box covers x 20 to 60 and y 10 to 30, so pixel (2, 2) lies outside
    // it and (40, 20) is its centre.
    g.x = 0.25, g.y = 0.25, g.width = 0.5, g.height = 0.5;
    g.fill = 0x4472C4;
    g.outline_width = 0;
    g.opacity = 0.5;
    const fs::path folder = write_graphic_frame(run, g, 80, 40, 3);
    ASSERT_EQ(files_in(folder), std::vector<std::string>{"frame.png"});
    const QImage image(QString::fromStdString((folder / "frame.png").string()));
    ASSERT_EQ(image.size(), QSize(80, 40));
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    // The tolerance of 3 takes up the rounding of a colour that was multiplied by half alpha and
    // divided again.
    const QColor centre = QColor::fromRgba(image.pixel(40, 20));
    EXPECT_NEAR(centre.alpha(), 128, 3);
    // Premultiplied bytes stored as straight alpha would halve the colour.
    EXPECT_NEAR(centre.red(), 0x44, 3);
    EXPECT_NEAR(centre.green(), 0x72, 3);
    EXPECT_NEAR(centre.blue(), 0xC4, 3);
}

// The three calls use one number and therefore one folder. They need 2 frames for 0 s, then 5 x 1
// + 1 = 6, then ceil(5 x 0.1) + 1 = 2.
TEST(Prerender, AZeroLengthGraphicGetsTwoFramesAndASecondCallReplacesTheFirst) {
    const fs::path run = testing::scratch_folder("graphic_seq");
    vemo::Graphic g;
    g.start = 2, g.end = 2;
    double rate = 0;
    const fs::path folder = write_graphic_sequence(run, g, 64, 36, 30, 9, &rate);
    EXPECT_EQ(files_in(folder).size(), 2u);
    g.end = 3;
    ASSERT_EQ(write_graphic_sequence(run, g, 64, 36, 5, 9, &rate), folder);
    EXPECT_EQ(files_in(folder).size(), 6u);
    g.end = 2.1;
    write_graphic_sequence(run, g, 64, 36, 5, 9, &rate);
    EXPECT_EQ(files_in(folder).size(), 2u); // nothing of the longer run is left behind
}

// A graphic lasting far past the timeline is painted only as far as the timeline shows it; a
// cancel stops it between frames; a full disk is named as such.
TEST(Prerender, SequencesStopAtTheTimelineAtACancelAndAtAFullDisk) {
    vemo::Graphic g;
    g.start = 0.5;
    g.end = 1000000;
    g.entrance = 1;
    const fs::path run = testing::scratch_folder("graphic_long");
    double rate = 0;
    // The braces hold the seconds that the timeline shows. They replace the graphic's own length
    // of almost a million seconds before the plan is made, so the rate stays at 30 instead of
    // being thinned for the cap.
    const fs::path folder = write_graphic_sequence(run, g, 64, 36, 30, 1, &rate, {1.2});
    EXPECT_EQ(rate, 30);
    EXPECT_EQ(files_in(folder).size(), 37u); // ceil(30 x 1.2) + 1
    vemo::Title spin;
    spin.text = "Spin";
    spin.emphasis = 4;
    spin.end = 1000000;
    // The same limit holds for titles: 10 x 0.5 + 1 = 6 frames.
    const fs::path spun = write_title_spin_sequence(run, spin, 64, 36, 10, 2, &rate, {0.5});
    EXPECT_EQ(files_in(spun).size(), 6u);

    // The token is already set when the writers start, so they have to look at it during the work
    // and throw instead of returning a folder.
    const CancelToken cancelled{true};
    EXPECT_THROW(write_graphic_sequence(run, g, 64, 36, 30, 3, &rate, {1.2, &cancelled}),
                 vemo::CancelledError);
    vemo::LiveEffectsChoice effects;
    effects.ids = {1};
    EXPECT_THROW(write_clipfx_sequence(run, effects, 2, 64, 36, 30, 4, &rate, {2, &cancelled}),
                 vemo::CancelledError);

    // 60 s at 30 fps are 1801 frames of 320 x 180, far more than 256 KiB can hold, so the write
    // has to fail partway.
    testing::SmallDisk disk(256 * 1024);
    // Skipping leaves the test at this point, so checks that need no small disk belong above it.
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    // The message matters here, not just the type, so the exception is caught by hand. ADD_FAILURE
    // records the missing exception without throwing.
    try {
        write_graphic_sequence(disk.folder(), g, 320, 180, 30, 5, &rate, {60});
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is full"), std::string::npos) << e.what();
    }
}

// Both builds use the number 1, so nothing but the run folder keeps their files apart.
TEST(Prerender, TwoBuildsAtOnceKeepToTheirOwnRunFolders) {
    const fs::path a = make_prerender_run_folder();
    const fs::path b = make_prerender_run_folder();
    ASSERT_NE(a, b);
    struct stat info {};
    ASSERT_EQ(::stat(a.c_str(), &info), 0);
    // The mask removes the file type bits. What remains must be access for the owner alone, as the
    // folder holds the user's pictures and titles while a build runs.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::path fa, fb;
    std::thread other(
        [&] { fb = write_clipfx_sequence(b, effects_of({2}), 2, 48, 27, 10, 1, nullptr); });
    fa = write_clipfx_sequence(a, effects_of({5, 6}), 1, 48, 27, 10, 1, nullptr);
    // The thread assigns fb, so it may be read only after the join.
    other.join();
    EXPECT_EQ(files_in(fa).size(), 11u);
    EXPECT_EQ(files_in(fb).size(), 21u);
    EXPECT_EQ(fa.parent_path(), a);
    EXPECT_EQ(fb.parent_path(), b);
    // These folders come from make_prerender_run_folder, not from the scratch helper, so the test
    // removes them itself.
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(Prerender, TitleTextFilesKeepTheRawBytes) {
    const fs::path run = testing::scratch_folder("text");
    // The text mixes what a careless writer would change: a percent sign, a CR LF pair, two-byte
    // UTF-8 letters, a backslash followed by n, quotes and a colon.
    const std::string text = "50% off\r\n\xC3\xA9t\xC3\xA9 \\n 'q' :";
    const fs::path file = write_title_text_file(run, text, 12);
    EXPECT_EQ(file, run / "vemo_montage_12.txt");
    // Binary mode keeps the reading side from translating line ends, which would hide a
    // difference.
    std::ifstream in(file, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, text);
    try {
        // The writer does not create the folder it is given, so a missing one has to end in this
        // error.
        write_title_text_file(run / "missing", "x", 1);
        FAIL() << "no error for a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot create a temporary text file for a title");
    }
}

TEST(Prerender, PartialPathsCutStrokesAndIgnoreBadStrokeStarts) {
    const std::vector<vemo::Point> p = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    using Lines = std::vector<std::vector<vemo::Point>>;
    const struct {
        std::vector<std::uint64_t> starts;
        double covered;
        Lines expected;
    } cases[] = {
        {{}, 0, {}},
        {{}, 1.5, {{{0, 0}, {1, 0}, {1.5, 0}}}},
        {{}, 9, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}}},
        {{2}, 1.5, {{{0, 0}, {1, 0}}, {{2, 0}, {2.5, 0}}}},
        {{0, 2, 2, 1, 7}, 1.5, {{{0, 0}, {1, 0}}, {{2, 0}, {2.5, 0}}}}, // 0, repeats, 7 ignored
        {{1, 2}, 2, {{{2, 0}, {3, 0}, {4, 0}}}}, // one-point strokes add no segment
    };
    for (const auto& c : cases)
        EXPECT_EQ(partial_path(p, c.starts, c.covered), c.expected) << c.covered;
}

TEST(Prerender, StrokeStylesFollowTheFirstMatchingEffect) {
    // At size 100 the outline is 8 pixels wide and takes the colour passed as the third argument.
    const TitleStrokeStyle neon = title_stroke_style({2, 6}, 100, 0x123456);
    EXPECT_TRUE(neon.outline);
    EXPECT_EQ(neon.outline_colour, 0x123456u);
    EXPECT_EQ(neon.outline_width, 8);
    const TitleStrokeStyle small = title_stroke_style({5}, 10, 0);
    EXPECT_EQ(small.outline_width, 2); // at least 2 pixels
    EXPECT_TRUE(small.shadow);
    EXPECT_EQ(small.shadow_offset, 1);
    EXPECT_EQ(title_stroke_style({8}, 100, 0).shadow_offset, 3);
    EXPECT_FALSE(title_stroke_style({3, 9}, 100, 0).outline);
    // Black gets the light contrast colour and white the dark one; the trace test below expects
    // the same two values in its pixels.
    EXPECT_EQ(contrast_color(0x000000), 0xF2F5FAu);
    EXPECT_EQ(contrast_color(0xFFFFFF), 0x101216u);
}

// A path with no outline of its own is drawn over a wider line in the contrast colour, so that it
// shows on any picture. The path runs through the middle of the frame, so the pixels at x 80 cross
// it.
TEST(Prerender, CentredTracesWithoutOutlineGetTheContrastOutline) {
    const fs::path run = testing::scratch_folder("trace");
    vemo::Title t;
    t.start = 0, t.end = 1;
    t.size = 100; // line 7 px wide at y 45, in an outline 15 px wide
    t.path = {{-1, 0}, {1, 0}};
    const struct {
        std::int32_t colour;
        QRgb outline;
    } cases[] = {{0x000000, 0xFFF2F5FA}, {0xFFFFFF, 0xFF101216}, {0x2060C0, 0xFFF2F5FA}};
    for (const auto& c : cases) {
        t.color = c.colour;
        double rate = 0;
        // The low byte of the colour serves as the sequence number: 0, 255 and 192, so each case
        // writes to its own folder.
        const fs::path folder =
            write_title_trace_sequence(run, t, 160, 90, 10, c.colour & 0xFF, 0, 1, false, &rate);
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(files_in(folder).size(), 12u); // ceil(10 x 1) + 2
        const QImage first(QString::fromStdString((folder / "000000.png").string()));
        EXPECT_EQ(first.pixel(80, 45), 0u) << "nothing is drawn at progress 0";
        const QImage last(QString::fromStdString((folder / "000011.png").string()));
        // Row 39 is 6 pixels from the line's centre: beyond the 3.5 pixels that half the line
        // takes, but within the 7.5 of half the outline. Row 45 hits the line itself.
        EXPECT_EQ(last.pixel(80, 39), c.outline) << c.colour;
        EXPECT_EQ(last.pixel(80, 45), 0xFF000000u | c.colour) << c.colour;
    }
}

// Two seconds at 5 fps give frames 0 to 10, so frame 5 is the exact middle of the rise. The title
// is also turned, and the turned text still has to be wholly outside the frame at both ends.
TEST(Prerender, CreditsSpinRisesFromTheBottomToTheTop) {
    const fs::path run = testing::scratch_folder("spin");
    vemo::Title t;
    t.kind = TitleKind::credits;
    t.text = "Credits";
    t.size = 20;
    t.start = 0, t.end = 2;
    t.rotation = 5;
    double rate = 0;
    const fs::path folder = write_title_spin_sequence(run, t, 160, 90, 5, 4, &rate);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(files_in(folder).size(), 11u);
    // Returns the first and last row with any ink. For an empty frame the second value stays -1,
    // which is what the end frames are tested for.
    auto ink_rows = [&](const char* name) {
        const QImage image(QString::fromStdString((folder / name).string()));
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    top = std::min(top, y), bottom = std::max(bottom, y);
        return std::pair{top, bottom};
    };
    EXPECT_EQ(ink_rows("000000.png").second, -1); // just below the bottom edge
    EXPECT_EQ(ink_rows("000010.png").second, -1); // just above the top edge
    // Row 45 is half the frame height, so halfway through the text has to reach across it.
    const auto middle = ink_rows("000005.png");
    EXPECT_LT(middle.first, 45);
    EXPECT_GT(middle.second, 45);
}

TEST(TitleFontFile, StoredFilesWindowsFilesAndFallBacks) {
    vemo::Title t;
    const fs::path fallback = find_title_font_file(t); // "C:\Windows\Fonts\segoeui.ttf"
    EXPECT_TRUE(fs::exists(fallback));
    TitleFont font;
    EXPECT_TRUE(font.load(fallback));

    // The stored path differs in case from the usual Windows spelling and uses backslashes. It
    // still has to be recognised and led to an installed serif face instead of the general
    // fallback.
    t.font_file = "C:\\WINDOWS\\Fonts\\Times.TTF";
    const fs::path serif = find_title_font_file(t);
    EXPECT_NE(serif, fallback);
    EXPECT_NE(serif.string().find("Serif"), std::string::npos) << serif;

    // A stored file that does not exist gives the same font as an untouched title, not an empty
    // path.
    t.font_file = "/nowhere/at/all.ttf";
    EXPECT_EQ(find_title_font_file(t), fallback);

    // A stored name that is not UTF-8 is a name of bytes, not an error.
    const fs::path odd = testing::scratch_folder("font") / "f\xE9.ttf";
    fs::copy_file(fallback, odd);
    t.font_file = odd.string();
    EXPECT_EQ(find_title_font_file(t), odd);
    // Finding the file is not enough: loading has to open it by the same bytes, and into an object
    // that already holds a font.
    EXPECT_TRUE(font.load(odd));
}

} // namespace
} // namespace vemo::montage
