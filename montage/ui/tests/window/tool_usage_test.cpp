// The developer tools run from outside as a script runs them, each doing what its usage says:
// vemo_montage_window's still, export and --answer, vemo_canvas --frame and vemo_montage_shots'
// temporary files.
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/tool_run.h"
#include "platform/folders.h"
#include "testing/fixtures.h"
#include "testing/gui/scratch_data.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

using tool_test::has_line;
using tool_test::ToolRun;

// A clip of one colour, made once per folder.
fs::path colour_clip(const fs::path& folder, const std::string& colour, double seconds) {
    // The name holds the colour but not the length, so a second call with the same colour in one
    // folder returns the first clip whatever seconds it asks for. Use another colour or another
    // folder when a test needs a different length.
    const fs::path file = folder / (colour + ".mp4");
    if (!fs::exists(file)) {
        // EXPECT, since ASSERT only works in a function returning void. A failed ffmpeg run is
        // recorded and the path still goes back, so later failures in the same test may only
        // follow from this one.
        EXPECT_EQ(
            vemo::testing::run_program(
                {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "color=c=" + colour + ":s=320x180:r=25:d=" + std::to_string(seconds), "-c:v",
                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file.string()}),
            0);
    }
    return file;
}

// Hands the path back so that a project can be built, saved and named in one expression. A failed
// save is recorded with its error, but the test goes on.
fs::path save(const MontageProject& project, const fs::path& file) {
    std::string error;
    EXPECT_TRUE(save_project(project, file, error)) << error;
    return file;
}

// One length serves as both the out point and the source's duration of each clip, so it has to
// match the length the clips were made with. The sources are not looked at here, so a path to no
// file is accepted too.
MontageProject project_of(const std::vector<fs::path>& clips, double seconds) {
    MontageProject project;
    project.name = "tools";
    project.width = 320;
    project.height = 180;
    project.fps = 25;
    for (const fs::path& source : clips) {
        Clip clip;
        clip.source = source;
        clip.out = seconds;
        clip.source_duration = seconds;
        project.clips.push_back(clip);
    }
    return project;
}

// Puts the two options ahead of the caller's arguments and appends the error stream to the output.
// One search of out then covers both streams, but the joined text is not in the order it was
// written: all of the output comes first.
ToolRun run_window(std::vector<std::string> args) {
    args.insert(args.begin(), {"--no-owner", "--no-offer"});
    ToolRun run = tool_test::run(VEMO_MONTAGE_WINDOW_TOOL, std::move(args));
    run.out += run.err;
    return run;
}

