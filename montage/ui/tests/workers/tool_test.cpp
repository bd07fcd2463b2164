// The editor tool's worker commands, run from outside on a project of media made here.
#include "testing/gui/scratch_data.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/tool_run.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using tool_test::has_line;
using tool_test::ToolRun;

ToolRun run_tool(std::vector<std::string> args) {
    ToolRun run = tool_test::run(VEMO_MONTAGE_WINDOW_TOOL, std::move(args));
    // What the tool said on standard error explains a failing status.
    if (run.code != 0)
        run.out += "stderr: " + run.err;
    return run;
}

TEST(WorkersTool, StillsWaveformsThumbnailsAndPlayback) {
    testing::ScratchData data;
    const auto clip = vemo::testing::clip_mp4(); // 2 s, 320 x 240 with sound
    MontageProject project = testing_workers::project_of({clip, "/nowhere/missing.mp4"}, 2.0);
    project.timeline_leading_gap = 1.0;
    const auto file = data.path() / "workers.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project, file, error)) << error;
    const auto png = data.path() / "still.png";
    const ToolRun run =
        run_tool({"--no-owner", "--no-offer", "--canvas", "640x360", "--null-audio", "--do",
                  "still 0.5 -; still 1.5 " + png.string() +
                      "; still 3.5 -; waveforms; thumbs 0 0 1000; thumbs 1 0",
                  file.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "blank")) << run.out; // the leading gap
    EXPECT_TRUE(has_line(run, "frame 640x360 aspect=1.3333")) << run.out;
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_TRUE(has_line(run, "message open input '/nowhere/missing.mp4': No such file or "
                              "directory (code -2)"))
        << run.out;
    EXPECT_NE(run.out.find("waveform clip.mp4 2.0"), std::string::npos) << run.out;
    EXPECT_TRUE(has_line(run, "thumb 1000 144x108")) << run.out;
    EXPECT_TRUE(has_line(run, "thumb 0 failed")) << run.out; // the missing file
    EXPECT_NE(run.out.find("log: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Cannot create timeline thumbnails for missing.mp4"), std::string::npos)
        << run.out;

    // Playback of the clip alone, from inside it, on the null output.
    project.clips.pop_back();
    ASSERT_TRUE(save_project(project, file, error)) << error;
    const ToolRun play = run_tool(
        {"--no-owner", "--no-offer", "--null-audio", "--do", "play 1.2 1.5", file.string()});
    ASSERT_EQ(play.code, 0) << play.out;
    // Frames start at 1.2 s. The first frame waits for half a second of sound, which a loaded
    // machine (a sanitizer build among many tests) may take most of a second to decode, so the
    // run is long enough for a frame to come whatever the load.
    const std::string lines = "\n" + play.out;
    EXPECT_TRUE(lines.find("\nframe 1.") != std::string::npos ||
                lines.find("\nframe 2.") != std::string::npos)
        << play.out;
    EXPECT_EQ(lines.find("\nframe 0."), std::string::npos) << play.out;
    EXPECT_TRUE(has_line(play, "output: null")) << play.out;
    EXPECT_NE(play.out.find("end playhead="), std::string::npos) << play.out;
}

} // namespace
} // namespace vemo::gui
