// The edit pane's cut list after split, delete and reorder, rendered by the engine's cut-list
// render and checked with the ffmpeg tools: length, segment order by colour, letterboxing.
#include "preview/edit_pane.h"

#include "engine/ops/cut_list.h"
#include "engine/runtime/progress_tracker.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::gui {
namespace {

using vemo::testing::ffmpeg_fixture;
using vemo::testing::ffprobe_value;

// 3 s at 10 fps: red, then green, then blue, one second each.
std::filesystem::path colour_clip() {
    return ffmpeg_fixture("er-colours.mp4",
                          {"-f", "lavfi", "-i",
                           "color=c=red:s=64x48:r=10:d=1[a];color=c=lime:s=64x48:r=10:d=1[b];"
                           "color=c=blue:s=64x48:r=10:d=1[c];[a][b][c]concat=n=3[out0]",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

std::filesystem::path wide_white_clip() {
    return ffmpeg_fixture("er-white.mp4",
                          {"-f", "lavfi", "-i", "color=c=white:s=128x48:r=10:d=1", "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

struct Rgb {
    int r, g, b;
};

// The pixel at (x, y) of the picture shown at `seconds`, decoded by the ffmpeg tool.
Rgb pixel_at(const std::filesystem::path& file, double seconds, int x, int y, int width) {
    std::string out;
    const int rc = vemo::testing::run_program(
        {"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", file.string(), "-frames:v",
         "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        &out);
    EXPECT_EQ(rc, 0);
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    if (out.size() < at + 3)
        return {-1, -1, -1};
    return {static_cast<unsigned char>(out[at]), static_cast<unsigned char>(out[at + 1]),
            static_cast<unsigned char>(out[at + 2])};
}

TEST(EditRender, SplitDeleteReorderRendersInOrderAndLetterboxed) {
    const auto colours = colour_clip();
    const auto white = wide_white_clip();
    EditClipboard clipboard;
    EditPane pane(clipboard, false);
    pane.set_sources({colours, white}, nullptr);
    pane.set_playhead(1.0);
    pane.run_command(EditCommand::split);
    pane.set_playhead(2.0);
    pane.run_command(EditCommand::split);
    pane.select(1); // green
    pane.run_command(EditCommand::remove);
    pane.move_segment(1, 0); // blue before red
    const auto parts = pane.cut_list();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (TimelinePart{colours, 2'000'000, 3'000'000}));
    EXPECT_EQ(parts[1], (TimelinePart{colours, 0, 1'000'000}));
    EXPECT_EQ(parts[2], (TimelinePart{white, 0, 1'000'000}));

    const auto output = vemo::testing::scratch_folder("er") / "cut.mp4";
    ProgressTracker tracker;
    const int entry = tracker.add("render", 0);
    ff::VideoJobSettings settings;
    settings.preset = 0;
    ff::render_edit(parts, output, settings, &tracker, entry);

    const double length = std::stod(ffprobe_value(output, "format=duration"));
    EXPECT_NEAR(length, pane.total_duration(), 0.1 + 0.05);
    const int width = std::stoi(ffprobe_value(output, "stream=width", "v:0"));
    const int height = std::stoi(ffprobe_value(output, "stream=height", "v:0"));
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 48);
    const Rgb first = pixel_at(output, 0.5, width / 2, height / 2, width);
    const Rgb second = pixel_at(output, 1.5, width / 2, height / 2, width);
    const Rgb third = pixel_at(output, 2.5, width / 2, height / 2, width);
    EXPECT_GT(first.b, 180);
    EXPECT_LT(first.r, 80);
    EXPECT_GT(second.r, 180);
    EXPECT_LT(second.b, 80);
    EXPECT_GT(third.r, 200);
    EXPECT_GT(third.g, 200);
    // The narrower red part is pillarboxed into the wider picture.
    const Rgb edge = pixel_at(output, 1.5, 2, height / 2, width);
    EXPECT_LT(edge.r + edge.g + edge.b, 60);
}

} // namespace
} // namespace vemo::gui
