// The user guide: which page opens for a language, the English fall-back, the beep without pages,
// and the page shipped beside the built program.
#include "app/user_guide.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>

namespace vemo::gui {
namespace {

void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>";
}

TEST(UserGuide, PageForTheLanguageElseEnglishElseNone) {
    const auto program = testing::scratch_folder("guide");
    EXPECT_FALSE(user_guide_page(program, 0)); // no help folder at all
    touch(program / "help" / "en.html");
    touch(program / "help" / "pt-BR.html");
    std::filesystem::create_directories(program / "help" / "de.html"); // a folder is no page
    struct Case {
        int language;
        const char* page;
    };
    const Case cases[] = {{8, "en.html"}, {5, "pt-BR.html"}, {3, "en.html"},
                          {0, "en.html"}, {-1, "en.html"},   {42, "en.html"}};
    for (const Case& c : cases) {
        const auto page = user_guide_page(program, c.language);
        ASSERT_TRUE(page) << c.language;
        EXPECT_EQ(*page, program / "help" / c.page) << c.language;
    }
    std::filesystem::remove(program / "help" / "en.html");
    EXPECT_FALSE(user_guide_page(program, 8));
    EXPECT_TRUE(user_guide_page(program, 5));
}

TEST(UserGuide, OpensTheEnglishPageShippedBesideTheProgram) {
    // The test program sits in app/tests/; the desktop program and its help folder in app/.
    const std::filesystem::path program_folder =
        std::filesystem::path(VEMO_STUDIO_PROGRAM).parent_path();
    const auto page = user_guide_page(program_folder, 8);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->filename(), "en.html");
    std::ifstream in(*page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(html.find("Keyboard shortcuts"), std::string::npos);

    // Beside the test program there is no help folder: a beep, nothing opens.
    const std::filesystem::path tests_folder(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    ASSERT_FALSE(std::filesystem::exists(tests_folder / "help"));
    int opened = 0;
    open_user_guide(nullptr, 0, [&](const QUrl&) { ++opened; });
    EXPECT_EQ(opened, 0);
}

} // namespace
} // namespace vemo::gui
