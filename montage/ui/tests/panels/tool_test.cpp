// The editor tool's side-panel commands from outside: rail clicks, list rows with Ctrl-clicks,
// typing that keeps the focus, a keyframe added at the playhead, and the --panel listing.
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

ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_MONTAGE_WINDOW_TOOL, std::move(args));
}

bool has_prefix(const ToolRun& run, const std::string& prefix) {
    return run.out.find("\n" + prefix) != std::string::npos;
}

TEST(PanelsTool, PagesRowsKeysAndKeyframesThroughTheTool) {
    testing::ScratchData data;
    platform::TempFolder folder("vemo-panels-tool-");
    MontageProject project = timeline_test::project_of({4, 4, 4});
    project.fps = 25;
    normalise_project(project);
    std::string error;
    const auto in = folder.path() / "in.vemo";
    const auto out = folder.path() / "out.vemo";
    ASSERT_TRUE(save_project(project, in, error)) << error;

    const ToolRun run =
        run_tool({"--no-offer", "--panel", "--size", "1600x1000", "--save", out.string(), "--answer",
                  "cancel", "--do",
                  "page 1; select 413 0,2; playhead 9.5; click 436; keys 424 2.5; page 3; page 1",
                  in.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "page: 1")) << run.out;
    EXPECT_TRUE(has_line(run, "playhead: 9.5"));
    EXPECT_TRUE(has_line(run, "beeps: 0"));
    // Rows 0 and 2 selected, the Ctrl-clicked row the primary: its keyframe at 1.5 s.
    EXPECT_TRUE(has_prefix(run, "row\t413\t0\t1\t1. A.mp4")) << run.out;
    EXPECT_TRUE(has_prefix(run, "row\t413\t1\t0\t"));
    EXPECT_TRUE(has_prefix(run, "row\t413\t2\t1\t"));
    EXPECT_TRUE(has_prefix(run, "ctl\t436\t1\t1\t")) << run.out;
    EXPECT_TRUE(has_prefix(run, "ctl\t437\t1\t1\t"));
    EXPECT_TRUE(has_prefix(run, "ctl\t480\t0\t"));
    MontageProject saved;
    ASSERT_TRUE(load_project(out, saved, error)) << error;
    ASSERT_EQ(saved.clips.size(), 3u);
    ASSERT_EQ(saved.clips[2].keyframes.size(), 1u);
    EXPECT_NEAR(saved.clips[2].keyframes[0].time, 1.5, 1e-6);
    EXPECT_TRUE(saved.clips[0].keyframes.empty());

    // Typed text stays in a focused edit while the page stays; the focus is reported by id.
    const ToolRun typed =
        run_tool({"--no-offer", "--panel", "--do", "page 1; keys 424 7", in.string()});
    ASSERT_EQ(typed.code, 0) << typed.out;
    EXPECT_TRUE(has_line(typed, "focus: 424")) << typed.out;
    EXPECT_TRUE(typed.out.find("\t7\n") != std::string::npos) << typed.out;

    // Unknown commands are usage errors as before; a word after select is the tool's own.
    EXPECT_EQ(run_tool({"--no-offer", "--do", "slidex 1", in.string()}).code, 2);
    EXPECT_EQ(run_tool({"--no-offer", "--do", "select clip 1", in.string()}).code, 0);
}

} // namespace
} // namespace vemo::gui
