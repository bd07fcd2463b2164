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
    open_user_guide(nullptr, 0, [&](const QUrl&) { return ++opened > 0; });
    EXPECT_EQ(opened, 0);
}

TEST(UserGuide, AnOpenerThatDoesNotAnswerIsSaidInABoxWithThePath) {
    struct Told {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::vector<Told> told;
    const MessageTeller tell = [&](QWidget*, const QString& text, const QString& caption,
                                   QMessageBox::Icon icon) {
        told.push_back({text, caption, icon});
    };
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/opt/vemo/help/en.html"));
    EXPECT_TRUE(open_url(
        nullptr, [](const QUrl&) { return true; }, page, tell));
    EXPECT_TRUE(told.empty());

    EXPECT_FALSE(open_url(
        nullptr, [](const QUrl&) { return false; }, page, tell));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text,
              QStringLiteral(
                  "No program on this computer could open \u2068/opt/vemo/help/en.html\u2069."));
    EXPECT_EQ(told[0].caption, "Vemo Media Studio");
    EXPECT_EQ(told[0].icon, QMessageBox::Warning);

    // An address is named as it is; in Arabic it keeps its own order inside the sentence.
    set_ui_language(kArabicLanguage);
    const QString text = open_failure_text(QUrl(QStringLiteral("https://example.org/vemo")));
    set_ui_language(0);
    EXPECT_TRUE(text.contains(QStringLiteral("\u2068https://example.org/vemo\u2069")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("{}")));
}

TEST(UserGuide, AGuideThatNothingOpensIsSaidInABox) {
    const auto program = testing::scratch_folder("guide-unopened");
    touch(program / "help" / "en.html");
    // open_user_guide looks beside the running program, so the page is opened through open_url
    // directly as it would be.
    std::vector<QString> told;
    const auto page = user_guide_page(program, 0);
    ASSERT_TRUE(page);
    open_url(
        nullptr, [](const QUrl&) { return false; },
        QUrl::fromLocalFile(QFile::decodeName(page->c_str())),
        [&](QWidget*, const QString& text, const QString&, QMessageBox::Icon) {
            told.push_back(text);
        });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QFile::decodeName(page->c_str()))) << told[0].toStdString();
}

} // namespace
} // namespace vemo::gui
