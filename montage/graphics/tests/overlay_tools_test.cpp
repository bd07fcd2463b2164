// The pre-render, slide and trace tools, run from outside as a developer runs them.
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vemo::testing::run_program;

// The tests below address the items by index. Clip 0 has an effect and clip 1 has none, so clip 1
// serves as the case with nothing to paint; there is one graphic and one title, so a higher index
// for either is missing.
fs::path sample_project(const fs::path& folder) {
    vemo::MontageProject project;
    project.width = 96;
    project.height = 54;
    vemo::Clip snowy;
    snowy.source = vemo::testing::clip_mp4();
    snowy.in = 0, snowy.out = 2;
    snowy.effects.ids = {5};
    project.clips.push_back(snowy);
    vemo::Clip plain = snowy;
    plain.effects.ids.clear();
    // A copy of the first clip without its effects, which leaves those as the only difference.
    project.clips.push_back(plain);

    vemo::Graphic box;
    box.fill = 0x00FF00;
    project.graphics.push_back(box);

    vemo::Title title;
    title.text = "50% off";
    title.start = 0, title.end = 1;
    title.path = {{0.1, 0.5}, {0.9, 0.5}};
    title.path_trace = true;
    project.titles.push_back(title);

    const fs::path file = folder / "sample.vemo";
    std::string error;
    EXPECT_TRUE(vemo::save_project(project, file, error)) << error;
    return file;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun run(std::vector<std::string> argv) {
    ToolRun r;
    r.status = run_program(argv, &r.out, &r.err);
    return r;
}

// Splits at tabs, so a path with spaces stays in one piece. An empty field after a final tab is
// dropped: "a", tab, "b", tab gives two parts.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    return parts;
}

