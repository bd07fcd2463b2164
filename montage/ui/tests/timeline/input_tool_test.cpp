// The vemo_timeline tool's input steps, run from outside: drags, hover cursors, the context
// menu's grayed items, the wheel, keys through the editor, a lost grab and the shot.
#include "testing/gui/scratch_data.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/tests/support/tool_run.h"
#include "testing/fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using tool_test::has_line;
using tool_test::ToolRun;

ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_TIMELINE_TOOL, std::move(args));
}

// A B C of 4, 3 and 3 s: at 1000 pixels x = 108 + 88.2 t.
std::filesystem::path three_clips() {
    const std::filesystem::path path = vemo::testing::scratch_folder("tlinput-tool") / "three.vemo";
    std::string error;
    EXPECT_TRUE(save_project(timeline_test::project_of({4, 3, 3}), path, error)) << error;
    return path;
}

TEST(TimelineInputTool, InputStepsReachTheTimelineAsAUsersWould) {
    testing::ScratchData data;
    const auto project = three_clips();
    const auto shot = vemo::testing::scratch_folder("tlinput-tool") / "shot.png";
    const ToolRun run = run_tool({"--shot", shot.string(), "--do",
                                  "drag 196 50 850 50; hover 373 50; hover 200 120; "
                                  "rclick 500 50; menu 1; drag 196 12 300 12; rclick 500 50; "
                                  "menu 2; wheel 500 100 2; hwheel 500 100 -1; mclick 500 50; "
                                  "wheel 50 100 -1 ctrl; key Ctrl+Z",
                                  project.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "cursor we")) << run.out;
    EXPECT_TRUE(has_line(run, "cursor arrow"));
    EXPECT_TRUE(has_line(run, "menu 1 grayed"));
    EXPECT_TRUE(has_line(run, "status 499 0 Range copied. Move the playhead and press Ctrl+V to "
                              "paste it."));
    EXPECT_TRUE(has_line(run, "zoom 1.000000")); // the middle click reset the wheel's zoom
    EXPECT_TRUE(has_line(run, "undo 0"));        // Ctrl+Z undid the one clip move
    EXPECT_TRUE(has_line(run, "redo 1"));
    EXPECT_NE(run.out.find("clip\t0\tA.mp4\t0.000000\t4.000000"), std::string::npos);
    const QImage image(QString::fromStdString(shot.string()));
    EXPECT_EQ(image.size(), QSize(1000, 260));
}

TEST(TimelineInputTool, ALostGrabEndsTheGestureAndAnUnwrittenShotFails) {
    testing::ScratchData data;
    const auto project = three_clips();
    ToolRun run = run_tool(
        {"--do", "press 460 50; move 300 50; lose-grab; release 200 50", project.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "undo 1")) << run.out; // the trim, committed at the loss
    EXPECT_EQ(run.out.find("clip\t0\tA.mp4\t0.000000\t4.000000"), std::string::npos);

    run = run_tool({"--shot", "/nonexistent-folder/shot.png", project.string()});
    EXPECT_EQ(run.code, 1);
    run = run_tool({"--do", "press 1", project.string()});
    EXPECT_EQ(run.code, 2);
    run = run_tool({"--do", "drag 1 2 3 4 alt", project.string()});
    EXPECT_EQ(run.code, 2);
}

} // namespace
} // namespace vemo::gui
