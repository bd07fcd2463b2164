// The vemo_montage_window tool's control commands, run from outside: choices, typing, keys and
// the saved project they leave.
#include "testing/gui/scratch_data.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/tests/support/tool_run.h"
#include "platform/folders.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemo::gui {
namespace {

using tool_test::has_line;
using tool_test::ToolRun;

// The arguments go in as separate strings, so a whole command list after "--do" stays one argument
// although it contains spaces.
ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_MONTAGE_WINDOW_TOOL, std::move(args));
}

TEST(DispatchTool, ControlsAndKeysActAsAUsersAndTheProjectIsSaved) {
    testing::ScratchData data;
    platform::TempFolder folder("vemo-dispatch-tool-");
    MontageProject project = timeline_test::project_of({4, 3, 3});
    // The project starts at 25 fps, so the 30 read back from the saved file shows that a command
    // changed it.
    project.fps = 25;
    project.transitions.assign(2, {});
    // Two boundaries lie between the three clips, and each holds a list of transitions. This one
    // is first in the first list, where "select transition 0 0" finds it.
    project.transitions[0].push_back(timeline_test::transition_of(3, 1.0));
    normalise_project(project);
    std::string error;
    const auto in = folder.path() / "in.vemo";
    const auto out = folder.path() / "out.vemo";
    ASSERT_TRUE(save_project(project, in, error)) << error;

    // The order of the commands matters: the 9 is typed after the transition is selected. The two
    // keys given without a control number come back as consumed, the three with one as passed.
    const ToolRun run =
        run_tool({"--no-offer", "--geometry", "--size", "1280x800", "--save", out.string(), "--do",
                  "choose 624 16; choose 545 2; show 546; select transition 0 0; type 477 9; "
                  "key Right; key Shift+Right; key Home 413; key Ctrl+Z 408; key Space 434; "
                  "click 512; show 999",
                  in.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "546: AV1")) << run.out;
    EXPECT_TRUE(has_line(run, "rect nav 14 14 212 772")) << run.out;
    // The template's 30 fps: one frame is 1/30 s, then a second.
    EXPECT_TRUE(has_line(run, "key Right: consumed")) << run.out;
    EXPECT_TRUE(has_line(run, "key Shift+Right: consumed"));
    EXPECT_TRUE(has_line(run, "key Home: passed"));
    EXPECT_TRUE(has_line(run, "key Ctrl+Z: passed"));
    EXPECT_TRUE(has_line(run, "key Space: passed"));
    EXPECT_TRUE(has_line(run, "project: 1920x1080 30 fps"));

    // Loading the file back checks what was written, not just what the tool printed.
    MontageProject saved;
    ASSERT_TRUE(load_project(out, saved, error)) << error;
    EXPECT_EQ(saved.width, 1920);
    EXPECT_EQ(saved.fps, 30);
    EXPECT_EQ(saved.export_settings.container, 2);
    EXPECT_EQ(saved.export_settings.codec, 2);
    ASSERT_FALSE(saved.transitions.empty());
    ASSERT_FALSE(saved.transitions[0].empty());
    // The typed 9 is not stored as it stands: the saved duration is 5.0 s, up from the 1.0 s the
    // project began with.
    EXPECT_DOUBLE_EQ(saved.transitions[0][0].duration, 5.0);
    EXPECT_TRUE(saved.grade.grayscale);
}

// The exit code tells the two failures apart: 1 when the save fails, here because the target
// folder does not exist, and 2 when a command is unknown.
TEST(DispatchTool, UnwritableSaveFailsAndUnknownCommandsAreUsage) {
    testing::ScratchData data;
    const ToolRun unwritable = run_tool({"--no-offer", "--save", "/nonexistent/dir/out.vemo"});
    EXPECT_EQ(unwritable.code, 1) << unwritable.out;
    EXPECT_EQ(run_tool({"--do", "frobnicate 3"}).code, 2);
}

} // namespace
} // namespace vemo::gui
