/*
 * Checks the layers drawn over the main picture: video overlays, live effect sequences and static
 * graphics. One group of checks searches the written filter text for exact fragments. The other
 * runs a whole graph through pull_montage and measures the bright pixels of chosen frames. The
 * pixel checks rely on a black base clip, so what lights up comes from a layer. The effect and
 * graphic painters are replaced by ones that draw squares of known size and colour, and the run
 * folders they fill are recorded so that their lifetime can be checked too.
 */
#include "montage/render/montage_layers.h"
#include "montage/render/tests/montage_output.h"

#include "testing/fixtures.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Black stays under the cut of 128 that bright_box uses in each channel, so the base clip adds
// nothing to a count.
fs::path black_clip() {
    return testing::ffmpeg_fixture("lay_black.mp4",
                                   {"-f", "lavfi", "-i", "color=c=black:s=320x180:r=25:d=3", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Has the same 16:9 shape as the canvas, which is why the expected overlay height is simply width
// * 9 / 16.
fs::path white_clip() {
    return testing::ffmpeg_fixture("lay_white.mp4",
                                   {"-f", "lavfi", "-i", "color=c=white:s=160x90:r=25:d=3", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Needs at least one clip: the joins are sized with an unsigned size() - 1, which wraps round for
// an empty list. Two clips give one join, a single clip none.
MontageProject project_of(const std::vector<fs::path>& clips, int width = 320, int height = 180) {
    MontageProject project;
    project.width = width;
    project.height = height;
    project.fps = 25;
    for (const fs::path& source : clips) {
        Clip c;
        c.source = source;
        project.clips.push_back(c);
    }
    project.transitions.resize(clips.size() - 1);
    project.timeline_gap.resize(clips.size() - 1);
    return project;
}

std::string overlay_text(const MontageProject& project, double duration) {
    std::ostringstream out;
    std::string current = "[main]";
    write_video_overlays(out, project, duration, current);
    return out.str();
}

// The edges start inside out so that the first bright pixel replaces them. With no bright pixel
// they stay that way, and the count and centre stay 0.
struct Box {
    double left = 1e9, top = 1e9, right = -1, bottom = -1, cx = 0, cy = 0;
    long count = 0;
};

// The pixels whose channel `c` is bright and the others dark enough to tell the layer apart.
Box bright_box(const RgbaFrame& frame, int c) {
    Box box;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = &frame.pixels[(y * frame.width + x) * 4];
            // Channel `c` alone decides: a white pixel counts for each of the three colours, a
            // pure red one for channel 0 only.
            if (p[c] < 128)
                continue;
            box.left = std::min<double>(box.left, x);
            box.top = std::min<double>(box.top, y);
            // Right and bottom are exclusive, so a difference is a size: columns 10 to 19 give
            // left 10, right 20 and width 10. The centre uses pixel middles to agree with this,
            // here 15.
            box.right = std::max<double>(box.right, x + 1);
            box.bottom = std::max<double>(box.bottom, y + 1);
            box.cx += x + 0.5;
            box.cy += y + 0.5;
            ++box.count;
        }
    if (box.count) {
        box.cx /= box.count;
        box.cy /= box.count;
    }
    return box;
}

// Three overlays go in and one may come out. It stands third in the list but is labelled [vov1],
// and no [vov2] may appear.
TEST(VideoOverlayText, SkipsCollapsedWindowsAndTurnsWithAMargin) {
    MontageProject project = project_of({"/media/a.mp4"}, 1920, 1080);
    VideoOverlay late;
    late.source = "/media/o.mp4";
    late.start = 20; // after the end of a 10 s timeline
    late.source_duration = 5;
    VideoOverlay beyond = late;
    beyond.start = 1;
    beyond.in = 6; // past the source's end, out 0
    // Keeps start 1 and the 5 s source from the copies. With in = 1 it reads source seconds 1 to
    // 5, and setpts adds 1 s to put its first picture at the overlay's start.
    VideoOverlay plain = beyond;
    plain.in = 1;
    // A turn this small counts as none, so no rotate may be written.
    plain.rotation = 0.005;
    project.video_overlays = {late, beyond, plain};
    std::string text = overlay_text(project, 10);
    EXPECT_TRUE(has(text, "trim=start=1.000000:end=5.000000,setpts=PTS-STARTPTS+1.000000/TB"))
        << text;
    EXPECT_TRUE(has(text, "[vov1]")) << text;
    EXPECT_FALSE(has(text, "[vov2]"));
    EXPECT_FALSE(has(text, "rotate"));
    project.video_overlays[2].rotation = 30;
    text = overlay_text(project, 10);
    // The rotate filter keeps its input size by default and would cut the corners off. The
    // transparent margin gives them room: 1104 a side is just over half the diagonal of the 1920 x
    // 1080 canvas, about 1101.5.
    EXPECT_TRUE(has(text, ",pad=w=iw+2208:h=ih+2208:x=1104:y=1104:color=0x00000000,rotate=a="
                          "30.000000*PI/180:c=none"))
        << text;
    // The position is worked out for the picture without its margin. If it is 400 wide, w is 2608,
    // (1920 - 400) * 0.65 is 988, and taking off 1104 gives -116, so the picture itself begins at
    // column 988.
    EXPECT_TRUE(has(text, "overlay=x='(W-(w-2208))*(0.650000)-1104'")) << text;
}

// Width keyed from 0.2 to 0.6 over two seconds, at x = y = 0.65; plain and turned.
TEST(VideoOverlayOutput, KeyedWidthPlacesAndSizesThePicture) {
    for (const double rotation : {0.0, 30.0}) {
        MontageProject project = project_of({black_clip()});
        VideoOverlay o;
        o.source = white_clip();
        o.source_duration = 3;
        o.rotation = rotation;
        o.keyframes = {{.time = 0, .width = 0.2}, {.time = 2, .width = 0.6}};
        project.video_overlays.push_back(o);
        const auto graph = test::build_for_test(
            project, {test::whole_source(black_clip(), 3, 25, false)}, {}, 3, false);
        const auto out = test::pull_montage(graph, {25, 50});
        ASSERT_EQ(out.error, "") << graph.graph;
        // At 25 frames a second, frame 25 is 1 s, halfway between the keys (0.4), and frame 50 is
        // 2 s, on the last key (0.6).
        for (const auto& [frame, keyed] : {std::pair{25L, 0.4}, std::pair{50L, 0.6}}) {
            // Widths are rounded up to even. For 0.4 this gives 128 x 72 at left 124.8 and top
            // 70.2, so the centre is expected at 188.8, 106.2.
            const double w = std::ceil(320 * keyed / 2) * 2;
            const double h = w * 9 / 16;
            const Box box = bright_box(out.pictures.at(frame), 0);
            const double left = (320 - w) * 0.65;
            const double top = (180 - h) * 0.65;
            SCOPED_TRACE("rotation " + std::to_string(rotation) + " frame " +
                         std::to_string(frame));
            EXPECT_NEAR(box.cx, left + w / 2, 2);
            EXPECT_NEAR(box.cy, top + h / 2, 2);
            // The 6 % also covers a cut corner: at frame 50 the turned 192 x 108 picture reaches
            // about 94.8 below its centre at 100.8, past row 180, and loses roughly 280 of its
            // 20736 pixels.
            EXPECT_NEAR(static_cast<double>(box.count), w * h, w * h * 0.06);
            // Edges are compared only without a turn, because a turned picture has a wider
            // bounding box: 128 x 72 at 30 degrees spans about 147 columns.
            if (rotation == 0) {
                EXPECT_NEAR(box.left, left, 2);
                EXPECT_NEAR(box.right - box.left, w, 2);
            }
        }
    }
}

// Test painters: a red square for live effects (a sequence), a green one for static graphics.
fs::path paint(const fs::path& folder, const std::string& name, QColor colour, int x, int y, int w,
               int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined pixels, so this clear is what makes everything
    // outside the square transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(x, y, 40, 40, colour);
    painter.end();
    fs::create_directories(folder);
    // EXPECT rather than ASSERT, which would not compile in a function that returns a value.
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).native()), "PNG"));
    return folder;
}

std::string fmt_frame(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", k);
    return name;
}

// Keeps the default writers except for the three replaced here. `run_folders` is captured as a
// pointer, so the vector must outlive the returned writers.
PrerenderWriters test_painters(std::vector<fs::path>* run_folders = nullptr) {
    PrerenderWriters writers = default_prerender_writers();
    writers.make_run_folder = [run_folders] {
        fs::path folder = default_prerender_writers().make_run_folder();
        if (run_folders)
            run_folders->push_back(folder);
        return folder;
    };
    writers.clipfx_sequence = [](const fs::path& run, const LiveEffectsChoice&, double duration,
                                 int w, int h, double, int n, double* rate, const SequenceLimits&) {
        *rate = 5;
        const fs::path folder = run / ("fx_" + std::to_string(n));
        // The end is included: 1 s at the reported rate of 5 paints pictures 0 to 5, six in all.
        for (int k = 0; k <= std::ceil(duration * 5); ++k)
            paint(folder, fmt_frame(k), Qt::red, 0, 0, w, h);
        return folder;
    };
    // Paints in the bottom right corner, clear of the effect's square in the top left.
    writers.graphic_frame = [](const fs::path& run, const Graphic&, int w, int h, int n) {
        return paint(run / ("g_" + std::to_string(n)), "frame.png", Qt::green, w - 40, h - 40, w,
                     h);
    };
    return writers;
}

TEST(LiveEffectsAndGraphics, ShowInTheirWindowsOnly) {
    MontageProject project = project_of({black_clip(), black_clip()});
    project.clips[0].out = project.clips[1].out = 1;
    project.clips[1].effects.ids = {1};
    Graphic graphic;
    graphic.start = 0.4;
    graphic.end = 0.8;
    project.graphics.push_back(graphic);
    std::vector<fs::path> runs;
    const PrerenderWriters writers = test_painters(&runs);
    const std::vector<TimelineClipSource> sources{test::whole_source(black_clip(), 1, 25, false),
                                                  test::whole_source(black_clip(), 1, 25, false)};
    const MontageGraph graph = test::build_for_test(project, sources, {}, 2, false, writers);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(graph.temp_folders, runs);
    // These frames are at 0.2, 0.6, 1.2 and 1.8 s: before the graphic, inside it, and twice in the
    // second clip. Each painted square is 40 x 40, hence the counts of 1600.
    const auto out = test::pull_montage(graph, {5, 15, 30, 45});
    ASSERT_EQ(out.error, "") << graph.graph;
    const auto lit = [&](long frame, int channel) {
        return bright_box(out.pictures.at(frame), channel).count;
    };
    EXPECT_EQ(lit(5, 0), 0);
    EXPECT_EQ(lit(5, 1), 0);
    EXPECT_EQ(lit(15, 1), 1600); // the graphic, 0.4 .. 0.8 s
    EXPECT_EQ(lit(15, 0), 0);
    EXPECT_EQ(lit(30, 0), 1600); // the second clip's effect, 1 .. 2 s
    EXPECT_EQ(lit(30, 1), 0);
    EXPECT_EQ(lit(45, 0), 1600);

    // The preview's switch leaves both out and paints nothing.
    const MontageGraph preview =
        build_montage_graph(project, sources, {}, {0}, 2, 26, 3, false, false, false, 0, writers);
    for (const char* name : {"fxsrc", "vfx", "gsrc", "vg"})
        EXPECT_FALSE(has(preview.graph, std::string("[") + name)) << name;
    EXPECT_TRUE(preview.temp_folders.empty());
    // A finished graph leaves its folders to the caller. They can go only now, after the graph
    // that reads the pictures has been run.
    for (const fs::path& folder : graph.temp_folders)
        fs::remove_all(folder);
}

TEST(LiveEffectsAndGraphics, AFailedBuildLeavesNoFolder) {
    MontageProject project = project_of({black_clip()});
    project.clips[0].effects.ids = {1};
    std::vector<fs::path> runs;
    PrerenderWriters writers = test_painters(&runs);
    writers.clipfx_sequence = [](const fs::path& run, const LiveEffectsChoice&, double, int w,
                                 int h, double, int, double*, const SequenceLimits&) -> fs::path {
        // One picture is written before the throw, so the cleanup has to remove a folder that is
        // not empty.
        paint(run / "fx", "000000.png", Qt::red, 0, 0, w, h);
        throw std::runtime_error("painting failed");
    };
    EXPECT_THROW(test::build_for_test(project, {test::whole_source(black_clip(), 3, 25, false)}, {},
                                      3, false, writers),
                 std::runtime_error);
    // Shows that a folder was really made; without it the next check would have nothing to look
    // at.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(fs::exists(runs[0]));
}

} // namespace
} // namespace vemo::montage
