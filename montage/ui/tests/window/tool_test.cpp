// The vemo_montage_window tool, run from outside as a user would.
#include "testing/gui/scratch_data.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/tool_run.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vemo::gui {
namespace {

using tool_test::has_line;
using tool_test::ToolRun;

// Runs the window tool as a separate process and judges it by its exit code and the lines it
// prints. A test passes options and a --do script of commands separated by semicolons, then looks
// for lines of the state in the output. The code is 0 after a good run, 1 when the project file
// cannot be loaded and 2 for arguments the tool does not accept.
ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_MONTAGE_WINDOW_TOOL, std::move(args));
}

TEST(MontageWindowTool, EditsUndoRedoAndSaveShowInTheState) {
    testing::ScratchData data;
    // Rename, gesture and second rename make three steps, and three undos take them all back: undo
    // 0, redo 3. The save came after the first step, so the end state differs from the saved one.
    const ToolRun run = run_tool({"--no-offer", "--size", "1200x800", "--do",
                                  "rename Trip; saved; gesture 20; rename Last; undo; undo; undo"});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "title: Vemo Montage Studio — Untitled Montage *")) << run.out;
    EXPECT_TRUE(has_line(run, "minimum: 900 720")) << run.out;
    // The size is searched for as the end of a line, because the values before it are not fixed
    // here.
    EXPECT_NE(run.out.find(" 1200 800\n"), std::string::npos) << run.out;
    EXPECT_TRUE(has_line(run, "page: 0"));
    EXPECT_TRUE(has_line(run, "status: 194"));
    EXPECT_TRUE(has_line(run, "undo: 0")); // the 20-edit gesture was one step
    EXPECT_TRUE(has_line(run, "redo: 3"));
    EXPECT_TRUE(has_line(run, "modified: 1")); // undone past the save
    EXPECT_TRUE(has_line(run, "name: Untitled Montage"));
    EXPECT_TRUE(has_line(run, "open: 1"));
}

TEST(MontageWindowTool, SmallWorkAreaCapsTheMinimum) {
    testing::ScratchData data;
    const ToolRun run = run_tool({"--no-owner", "--size", "800x600"});
    ASSERT_EQ(run.code, 0) << run.out;
    // The minimum is 900 x 720 where there is room for it; both sides are cut to the 800 x 600
    // area.
    EXPECT_TRUE(has_line(run, "minimum: 800 600")) << run.out;
    EXPECT_TRUE(has_line(run, "undo: 0"));
    EXPECT_TRUE(has_line(run, "modified: 0"));
}

TEST(MontageWindowTool, CloseAsksAboutChangesAndAnswersDecide) {
    testing::ScratchData data;
    const ToolRun kept = run_tool({"--answer", "no", "--do", "rename X; close; wait 20"});
    ASSERT_EQ(kept.code, 0) << kept.out;
    EXPECT_TRUE(has_line(kept, "question: Vemo Montage Studio | Discard unsaved changes?"))
        << kept.out;
    EXPECT_TRUE(has_line(kept, "open: 1"));

    // Answers are used in the order given: the first close is refused and the second goes through.
    const ToolRun closed =
        run_tool({"--answer", "no", "--answer", "yes", "--do", "rename X; close; close"});
    ASSERT_EQ(closed.code, 0) << closed.out;
    EXPECT_TRUE(has_line(closed, "open: 0")) << closed.out;

    const ToolRun unchanged = run_tool({"--do", "close"});
    // With nothing changed the window closes without asking.
    EXPECT_EQ(unchanged.out.find("question:"), std::string::npos) << unchanged.out;
    EXPECT_TRUE(has_line(unchanged, "open: 0"));
}

TEST(MontageWindowTool, LoadsAProjectAsAnOpenEndsAndRefusesBadInput) {
    testing::ScratchData data;
    MontageProject project;
    project.name = "Holiday";
    const auto file = data.path() / "holiday.vemo";
    std::string error;
    // Written by the real save function, so the tool reads a valid project file.
    ASSERT_TRUE(save_project(project, file, error)) << error;
    const ToolRun run = run_tool({file.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "name: Holiday"));
    EXPECT_TRUE(has_line(run, "title: Vemo Montage Studio — Holiday"));
    EXPECT_TRUE(has_line(run, "modified: 0"));

    std::ofstream(data.path() / "bad.vemo") << "not a project\n";
    const ToolRun bad = run_tool({(data.path() / "bad.vemo").string()});
    EXPECT_EQ(bad.code, 1);
    // Searching backwards from position 0 can match only at the very start, so the error must be
    // the first thing printed.
    EXPECT_EQ(bad.out.rfind("error: ", 0), 0u) << bad.out;

    EXPECT_EQ(run_tool({"--lang", "12"}).code, 2);
    EXPECT_EQ(run_tool({"--answer", "maybe"}).code, 2);
    EXPECT_EQ(run_tool({"--do", "explode"}).code, 2);
    // A width of zero is refused even though the text has the right form.
    EXPECT_EQ(run_tool({"--size", "0x5"}).code, 2);
}

} // namespace
} // namespace vemo::gui