// At 3 s the playhead is in the second clip, which covers 2..4. A tool that saved the picture it
// already had, instead of waiting for the new one, would write a red still.
TEST(ToolUsage, StillWaitsForTheFrameItAskedFor) {
    testing::ScratchData data;
    // Red for two seconds, then blue: the frame asked for at open is red.
    const MontageProject project =
        project_of({colour_clip(data.path(), "red", 2), colour_clip(data.path(), "blue", 2)}, 2.0);
    const fs::path file = save(project, data.path() / "colours.vemo");
    const fs::path png = data.path() / "still.png";
    const ToolRun run = run_window({"--do", "still 3 " + png.string(), file.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    const QImage still(QString::fromStdString(png.string()));
    ASSERT_FALSE(still.isNull()) << run.out;
    const QColor centre = still.pixelColor(still.width() / 2, still.height() / 2);
    // Bounds instead of an exact colour, because H.264 in yuv420p does not give back the exact RGB
    // blue.
    EXPECT_GT(centre.blue(), 200) << centre.name().toStdString();
    EXPECT_LT(centre.red(), 60) << centre.name().toStdString();
}

// Covers the three forms of the export command: output alone, output with a container, and output
// with a number.
TEST(ToolUsage, ExportWithAndWithoutContainerAndCancelTime) {
    testing::ScratchData data;
    const fs::path file =
        save(project_of({colour_clip(data.path(), "green", 1)}, 1.0), data.path() / "e.vemo");
    struct Case {
        std::string command;
        fs::path output;
    };
    const Case cases[] = {
        {"export " + (data.path() / "plain.mp4").string(), data.path() / "plain.mp4"},
        {"export " + (data.path() / "boxed.mkv").string() + " mkv", data.path() / "boxed.mkv"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_window({"--do", c.command, file.string()});
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_TRUE(has_line(run, "status 186 0 Export finished")) << c.command << "\n" << run.out;
        EXPECT_TRUE(fs::exists(c.output)) << c.command;
    }
    // rfind with position 0 only matches at the start, so this is a prefix test: ffprobe names the
    // format with a list, "matroska,webm".
    EXPECT_EQ(vemo::testing::ffprobe_value(data.path() / "boxed.mkv", "format=format_name")
                  .rfind("matroska", 0),
              0u);

    // A number after the output is the cancel time, not a container: a long export stops.
    const fs::path long_file =
        save(project_of({colour_clip(data.path(), "navy", 60)}, 60.0), data.path() / "long.vemo");
    // Sixty seconds of video keep the export busy long enough to be still running when the cancel
    // at 0.2 comes.
    const fs::path cancelled = data.path() / "cancelled.mp4";
    // The cancel raises a question, and --answer yes replies to it, as no one is there to press a
    // button.
    const ToolRun run = run_window(
        {"--answer", "yes", "--do", "export " + cancelled.string() + " 0.2", long_file.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has_line(run, "question: Start export | Do you want to cancel the operation?"))
        << run.out;
    EXPECT_TRUE(has_line(run, "status 187 0 Export cancelled")) << run.out;
    // A cancelled export must not leave a partly written file under the name that was asked for.
    EXPECT_FALSE(fs::exists(cancelled));
}

// The title at 0.5..1.5 lies within the only clip and is linked to it, so removing the clip has to
// ask what becomes of the title. Each answer is judged by the saved project, not by the tool's
// output alone.
TEST(ToolUsage, AnswersAThreeButtonQuestion) {
    testing::ScratchData data;
    MontageProject project = project_of({colour_clip(data.path(), "red", 2)}, 2.0);
    Title title;
    title.start = 0.5;
    title.end = 1.5;
    title.text = "linked";
    title.link.link_mode = LinkMode::linked;
    project.titles.push_back(title);
    const fs::path file = save(project, data.path() / "linked.vemo");
    struct Case {
        const char* answer;
        std::size_t clips, titles;
    };
    // Yes removes the linked title too, No keeps it, Cancel removes nothing.
    for (const Case& c : {Case{"yes", 0, 0}, Case{"no", 0, 1}, Case{"cancel", 1, 1}}) {
        // Each answer saves to a file of its own and linked.vemo is only read, so every pass
        // starts with one clip and one title.
        const fs::path out = data.path() / (std::string(c.answer) + ".vemo");
        const ToolRun run =
            run_window({"--answer", c.answer, "--do", "page 1; select clip 0; click 415", "--save",
                        out.string(), file.string()});
        ASSERT_EQ(run.code, 0) << c.answer << "\n" << run.out;
        EXPECT_NE(run.out.find("question: Vemo Montage Studio | The removed clips have 1 linked "
                               "items"),
                  std::string::npos)
            << run.out;
        MontageProject saved;
        std::string error;
        ASSERT_TRUE(load_project(out, saved, error)) << error;
        EXPECT_EQ(saved.clips.size(), c.clips) << c.answer;
        EXPECT_EQ(saved.titles.size(), c.titles) << c.answer;
    }
    // An answer outside the known ones is refused with exit code 2, distinct from the 0 of the
    // runs above.
    EXPECT_EQ(run_window({"--answer", "maybe", file.string()}).code, 2);
}

TEST(ToolUsage, CanvasShowsTheFrameAtItsOwnSize) {
    testing::ScratchData data;
    const fs::path png = data.path() / "square.png";
    QImage square(320, 320, QImage::Format_RGB32);
    square.fill(QColor(255, 0, 0));
    ASSERT_TRUE(square.save(QString::fromStdString(png.string()), "PNG"));
    // No such clip is made, so the red picture can only come from the file given to --frame.
    MontageProject project = project_of({"absent-clip.mp4"}, 5.0);
    project.width = 1920;
    project.height = 1080;
    const fs::path file = save(project, data.path() / "canvas.vemo");
    const fs::path shot = data.path() / "shot.png";
    // The reported line gives left, top, right and bottom. The square scaled to 360 x 360 starts
    // at (640 - 360) / 2 = 140; a 16:9 frame 360 wide is 202.5 high, which puts its top at 78.75,
    // reported as 78, and its bottom at 281.25, reported as 281.
    const ToolRun run =
        tool_test::run(VEMO_CANVAS_TOOL, {"--size", "640x360", "--frame", png.string(), "--shot",
                                          shot.string(), file.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The square frame fills the canvas's height, 140..500 across; the 16:9 project inside it.
    EXPECT_TRUE(has_line(run, "frame 140 78 500 281")) << run.out;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(320, 180).red(), 255);
    EXPECT_NE(image.pixelColor(20, 180), QColor(255, 0, 0)); // beside the fitted frame
}

TEST(ToolUsage, ShotsKeepTheirFilesInAPrivateFolder) {
    testing::ScratchData data;
    const fs::path file =
        save(project_of({colour_clip(data.path(), "red", 2)}, 2.0), data.path() / "shots.vemo");
    // Both folders are new and belong to this test, so whatever is found in the first one was put
    // there by this run.
    platform::TempFolder temporary("vemo-shots-tmp-"), runtime("vemo-shots-runtime-");
    // The pictures go to the scratch folder, outside TMPDIR, and so do not count as leftovers.
    const fs::path out = data.path() / "shots";
    std::string stdout_text, stderr_text;
    // Qt keeps its runtime folder elsewhere, so the temporary folder holds only the tool's own.
    const int code = vemo::testing::run_program(
        {"env", "TMPDIR=" + temporary.path().string(), "XDG_RUNTIME_DIR=" + runtime.path().string(),
         VEMO_MONTAGE_SHOTS_TOOL, file.string(), out.string()},
        &stdout_text, &stderr_text);
    ASSERT_EQ(code, 0) << stdout_text << stderr_text;
    EXPECT_TRUE(fs::exists(out / "export-running.png")) << stdout_text;
    // Nothing is left in the temporary folder: the export and the picture went with theirs.
    EXPECT_EQ(vemo::testing::temp_leftovers(temporary.path()), "");
}

} // namespace
} // namespace vemo::gui
