// The vemo_timeline tool, run from outside as a developer would: steps, statuses, queries, the
// final state, probing on load, saving and the exit statuses.
#include "testing/gui/scratch_data.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/tests/support/tool_run.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using timeline_test::project_of;

using tool_test::has_line;
using tool_test::ToolRun;

// Leaves the program out of args, since tool_test::run takes it separately, and hands back the
// exit code with out and err apart, so a test can match printed state in one and error text in the
// other.
ToolRun run_tool(std::vector<std::string> args) {
    return tool_test::run(VEMO_TIMELINE_TOOL, std::move(args));
}

// Every call writes under the same "timeline-tool" folder, so each test passes a file name of its
// own. A failed save is recorded by EXPECT_TRUE and the path is still returned, because the ASSERT
// macros need a function returning void.
std::filesystem::path saved(const MontageProject& project, const std::string& name) {
    const std::filesystem::path path = vemo::testing::scratch_folder("timeline-tool") / name;
    std::string error;
    EXPECT_TRUE(save_project(project, path, error)) << error;
    return path;
}

// The steps share one run, so each acts on what the earlier ones left. Cutting 1 to 2 with the gap
// closed brings 10 s down to 9; undo and redo end at that same state; pasting the 1 s piece at 4
// brings it back to 10.
TEST(TimelineTool, StepsPrintTheStatusTheyLeaveAndTheFinalState) {
    testing::ScratchData data;
    const auto project = saved(project_of({4, 3, 3}), "three.vemo");
    const ToolRun run = run_tool({"--do",
                                  "copy; range 1 2; cut-close; undo; redo; paste 4; x 5; "
                                  "time 549; row 100; row 73",
                                  project.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The copy comes before any range exists, so it is refused: its status carries a 1 where the
    // steps that took effect carry 0. The run goes on and still exits with 0.
    EXPECT_TRUE(has_line(run, "status 503 1 Select a range first by dragging on the timeline "
                              "ruler."))
        << run.out;
    EXPECT_TRUE(has_line(run, "status 492 0 Range selected. Delete removes it and leaves the "
                              "space empty, Shift+Delete also closes the gap, Esc cancels."));
    EXPECT_TRUE(
        has_line(run, "status 500 0 Range cut. Move the playhead and press Ctrl+V to paste it."));
    EXPECT_TRUE(has_line(run, "status 501 0 Pasted at the playhead."));
    // x and time are inverses: 5 s maps to pixel 549, and 549 maps back to 5 s.
    EXPECT_TRUE(has_line(run, "x 549"));
    EXPECT_TRUE(has_line(run, "time 5.000000"));
    EXPECT_TRUE(has_line(run, "row 2"));
    // A height of 73 belongs to no row, which is answered with -1 rather than the nearest row.
    EXPECT_TRUE(has_line(run, "row -1"));
    EXPECT_TRUE(has_line(run, "playhead 4.000000"));
    EXPECT_TRUE(has_line(run, "zoom 1.000000"));
    // The pasted second is left selected, from the paste point 4 to 5.
    EXPECT_TRUE(has_line(run, "range 1 4.000000 5.000000"));
    // Cut and paste are the two edits that count; the undo and redo between them cancel out, and
    // selecting a range adds no entry.
    EXPECT_TRUE(has_line(run, "undo 2"));
    EXPECT_TRUE(has_line(run, "redo 0"));
    EXPECT_TRUE(has_line(run, "duration 10.000000"));
    EXPECT_TRUE(has_line(run, "clip\t0\tA.mp4\t0.000000\t1.000000\t0.000000\t1.000000"));
    // The piece sits at 4 to 5 on the timeline but still shows seconds 1 to 2 of its source. Its
    // index is left out of the match.
    EXPECT_NE(run.out.find("\tA.mp4\t4.000000\t5.000000\t1.000000\t2.000000\n"), std::string::npos);
}

TEST(TimelineTool, RightToLeftMirrorsTheAxisAndZoomShowsItsHint) {
    testing::ScratchData data;
    MontageProject project = project_of({4, 4});
    project.transitions[0] = {timeline_test::transition_of(1, 0.5)};
    Title title;
    title.start = 1;
    title.end = 2;
    project.titles.push_back(title);
    const auto path = saved(project, "rtl.vemo");
    const ToolRun run = run_tool({"--rtl", "--size", "600x300", "--do",
                                  "x 0; time 600; zoom 4 -1; zoom 4 -1; seek 7.5", path.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "x 590")) << run.out; // time 0 at the right edge
    EXPECT_TRUE(has_line(run, "time 0.000000"));
    // Equal first and last positions also hold when the text is absent, so the next check is
    // needed to prove that the hint appeared at all.
    EXPECT_EQ(run.out.find("status 506"), run.out.rfind("status 506")); // shown once
    EXPECT_TRUE(has_line(run, "status 506 0 Timeline zoom: mouse wheel zooms at the pointer, "
                              "Shift+wheel or middle-drag scrolls, middle-click or the % button "
                              "resets."));
    // Two steps of "zoom 4" leave 4, not 16: the number is the zoom itself, not a multiplier.
    EXPECT_TRUE(has_line(run, "zoom 4.000000"));
    EXPECT_TRUE(has_line(run, "playhead 7.500000"));
    // The 0.5 s transition overlaps the two 4 s clips, giving 7.5 s. At zoom 4 the view spans
    // 1.875 s, so centring on 7.5 would start it at 6.5625; the furthest start is 7.5 - 1.875 =
    // 5.625.
    EXPECT_TRUE(has_line(run, "scroll 5.625000")); // 7.5 at the centre, clamped to the end
    EXPECT_TRUE(has_line(run, "title\t0\t1.000000\t2.000000"));
    EXPECT_TRUE(has_line(run, "transition\t0\t1\t0.500000"));
}

// The clip is saved without an Out point, so the 2 s duration can only come from probing the
// source on load. The playhead stays at 1 for both splits, which cuts the audio lying at 0.5 to
// 1.5 into two halves.
TEST(TimelineTool, LoadsAsOpenDoesAndSavesTheResult) {
    testing::ScratchData data;
    MontageProject project;
    Clip clip;
    clip.source = vemo::testing::clip_mp4(); // 2 s; plays to the end of its source
    project.clips.push_back(clip);
    AudioClip audio;
    audio.source = vemo::testing::audio_wav(); // 1 s
    audio.start = 0.5;
    project.audio_clips.push_back(audio);
    const auto path = saved(project, "probed.vemo");
    const auto out = path.parent_path() / "split.vemo";
    const ToolRun run = run_tool({"--do", "playhead 1; split; select audio 0; split-audio",
                                  "--save", out.string(), path.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has_line(run, "status 203 0 Clip split at the playhead.")) << run.out;
    EXPECT_TRUE(has_line(run, "duration 2.000000")) << run.out;
    EXPECT_TRUE(has_line(run, "audio\t1\t1.000000\t1.500000"));
    EXPECT_TRUE(has_line(run, "undo 2"));
    MontageProject back;
    std::string error;
    ASSERT_TRUE(load_project(out, back, error)) << error;
    EXPECT_EQ(back.clips.size(), 2u);
    EXPECT_EQ(back.audio_clips.size(), 2u);
}

// Status 2 stands for a command line or step that cannot be carried out as written, 1 for a
// project file that cannot be loaded or saved.
TEST(TimelineTool, ExitStatusesForUsageLoadAndSaveFailures) {
    testing::ScratchData data;
    const auto path = saved(project_of({2}), "one.vemo");
    EXPECT_EQ(run_tool({}).code, 2);
    EXPECT_EQ(run_tool({"--do", "fly 3", path.string()}).code, 2);
    // zoom takes two numbers, as in "zoom 4 -1", so one alone is a usage error.
    EXPECT_EQ(run_tool({"--do", "zoom 2", path.string()}).code, 2);
    EXPECT_EQ(run_tool({"--do", "select title 0", path.string()}).code, 2);
    EXPECT_EQ(run_tool({"--size", "0x10", path.string()}).code, 2);
    const ToolRun missing = run_tool({(path.parent_path() / "none.vemo").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot load"), std::string::npos) << missing.err;
    // The project itself loads here; the save fails because the folders above x.vemo do not exist
    // and the tool does not create them.
    const ToolRun unsaved = run_tool(
        {"--save", (path.parent_path() / "no" / "such" / "x.vemo").string(), path.string()});
    EXPECT_EQ(unsaved.code, 1);
    EXPECT_NE(unsaved.err.find("cannot save"), std::string::npos) << unsaved.err;
    EXPECT_EQ(run_tool({"--do", "split; delete; paste -1", path.string()}).code, 0);
}

} // namespace
} // namespace vemo::gui
