// The vemo_canvas tool, run from outside as a developer would: steps on the canvas, the final
// state, the shot and the exit statuses.
#include "testing/gui/scratch_data.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/canvas/fixture.h"
#include "montage/ui/tests/support/tool_run.h"
#include "testing/fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using tool_test::has_line;
using tool_test::ToolRun;

// Starts the tool as a separate process and judges it by its exit code, its printed lines and the
// picture it saves. Each test hands over a project file, normally the one demo_project() writes to
// a scratch folder, plus a script of steps for --do. The steps run in order on one canvas, so a
// later position must allow for what earlier steps moved.
ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_CANVAS_TOOL, std::move(args));
}

// One clip whose file the tool's stand-in frame replaces, a title and a graphic.
std::filesystem::path demo_project() {
    MontageProject p = canvas_test::one_clip_project();
    p.clips[0].source = "absent-clip.mp4";
    p.titles.push_back(canvas_test::title_text("TOOL", 64));
    Graphic g = canvas_test::graphic_at(0.5, 0.5, 0.25, 0.25);
    g.text = "box";
    p.graphics.push_back(g);
    const std::filesystem::path path = vemo::testing::scratch_folder("canvas-tool") / "demo.vemo";
    std::string error;
    // A fatal ASSERT can't be used in a function that returns a value, so a failed save is
    // recorded here and the path is returned regardless.
    EXPECT_TRUE(save_project(p, path, error)) << error;
    return path;
}

TEST(CanvasTool, StepsMoveItemsAndPrintTheState) {
    vemo::testing::ScratchData data;
    const auto project = demo_project();
    const auto shot = vemo::testing::scratch_folder("canvas-tool") / "shot.png";
    // 640 x 360: the graphic spans 320..480 x 180..270.
    const ToolRun run = run_tool({"--size", "640x360", "--page", "4", "--do",
                                  "hover 400 220; hover 320 180; drag 400 220 464 256; "
                                  "rclick 400 230; type new; key Enter",
                                  "--shot", shot.string(), project.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "cursor all")) << run.out;
    EXPECT_TRUE(has_line(run, "cursor diag"));
    EXPECT_TRUE(has_line(run, "frame 0 0 640 360"));
    EXPECT_TRUE(has_line(run, "page 4"));
    EXPECT_TRUE(has_line(run, "undo 2"));
    EXPECT_TRUE(has_line(run, "playing 0"));
    EXPECT_TRUE(
        has_line(run, "graphic\t0\t0.600000\t0.600000\t0.250000\t0.250000\t0.000000\t0\tnew"));
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 360));
    // The stand-in frame is mid-grey where no item is drawn.
    EXPECT_EQ(image.pixel(20, 300) & 0xFFFFFF, 0x808080u);
}

TEST(CanvasTool, DrawnPathsAndDoubleClicks) {
    vemo::testing::ScratchData data;
    const auto project = demo_project();
    // While a path is being drawn, drags add to it and don't move the title, which stays at 0.5,
    // 0.5. Two strokes ended by a right click count as one undo step.
    const ToolRun run =
        run_tool({"--size", "640x360", "--page", "3", "--select", "title", "0", "--do",
                  "draw-path; hover 10 10; drag 50 50 200 80; drag 300 300 400 "
                  "320; rclick 5 5",
                  project.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "cursor cross")) << run.out;
    EXPECT_NE(run.out.find("title\t0\t0.500000\t0.500000\t64\t0.000000\t0\t"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\t16\n"), std::string::npos) << run.out;
    EXPECT_TRUE(has_line(run, "undo 1"));
}

// Status 2 is for a command line that can't be used: no project, an unknown step or a zero width.
// Status 1 is for files that fail, a project that can't be read or a shot that can't be written,
// with a message on stderr.
TEST(CanvasTool, ExitStatuses) {
    vemo::testing::ScratchData data;
    EXPECT_EQ(run_tool({}).code, 2);
    EXPECT_EQ(run_tool({"--do", "fly 1 2", demo_project().string()}).code, 2);
    EXPECT_EQ(run_tool({"--size", "0x5", demo_project().string()}).code, 2);
    const ToolRun missing = run_tool({"/nonexistent/nothing.vemo"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.empty());
    const ToolRun bad_shot =
        run_tool({"--shot", "/nonexistent/dir/shot.png", demo_project().string()});
    EXPECT_EQ(bad_shot.code, 1);
    EXPECT_NE(bad_shot.err.find("shot.png"), std::string::npos);
}

} // namespace
} // namespace vemo::gui
