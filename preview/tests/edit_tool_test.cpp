// The vemo_edit_pane tool run as a program: edits by script, the printed state, exit codes.
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vemo::testing::run_program;

std::filesystem::path tone_4s() {
    return vemo::testing::ffmpeg_fixture(
        "et-tone4.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=4"});
}

TEST(EditTool, ScriptedEditsPrintTheCutListAndRender) {
    const auto src = tone_4s().string();
    const auto out = (vemo::testing::scratch_folder("et") / "cut.m4a").string();
    std::string stdout_text;
    const int rc = run_program({VEMO_EDIT_PANE_TOOL, "--audio-only", "--do",
                                "range 1 2; key Ctrl+X; seek 3; key Ctrl+V; key Ctrl+Z; "
                                "command 2; key X; command 5",
                                "--render", out, src},
                               &stdout_text);
    ASSERT_EQ(rc, 0);
    // Cut 1..2, paste undone; split at 3 (= source 4 s, past the end of the 3 s timeline: no
    // split); X without Ctrl does nothing; paste at the playhead inserts the cut second again.
    EXPECT_EQ(stdout_text, "part\t" + src + "\t0\t1000000\n" + "part\t" + src +
                               "\t2000000\t4000000\n" + "part\t" + src + "\t1000000\t2000000\n" +
                               "edited\t1\nplayhead\t3.000000\nbeeps\t0\nnotified\t4\n");
    const double length = std::stod(vemo::testing::ffprobe_value(out, "format=duration"));
    EXPECT_NEAR(length, 4.0, 0.1);
}

TEST(EditTool, ShotSavesTheWholePane) {
    const auto clip = vemo::testing::clip_mp4().string();
    const auto png = (vemo::testing::scratch_folder("et-shot") / "pane.png").string();
    ASSERT_EQ(run_program({VEMO_EDIT_PANE_TOOL, "--do", "seek 1; key S", "--shot", png, clip}), 0);
    EXPECT_EQ(vemo::testing::ffprobe_value(png, "stream=width,height"), "960\n540");
}

TEST(EditTool, ExitCodes) {
    const auto src = tone_4s().string();
    struct Case {
        std::vector<std::string> args;
        int rc;
    };
    const std::vector<Case> cases = {
        {{}, 2},
        {{"--bogus", src}, 2},
        {{"--do", "fly away", src}, 2},
        {{"--do", "command 11", src}, 2},
        {{"/nowhere/missing.mp4"}, 1},
        {{"--render", "/nowhere/out.mp4", src}, 1}, // no video stream to render
        {{"--do", "range 0 4; command 6", src}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VEMO_EDIT_PANE_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(run_program(argv, nullptr, &err), c.rc) << err;
    }
}

} // namespace
