// The page pictures tool run from outside: its usage and load errors, and one picture per page
// at the asked size (rendered offscreen here; under xvfb-run it grabs the screen).
#include "montage/model/montage_project.h"
#include "montage/model/project_file.h"
#include "platform/folders.h"
#include "testing/fixtures.h"
#include "testing/gui/scratch_data.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef VEMO_MONTAGE_SHOTS_TOOL
namespace vemo::gui {
namespace {

int run_shots(std::vector<std::string> args) {
    args.insert(args.begin(), VEMO_MONTAGE_SHOTS_TOOL);
    std::string out, err;
    return vemo::testing::run_program(args, &out, &err);
}

TEST(MontageShotsTool, UsageLoadFailureAndOnePicturePerPage) {
    testing::ScratchData data;
    // A folder of this run's own: test programs run side by side.
    const platform::TempFolder scratch("vemo-shots-test-");
    const std::filesystem::path& dir = scratch.path();

    EXPECT_EQ(run_shots({}), 2);
    EXPECT_EQ(run_shots({"only-one-argument.vemo"}), 2);
    EXPECT_EQ(run_shots({"--size", "0x10", "a.vemo", dir.string()}), 2);
    EXPECT_EQ(run_shots({"--lang", "12", "a.vemo", dir.string()}), 2);

    const std::filesystem::path broken = dir / "broken.vemo";
    std::ofstream(broken) << "not a project\n";
    EXPECT_EQ(run_shots({broken.string(), (dir / "out").string()}), 1);

    MontageProject project;
    project.name = "Shots";
    const std::filesystem::path path = dir / "shots.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project, path, error)) << error;
    // A file where the folder should be: the pictures cannot be written.
    std::ofstream(dir / "blocked") << "x";
    EXPECT_EQ(run_shots({path.string(), (dir / "blocked").string()}), 1);

    ASSERT_EQ(
        run_shots({"--lang", "1", "--size", "1000x720", path.string(), (dir / "ar").string()}), 0);
    for (int page = 0; page < 9; ++page) {
        const std::filesystem::path png = dir / "ar" / ("page-" + std::to_string(page) + ".png");
        const QImage image(QString::fromStdString(png.string()));
        ASSERT_FALSE(image.isNull()) << png;
        EXPECT_EQ(image.size(), QSize(1000, 720));
        // The editor is dark: the page panel's corner is the frame's background, not white.
        EXPECT_LT(image.pixelColor(image.width() / 2, image.height() - 4).lightness(), 80);
    }
}

} // namespace
} // namespace vemo::gui
#endif
