// A still picture on the main track, through the real editor window: it lengthens by dragging its
// end past any source length, Space and a double click on the canvas play it, its thumbnails
// come, and it exports for its length.
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/tests/timeline/input_fixture.h"
#include "montage/ui/tests/support/tool_run.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/workers/state.h"
#include "testing/fixtures.h"

#include <QMouseEvent>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using testing_workers::pump_until;

fs::path short_clip() {
    return vemo::testing::ffmpeg_fixture(
        "picture-clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2", "-f",
                             "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

class PictureClipWindow : public timeline_input_test::TimelineInputTest {
protected:
    void SetUp() override {
        TimelineInputTest::SetUp();
        editor->worker_services = default_worker_services(true);
        MontageProject project;
        Clip clip;
        clip.source = short_clip();
        clip.out = 2;
        Clip picture;
        picture.source = vemo::testing::image_png();
        picture.out = 5; // the editor's length for a picture
        project.clips = {clip, picture};
        normalise_project(project);
        load(project);
    }
    // Playback has shown a picture from inside the picture clip.
    bool plays_the_picture() {
        const int before = editor->playback_frames_taken;
        return pump_until([&] { return editor->playback_frames_taken > before + 2; }, 20000) &&
               editor->playhead > 2.0 && editor->canvas_picture.message.isEmpty();
    }
};

TEST_F(PictureClipWindow, LengthensPastFiveSecondsAndPlaysFromSpaceAndDoubleClick) {
    // The picture's end at 7 s, dragged to 9 s: not held to the 5 s the editor gave it.
    // The view ends with the project, so the end is dragged two seconds' worth of pixels out.
    const int second = x(7) - x(6);
    drag(x(7), y(kClipRow), x(7) + 2 * second, y(kClipRow));
    EXPECT_NEAR(editor->project.clips[1].out, 7, 0.05);

    editor->playhead = 4;
    key(Qt::Key_Space);
    ASSERT_TRUE(editor->playing);
    EXPECT_TRUE(plays_the_picture()) << editor->canvas_picture.message.toStdString();
    key(Qt::Key_Space);
    EXPECT_FALSE(editor->playing);

    editor->playhead = 6.5;
    const QPoint centre(editor->canvas->width() / 2, editor->canvas->height() / 2);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(centre),
                      QPointF(editor->canvas->mapToGlobal(centre)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(editor->canvas, &twice);
    ASSERT_TRUE(editor->playing);
    EXPECT_TRUE(plays_the_picture()) << editor->canvas_picture.message.toStdString();
}

// Imported as a person does (a clip and a photograph dropped on the editor): the photograph
// takes 5 s, shows thumbnails along it and exports for its length.
TEST(PictureClipTool, ImportedPictureShowsThumbnailsAndExportsItsLength) {
    const fs::path folder = vemo::testing::scratch_folder("picture-window");
    const fs::path out = folder / "out.mp4";
    const tool_test::ToolRun run = tool_test::run(
        VEMO_MONTAGE_WINDOW_TOOL,
        {"--no-owner", "--no-offer", "--null-audio", "--do",
         "import " + short_clip().string() + " " + vemo::testing::image_png().string() +
             "; thumbs 1 0 2500 4900; export " + out.string()});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(
        tool_test::has_line(run, "clip 1 " + vemo::testing::image_png().string() + " 2.000 5.000"))
        << run.out;
    for (const char* thumb : {"thumb 0 ", "thumb 2500 ", "thumb 4900 "})
        EXPECT_NE(run.out.find(thumb), std::string::npos) << thumb << "\n" << run.out;
    EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
    EXPECT_NEAR(std::stod(vemo::testing::ffprobe_value(out, "format=duration")), 7, 0.15);
}

// A photograph of each kind, 64x48; JPEG's demuxer reports one frame at 25 fps as its length.
fs::path photo(const std::string& extension) {
    return vemo::testing::ffmpeg_fixture(
        "photo." + extension, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1", "-frames:v", "1"});
}

// Whatever its demuxer says of its length, a photograph arrives as long as a slide, and its Out
// point then lengthens it.
TEST(PictureClipTool, EveryKindOfPhotographArrivesWithASlidesLength) {
    const char* const kinds[] = {"jpg", "png", "webp", "bmp", "tiff"};
    std::string files;
    for (const char* kind : kinds)
        files += " " + photo(kind).string();
    const fs::path saved = vemo::testing::scratch_folder("photo-lengths") / "photos.vemo";
    const tool_test::ToolRun run = tool_test::run(
        VEMO_MONTAGE_WINDOW_TOOL, {"--no-owner", "--no-offer", "--null-audio", "--save",
                                   saved.string(), "--do", "import" + files + "; type 427 8"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        char line[512];
        std::snprintf(line, sizeof line, "clip %zu %s %.3f 5.000", i, photo(kinds[i]).c_str(),
                      5.0 * static_cast<double>(i));
        EXPECT_TRUE(tool_test::has_line(run, line)) << line << "\n" << run.out;
    }
    // The last one was selected, and its Out typed to 8 s: far beyond any source length.
    MontageProject project;
    std::string error;
    ASSERT_TRUE(load_project(saved, project, error)) << error;
    ASSERT_EQ(project.clips.size(), std::size(kinds));
    EXPECT_DOUBLE_EQ(clip_length(project.clips[4]), 8);
    EXPECT_DOUBLE_EQ(project_duration(project), 28);
}

TEST(PictureClipTool, PhotographsExportForTheirWholeLength) {
    const fs::path out = vemo::testing::scratch_folder("photo-export") / "photos.mp4";
    const tool_test::ToolRun run = tool_test::run(
        VEMO_MONTAGE_WINDOW_TOOL, {"--no-owner", "--no-offer", "--null-audio", "--do",
                                   "import " + photo("jpg").string() + " " +
                                       photo("webp").string() + "; export " + out.string()});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NEAR(std::stod(vemo::testing::ffprobe_value(out, "format=duration")), 10, 0.15);
}

} // namespace
} // namespace vemo::gui