TEST(PrerenderTool, WritesEachKindIntoAPrivateRunFolder) {
    const fs::path project = sample_project(vemo::testing::scratch_folder("tool"));
    const struct {
        const char* kind;
        const char* index;
        const char* rate;
        const char* frames;
        const char* name;
    } cases[] = {
        {"clipfx", "0", "10", "21", "vemo_clipfx_seq_1"},
        {"graphic", "0", "1", "1", "vemo_graphic_1"},
        {"trace", "0", "10", "12", "vemo_title_trace_1"},
        {"text", "0", "0", "0", "vemo_montage_1.txt"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run({VEMO_PRERENDER_TOOL, project.string(), c.kind, c.index, "10"});
        // Without a successful run there is no line to take apart, so the test stops here and
        // shows the tool's own message.
        ASSERT_EQ(r.status, 0) << c.kind << r.err;
        std::string line = r.out.substr(0, r.out.find('\n'));
        const std::vector<std::string> parts = fields(line);
        // The parts are indexed below, so their number has to be certain first.
        ASSERT_EQ(parts.size(), 3u) << r.out;
        const fs::path path = parts[0];
        EXPECT_EQ(path.filename(), c.name);
        EXPECT_EQ(parts[1], c.rate) << c.kind;
        EXPECT_EQ(parts[2], c.frames) << c.kind;
        if (std::string(c.kind) == "text") {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // The text arrives byte for byte: the percent sign is not escaped and no newline is
            // added.
            EXPECT_EQ(bytes, "50% off");
        }
        // The owner has full access, and group and others have none.
        EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        // The tool leaves its results in place, so the test clears them away. This deletes the
        // whole parent folder, which is right only because each run gets one of its own.
        fs::remove_all(path.parent_path());
    }
}

// 2 stands for a wrong command line, here a missing argument or an unknown kind. 1 stands for a
// failure with the project, here an index without an item or a file that does not exist. 3 means
// that there was nothing to paint, as for clip 1 without effects.
TEST(PrerenderTool, ExitCodesTellUsageErrorsAndNothing) {
    const fs::path project = sample_project(vemo::testing::scratch_folder("tool"));
    EXPECT_EQ(run({VEMO_PRERENDER_TOOL, project.string(), "clipfx", "0"}).status, 2);
    EXPECT_EQ(run({VEMO_PRERENDER_TOOL, project.string(), "paint", "0", "10"}).status, 2);
    const ToolRun missing = run({VEMO_PRERENDER_TOOL, project.string(), "graphic", "5", "10"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("there is no item 5"), std::string::npos) << missing.err;
    EXPECT_EQ(run({VEMO_PRERENDER_TOOL, "/no/such.vemo", "graphic", "0", "10"}).status, 1);
    EXPECT_EQ(run({VEMO_PRERENDER_TOOL, project.string(), "clipfx", "1", "10"}).status, 3);
}

TEST(WriteSlideTool, VideosStillsAndCancelling) {
    const fs::path folder = vemo::testing::scratch_folder("slide_tool");
    const fs::path video = folder / "slide.mp4";
    // Combines a camera motion, 0, with an overlay, 5, in one slide.
    ToolRun r = run({VEMO_WRITE_SLIDE_TOOL, "--effects", "0,5", "--strength", "2", "--color",
                     "FF8800", "3", "65", "37", "10", "0.5", video.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The requested 65 × 37 comes out as 64 × 36, because H.264 video with the usual halved colour
    // planes needs even sides.
    EXPECT_EQ(vemo::testing::ffprobe_value(video, "stream=codec_name,width,height", "v:0"),
              "h264\n64\n36");

    const fs::path still = folder / "still.png";
    r = run({VEMO_WRITE_SLIDE_TOOL, "--still", "0.3", "--effects", "8", "9", "64", "36", "10", "1",
             still.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // An image that cannot be read loads as a null QImage of size 0 × 0, so this also proves that
    // the file is a valid picture.
    EXPECT_EQ(QImage(QString::fromStdString(still.string())).size(), QSize(64, 36));

    const fs::path cancelled = folder / "cancelled.mp4";
    r = run({VEMO_WRITE_SLIDE_TOOL, "--cancel-at", "2", "1", "64", "36", "10", "1",
             cancelled.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    // A cancelled run must not leave a partial video behind.
    EXPECT_FALSE(fs::exists(cancelled));

    // The first plain argument was accepted as 1, 3 and 9 above, but 16 is refused as a usage
    // error, as is an effect list that is not made of numbers.
    EXPECT_EQ(run({VEMO_WRITE_SLIDE_TOOL, "16", "64", "36", "10", "1", video.string()}).status, 2);
    EXPECT_EQ(
        run({VEMO_WRITE_SLIDE_TOOL, "--effects", "x", "1", "64", "36", "10", "1", video.string()})
            .status,
        2);
}

TEST(TraceTool, PicturesAndTitlesPrintTheirStrokes) {
    const fs::path folder = vemo::testing::scratch_folder("trace_tool");
    // A black disc of radius 25 around (60, 40) on white, with neutral colour planes, gives the
    // tracer one clear contour.
    const fs::path picture = vemo::testing::ffmpeg_fixture(
        "circle.png", {"-f", "lavfi", "-i",
                       "color=c=white:s=120x80,geq=lum='if(lt(hypot(X-60,Y-40),25),0,255)':"
                       "cb=128:cr=128",
                       "-frames:v", "1"});
    ToolRun r = run({VEMO_TRACE_TOOL, "picture", picture.string(), "0.5", "320", "180"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    size_t points = 0, strokes = 0;
    out >> points >> strokes;
    // Lower bounds only, since the exact numbers depend on how finely the tracer follows the
    // circle.
    EXPECT_GE(points, 8u);
    EXPECT_GE(strokes, 1u);
    size_t lines = 0;
    // Reading the two numbers leaves the line break behind, so the first getline() returns an
    // empty rest. With 8 points the loop therefore counts 1 + 1 + 8 = 10 lines.
    for (std::string line; std::getline(out, line);)
        ++lines;
    EXPECT_EQ(lines, points + 2); // rest of the first line, the starts, the points

    const fs::path project = sample_project(folder);
    r = run({VEMO_TRACE_TOOL, "title", project.string(), "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The second line lists where the strokes start. The space in the comparison makes sure that
    // the first entry is 0 itself and not a longer number.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 2), "0 "); // the first figure starts at 0

    // An even grey has no edges, so there is nothing to trace and the status is 3. The codes for a
    // missing title and for missing arguments match those of the pre-render tool.
    const fs::path flat = vemo::testing::ffmpeg_fixture(
        "flat.png", {"-f", "lavfi", "-i", "color=c=gray:s=32x32", "-frames:v", "1"});
    EXPECT_EQ(run({VEMO_TRACE_TOOL, "picture", flat.string(), "0.5", "320", "180"}).status, 3);
    EXPECT_EQ(run({VEMO_TRACE_TOOL, "title", project.string(), "4"}).status, 1);
    EXPECT_EQ(run({VEMO_TRACE_TOOL, "picture", flat.string()}).status, 2);
}

} // namespace
