// Pictures of a rich generated project's timeline as the vemo_timeline tool writes them (--shot):
// real media made with ffmpeg, so thumbnails and waveforms come from the workers; zoomed, with a
// range, left to right and right to left. With VEMO_TLPAINT_SHOT_DIR set the pictures are also
// copied there for a person to look at.
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

fs::path video(const std::string& name, const std::string& source, double seconds, int hz) {
    const std::string d = std::to_string(seconds);
    return vemo::testing::ffmpeg_fixture(
        name, {"-f", "lavfi", "-i", source + "=size=320x180:rate=30:duration=" + d, "-f", "lavfi",
               "-i", "sine=frequency=" + std::to_string(hz) + ":duration=" + d, "-c:v", "mpeg4",
               "-q:v", "5", "-c:a", "aac", "-b:a", "64k", "-shortest"});
}

fs::path tone(const std::string& name, double seconds, int hz) {
    return vemo::testing::ffmpeg_fixture(
        name, {"-f", "lavfi", "-i",
               "sine=frequency=" + std::to_string(hz) + ":duration=" + std::to_string(seconds),
               "-af", "volume='0.3+0.7*abs(sin(t*2))':eval=frame", "-ac", "1"});
}

MontageProject rich_project() {
    MontageProject p;
    const fs::path sources[] = {
        video("tl_a.mp4", "testsrc2", 6, 440), video("tl_b.mp4", "smptebars", 5, 660),
        video("tl_c.mp4", "rgbtestsrc", 6, 330), video("tl_d.mp4", "testsrc", 8, 550)};
    for (const fs::path& s : sources) {
        Clip c;
        c.source = s;
        p.clips.push_back(c); // out 0: each plays to the end of its source
    }
    p.clips[1].keyframes.push_back({.time = 1.5});
    p.clips[2].mute = true;
    p.transitions.resize(3);
    p.transitions[0].push_back({.type = 1, .duration = 1});
    p.transitions[2].push_back({.type = 5, .duration = 0.8});
    Title t;
    t.text = "Opening title";
    t.start = 0.5;
    t.end = 4;
    t.animations = {1};
    p.titles.push_back(t);
    Title cue;
    cue.kind = TitleKind::subtitle;
    cue.text = "Hello there";
    cue.start = 6;
    cue.end = 9;
    p.titles.push_back(cue);
    Graphic g;
    g.start = 3;
    g.end = 12;
    p.graphics.push_back(g);
    AudioClip a;
    a.source = tone("tl_voice.wav", 7, 300);
    a.start = 9;
    a.fade_in = 1;
    a.fade_out = 1.5;
    a.volume_keyframes = {
        {.time = 0, .volume = 1}, {.time = 3, .volume = 1.6}, {.time = 6, .volume = 0.4}};
    p.audio_clips.push_back(a);
    p.audio.music = tone("tl_music.m4a", 14, 200);
    p.grade.contrast = 1.2;
    normalise_project(p);
    return p;
}

