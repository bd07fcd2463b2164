// The vemo_draw_graphic tool, run from outside as a developer runs it.
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vemo::testing::run_program;

// The tests address the elements by position: graphic 0 is the box, graphic 1 the picture and
// title 0 the text, so the order of the push_back calls matters. On the 160 x 90 frame the box
// spans x 40 to 120 and the picture covers the top left 40 x 45 pixels.
fs::path sample_project(const fs::path& folder) {
    vemo::MontageProject project;
    project.width = 160;
    project.height = 90;

    vemo::Graphic box; // a half-transparent red rectangle over the middle, 1..3 s
    box.start = 1;
    box.end = 3;
    box.x = 0.25;
    box.y = 0.25;
    box.width = 0.5;
    box.height = 0.5;
    box.fill = 0xFF0000;
    box.outline_width = 0;
    box.opacity = 0.5;
    project.graphics.push_back(box);

    vemo::Graphic picture;
    picture.kind = vemo::GraphicKind::picture;
    picture.image = vemo::testing::ffmpeg_fixture(
        "blue.png", {"-f", "lavfi", "-i", "color=c=blue:s=16x16", "-frames:v", "1"});
    picture.x = 0;
    picture.y = 0;
    picture.width = 0.25;
    picture.height = 0.5;
    picture.outline_width = 0;
    project.graphics.push_back(picture);

    vemo::Title title;
    title.text = "Hi";
    title.font_face = "Segoe UI";
    title.size = 30;
    title.pos_x = 0.25;
    title.pos_y = 0.5;
    project.titles.push_back(title);

    const fs::path file = folder / "sample.vemo";
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is recorded
    // and the path is returned anyway.
    EXPECT_TRUE(vemo::save_project(project, file, error)) << error;
    return file;
}

// Runs the tool in its own process and returns its exit code; `err`, when given, receives the
// error output.
int draw(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::vector<std::string> argv = {VEMO_DRAW_GRAPHIC_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, nullptr, err);
}

QColor straight(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

TEST(DrawGraphicTool, PaintsAGraphicAtTheProjectsSizeWithStraightAlpha) {
    const fs::path folder = vemo::testing::scratch_folder("tool");
    const fs::path project = sample_project(folder);
    const fs::path out = folder / "box.png";
    // The arguments are project, kind, index, time in seconds and output file. Second 2 lies
    // inside the box's 1 to 3.
    ASSERT_EQ(draw({project.string(), "graphic", "0", "2", out.string()}), 0);
    EXPECT_EQ(vemo::testing::ffprobe_value(out, "stream=width,height"), "160\n90");
    EXPECT_EQ(vemo::testing::ffprobe_value(out, "stream=pix_fmt"), "rgba");
    QImage image(QString::fromStdString(out.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32); // stored straight, not premultiplied
    // Opacity 0.5 is 127.5 of 255, stored as 128, while red stays at 255 because the alpha is
    // straight.
    EXPECT_EQ(straight(image, 80, 45), QColor(255, 0, 0, 128));
    // This point lies inside the picture, graphic 1, so a transparent pixel also shows that only
    // the requested graphic was painted.
    EXPECT_EQ(straight(image, 5, 5).alpha(), 0);

    const fs::path picture = folder / "picture.png";
    ASSERT_EQ(draw({project.string(), "graphic", "1", "0.5", picture.string()}), 0);
    image.load(QString::fromStdString(picture.string()));
    const QColor blue = straight(image, 20, 22); // ffmpeg's blue passes through YUV: 254
    EXPECT_EQ(blue.alpha(), 255);
    EXPECT_GT(blue.blue(), 240);
    EXPECT_LT(blue.red() + blue.green(), 10);
    // Column 60 is to the right of the picture's edge at 40.
    EXPECT_EQ(straight(image, 60, 22).alpha(), 0);
}

TEST(DrawGraphicTool, PaintsATitleCentredOnItsAnchor) {
    const fs::path folder = vemo::testing::scratch_folder("tool");
    const fs::path out = folder / "title.png";
    ASSERT_EQ(draw({sample_project(folder).string(), "title", "0", "1", out.string()}), 0);
    const QImage image =
        QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
    // Averages the positions of the clearly visible pixels to find the centre of the text; faint
    // antialiased edges are left out.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                sx += x;
                sy += y;
                n += 1;
            }
    // Stops the test on a nearly empty image, which also keeps the divisions below from dividing
    // by zero.
    ASSERT_GT(n, 20);
    EXPECT_NEAR(sx / n, 40, 4); // the anchor at (0.25, 0.5) of 160 x 90
    EXPECT_NEAR(sy / n, 45, 5);
}

TEST(DrawGraphicTool, RefusalsAndTheirExitCodes) {
    const fs::path folder = vemo::testing::scratch_folder("tool");
    const std::string project = sample_project(folder).string();
    const std::string out = (folder / "x.png").string();
    std::string err;
    // Exit code 1 stands for well-formed arguments that cannot be carried out: a missing project,
    // an index without an element or a folder that does not exist. Index -1 belongs here because
    // it still reads as a number.
    EXPECT_EQ(draw({(folder / "missing.vemo").string(), "graphic", "0", "1", out}, &err), 1);
    EXPECT_NE(err.find("cannot open the project file"), std::string::npos) << err;
    // The sample has graphics 0 and 1 and title 0, so these two indexes are each one past the
    // last.
    EXPECT_EQ(draw({project, "graphic", "2", "1", out}), 1);
    EXPECT_EQ(draw({project, "title", "1", "1", out}), 1);
    EXPECT_EQ(draw({project, "graphic", "-1", "1", out}), 1);
    EXPECT_EQ(draw({project, "graphic", "0", "1", (folder / "no" / "x.png").string()}), 1);
    // None of the refusals above may leave a file behind.
    EXPECT_FALSE(fs::exists(out));

    // Exit code 2 stands for a wrong command line: too few or too many arguments, an unknown kind,
    // or an index or time that is not a number.
    EXPECT_EQ(draw({}), 2);
    EXPECT_EQ(draw({project, "shape", "0", "1", out}), 2);
    EXPECT_EQ(draw({project, "graphic", "zero", "1", out}), 2);
    EXPECT_EQ(draw({project, "graphic", "0", "soon", out}), 2);
    EXPECT_EQ(draw({project, "graphic", "0", "1", out, "extra"}), 2);
}

} // namespace
