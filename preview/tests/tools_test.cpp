// The preview's developer tools, run from outside as a developer would.
#include "preview/tests/fixtures.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using vemo::testing::run_program;

// Blank lines are kept and a final newline adds no entry, so "a\nb\n" gives two entries and empty
// output gives none. The line counts checked below rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The exit codes are part of what is checked: 0 for an answer, 1 when the file or a value is
// refused, 2 when the command line itself does not fit.
TEST(MediaTool, DetailsFramesWaveformAndUsage) {
    std::string out, err;
    ASSERT_EQ(run_program({VEMO_MEDIA_TOOL, "details", test::clip_5s().string()}, &out, &err), 0)
        << err;
    const auto details = lines(out);
    // An assertion, since the indexes below go up to 18 and a shorter output must end the test
    // here.
    ASSERT_EQ(details.size(), 19u);
    EXPECT_EQ(details[0].rfind("path=", 0), 0u);
    EXPECT_EQ(details[4], "width=160");
    EXPECT_EQ(details[18].rfind("audio_kbps=", 0), 0u);

    // The order of the times matters: 1.5 lies ahead of 1, so the last column stays at 1, while
    // 0.5 goes back and raises it to 2. Pictures are 0.04 s apart and half of that is allowed, so
    // 1.5 is answered by the one at 1.48.
    ASSERT_EQ(run_program(
                  {VEMO_MEDIA_TOOL, "frames", test::clip_5s().string(), "80x80", "1", "1.5", "0.5"},
                  &out, &err),
              0)
        << err;
    EXPECT_EQ(lines(out),
              (std::vector<std::string>{"1\t1.000000\t80x60\t1\t1", "1.5\t1.480000\t80x60\t0\t1",
                                        "0.5\t0.480000\t80x60\t0\t2"}));
    ASSERT_EQ(run_program({VEMO_MEDIA_TOOL, "frames", testing::audio_wav().string(), "8x8", "0"},
                          &out, &err),
              1);
    EXPECT_NE(err.find("no video stream"), std::string::npos);

    ASSERT_EQ(
        run_program({VEMO_MEDIA_TOOL, "waveform", test::tone_1s_wav().string(), "40"}, &out, &err),
        0);
    const auto wave = lines(out);
    // The 40 peaks asked for, plus two lines of heading.
    ASSERT_EQ(wave.size(), 42u);
    EXPECT_EQ(wave[1], "peaks=40");
    // The arguments are complete but 0 is below the lowest resolution, so this counts as a failed
    // run, not as wrong usage.
    EXPECT_EQ(
        run_program({VEMO_MEDIA_TOOL, "waveform", test::tone_1s_wav().string(), "0"}, &out, &err),
        1);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {VEMO_MEDIA_TOOL}, {VEMO_MEDIA_TOOL, "frames", "x"}, {VEMO_MEDIA_TOOL, "what", "f"}})
        EXPECT_EQ(run_program(args, &out, &err), 2);
}

TEST(MediaTool, PlayEndsAtTheDuration) {
    std::string out, err;
    ASSERT_EQ(run_program({VEMO_MEDIA_TOOL, "play", test::silent_clip_2s().string()}, &out, &err),
              0)
        << err;
    const auto result = lines(out);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[2], "position=2.000000");
    EXPECT_EQ(result[3], "playing=0");
    // One picture of 0.04 s before the end: 2.00 - 0.04 = 1.96. The position still runs on to the
    // full duration.
    EXPECT_EQ(result[1], "last=1.960000");
}

constexpr const char* kNoSessionBus =
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vemo-tests";

TEST(PreviewShot, PaintsThePaneOnXcb) {
    // Skipping leaves the whole test, so the exit code checks at its end do not run either.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path png = testing::scratch_folder("pv-shot") / "shot.png";
    std::string out, err;
    const std::string suppressions = "LSAN_OPTIONS=suppressions=" +
                                     (fs::path(VEMO_PREVIEW_TEST_DIR) / "xcb_leaks.supp").string();
    // Qt's accessibility bridge on xcb asks the session bus; with none, libdbus would start one
    // through dbus-launch, which now and then never answers: the tool is told there is none.
    ASSERT_EQ(run_program({"xvfb-run", "-a", "env", "QT_QPA_PLATFORM=xcb", kNoSessionBus,
                           suppressions, VEMO_PREVIEW_SHOT_TOOL, test::clip_5s().string(),
                           png.string(), "--size", "800x360", "--trim", "--keys",
                           "Right I Right Right O"},
                          &out, &err),
              0)
        << err;
    EXPECT_EQ(lines(out), (std::vector<std::string>{"trim 1000 -1", "trim 1000 3000", "status "}));
    EXPECT_EQ(testing::ffprobe_value(png, "stream=width"), "800");
    EXPECT_EQ(testing::ffprobe_value(png, "stream=height"), "360");

    EXPECT_EQ(run_program({VEMO_PREVIEW_SHOT_TOOL, "x"}, &out, &err), 2);
    EXPECT_EQ(run_program({"env", "QT_QPA_PLATFORM=offscreen", VEMO_PREVIEW_SHOT_TOOL,
                           (testing::run_folder() / "missing.mp4").string(), png.string()},
                          &out, &err),
              1);
    EXPECT_EQ(out, "status This file cannot be previewed.\n");
}

} // namespace
} // namespace vemo::gui
