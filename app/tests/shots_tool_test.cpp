// The screenshot tool from outside: it runs, writes its pictures, and they show the dark window,
// mirrored for Arabic.
#include "platform/folders.h"
#include "shell/palette.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StudioShotsTool, WritesTheConverterInThreeLanguagesAndChecksItsUsage) {
    vemo::platform::TempFolder out("vemo-shots-test-");
    const std::string tool = VEMO_STUDIO_SHOTS_TOOL;
    EXPECT_EQ(run("QT_QPA_PLATFORM=offscreen '" + tool + "' >/dev/null 2>&1"), 2);
    ASSERT_EQ(run("QT_QPA_PLATFORM=offscreen '" + tool + "' '" + out.path().string() +
                  "' >/dev/null 2>&1"),
              0);
    const QImage en((out.path() / "converter-en.png").c_str());
    const QImage ar((out.path() / "converter-ar.png").c_str());
    const QImage ja((out.path() / "converter-ja.png").c_str());
    ASSERT_FALSE(en.isNull() || ar.isNull() || ja.isNull());
    EXPECT_EQ(en.size(), QSize(1306, 668));
    // The sidebar's 1-pixel edge: its right side in English (x 243), its left side in the
    // mirrored Arabic window (x 1306 - 12 - 232).
    EXPECT_EQ(en.pixelColor(243, 300), vemo::gui::kBorder);
    EXPECT_EQ(ar.pixelColor(1062, 300), vemo::gui::kBorder);
    EXPECT_NE(ar.pixelColor(243, 300), vemo::gui::kBorder);
    EXPECT_EQ(en.pixelColor(en.width() / 2, en.height() - 2), vemo::gui::kWindowBackground);
    EXPECT_TRUE(fs::exists(out.path() / "shortcuts-ar.png"));
    EXPECT_TRUE(fs::exists(out.path() / "about-ja.png"));

    // Another size for the converter; a size that is not one is a usage error.
    vemo::platform::TempFolder big("vemo-shots-test-");
    ASSERT_EQ(run("QT_QPA_PLATFORM=offscreen '" + tool + "' --size 1920x1080 '" +
                  big.path().string() + "' >/dev/null 2>&1"),
              0);
    EXPECT_EQ(QImage((big.path() / "converter-ja.png").c_str()).size(), QSize(1920, 1080));
    EXPECT_EQ(run("QT_QPA_PLATFORM=offscreen '" + tool + "' --size 0x5 '" + big.path().string() +
                  "' >/dev/null 2>&1"),
              2);
}

} // namespace