int distinct_colours(const QImage& image, int top, int bottom, int left, int right) {
    std::set<QRgb> seen;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST(TimelineShotSlow, RichProjectShowsThumbnailsWaveformsRangeInBothDirections) {
    const fs::path folder = vemo::testing::scratch_folder("tlpaint-shot");
    const fs::path project = folder / "rich.vemo";
    std::string error;
    ASSERT_TRUE(save_project(rich_project(), project, error)) << error;
    const char* keep = std::getenv("VEMO_TLPAINT_SHOT_DIR");
    // The third picture holds a transition chip dragged towards the last boundary (no release).
    const std::string steps = "select clip 1; zoom 1.6 -1; range 4 9; playhead 6";
    const std::string drag = steps + "; press 595 82; move 700 82; move 1000 82; move 1310 82";
    for (const int shot : {0, 1, 2}) {
        const bool rtl = shot == 1;
        const char* name = shot == 0 ? "timeline_en.png"
                           : rtl     ? "timeline_ar.png"
                                     : "timeline_drag.png";
        const fs::path png = folder / name;
        std::vector<std::string> args = {
            VEMO_TIMELINE_TOOL,       "--size", "1400x260",   "--do",
            shot == 2 ? drag : steps, "--shot", png.string(), project.string()};
        if (rtl)
            args.insert(args.begin() + 1, "--rtl");
        std::string out, err;
        ASSERT_EQ(vemo::testing::run_program(args, &out, &err), 0) << err;
        QImage image(QString::fromStdString(png.string()));
        ASSERT_EQ(image.width(), 1400);
        ASSERT_EQ(image.height(), 260);
        // Thumbnails make the clip row many-coloured; plain blocks would give a handful.
        EXPECT_GT(distinct_colours(image, 32, 70, 108, 1390), 100);
        // The range band in the ruler.
        bool range = false;
        for (int x = 108; x < 1390 && !range; ++x)
            range = image.pixelColor(x, 7) == QColor(255, 107, 107);
        EXPECT_EQ(range, shot != 2); // pressing the chip ends the range selection
        if (shot == 2) {
            bool ghost = false;
            for (int x = 108; x < 1390 && !ghost; ++x)
                ghost = image.pixelColor(x, 76) == QColor(39, 107, 208);
            EXPECT_TRUE(ghost) << out;
        }
        if (keep)
            fs::copy_file(png, fs::path(keep) / png.filename(),
                          fs::copy_options::overwrite_existing);
    }
}

// The file name strip of a clip begins where the clip begins, in both directions: right to left
// a clip starts at its right edge, and a name drawn from the left edge lost its first letters
// under the clip's end handle.
TEST(TimelineShot, ClipNameStandsWhereTheClipStartsInBothDirections) {
    const fs::path folder = vemo::testing::scratch_folder("tlpaint-names");
    MontageProject p;
    for (const char* name : {"a_rather_long_clip_name.mp4", "second_clip_with_long_name.mp4"}) {
        Clip c;
        c.source = vemo::testing::ffmpeg_fixture(
            name, {"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=3", "-c:v", "mpeg4"});
        c.out = 3;
        p.clips.push_back(c);
    }
    normalise_project(p);
    const fs::path project = folder / "names.vemo";
    std::string error;
    ASSERT_TRUE(save_project(p, project, error)) << error;
    const auto bright = [](QRgb px) {
        return qRed(px) > 220 && qGreen(px) > 220 && qBlue(px) > 220;
    };
    for (const bool rtl : {false, true}) {
        const fs::path png = folder / (rtl ? "names_ar.png" : "names_en.png");
        std::vector<std::string> args = {VEMO_TIMELINE_TOOL, "--size", "1000x200", "--do",
                                         "x 0; x 3", "--shot", png.string(), project.string()};
        if (rtl)
            args.insert(args.begin() + 1, "--rtl");
        std::string out, err;
        ASSERT_EQ(vemo::testing::run_program(args, &out, &err), 0) << err;
        int start = 0, end = 0;
        ASSERT_EQ(std::sscanf(out.c_str(), "x %d\nx %d", &start, &end), 2) << out;
        const QImage image(QString::fromStdString(png.string()));
        ASSERT_FALSE(image.isNull());
        // The strip is the dark band at the bottom of the clip's block.
        const int mid = (start + end) / 2;
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(mid, y) == QColor(33, 35, 43)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0) << "no name strip in " << png;
        int first = -1, last = -1;
        for (int x = std::min(start, end); x <= std::max(start, end); ++x)
            for (int y = top; y <= bottom; ++y)
                if (bright(image.pixel(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        ASSERT_GE(first, 0) << "no name drawn in " << png;
        const int lead = rtl ? start - last : first - start; // text begins this far from the start
        EXPECT_GE(lead, 0) << png;
        EXPECT_LT(lead, 12) << png;
    }
}

} // namespace
} // namespace vemo::gui
