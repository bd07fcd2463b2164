// The Font file dialog over a private font configuration: which files are listed and in what
// order, the search box, OK without a row, a double-click and Browse… through real input.
#include "montage/ui/dialogs/font_file_dialog.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "testing/fixtures.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

// Points fontconfig at a scratch folder through FONTCONFIG_FILE, so the tests see the same fonts
// on any machine that has the DejaVu files. SetUp() builds the folder and TearDown() puts the
// variable back.
class FontFileDialogInput : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path dir = data.path() / "fonts";
        fs::create_directories(dir);
        const fs::path system = "/usr/share/fonts/truetype/dejavu";
        if (!fs::exists(system / "DejaVuSerif.ttf") || !fs::exists(system / "DejaVuSans.ttf"))
            GTEST_SKIP() << "the DejaVu fonts are not installed";
        // Two listed files, and a collection and a bitmap name that must not be, whatever their
        // contents.
        fs::copy_file(system / "DejaVuSerif.ttf", dir / "serif.ttf");
        // TrueType data under a capital .OTF name: the file is listed by its extension, whatever
        // the case.
        fs::copy_file(system / "DejaVuSans.ttf", dir / "SANS.OTF");
        fs::copy_file(system / "DejaVuSansMono.ttf", dir / "mono.ttc");
        fs::copy_file(system / "DejaVuSans-Bold.ttf", dir / "bold.pcf");
        // One font folder and a cache folder of its own: installed fonts stay out of the list, and
        // the cache is written to the scratch data.
        const fs::path conf = vemo::testing::write_file(
            data.path() / "fonts.conf",
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.string() + "</dir><cachedir>" +
                (data.path() / "cache").string() + "</cachedir></fontconfig>\n");
        // The old value is copied because setenv() may invalidate the pointer that getenv()
        // returned.
        if (const char* old = std::getenv("FONTCONFIG_FILE"))
            old_ = old;
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        sans = QString::fromStdString((dir / "SANS.OTF").string());
        serif = QString::fromStdString((dir / "serif.ttf").string());
    }
    void TearDown() override {
        // An empty old_ stands for a variable that wasn't set, so it is removed instead of being
        // set to an empty string.
        if (old_.empty())
            unsetenv("FONTCONFIG_FILE");
        else
            setenv("FONTCONFIG_FILE", old_.c_str(), 1);
    }
    QPushButton* button(QDialog& d, const char* id) {
        return d.findChild<QPushButton*>(QString::fromUtf8(id));
    }

    testing::ScratchData data;
    std::string old_;
    QString sans, serif;
};

TEST_F(FontFileDialogInput, ListsTrueTypeAndOpenTypeFilesSortedByName) {
    const std::vector<FontEntry> fonts = list_installed_fonts();
    ASSERT_EQ(fonts.size(), 2u);
    // The names come from the font data and not from the file: SANS.OTF appears as DejaVu Sans.
    // Both later tests rely on this order, Sans in row 0 and Serif in row 1.
    EXPECT_EQ(fonts[0].name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts[0].path, sans);
    EXPECT_EQ(fonts[1].name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fonts[1].path, serif);
    EXPECT_EQ(font_sample_text(), QStringLiteral("Aa 123 \u0623\u0628\u062C\u062F"));
}

TEST_F(FontFileDialogInput, SearchInCapitalsFiltersAndClearingReselectsTheCurrentFont) {
    int beeps = 0;
    // The arguments after the font list are the current font's path, the file picker, left empty
    // here, and the beep.
    FontFileDialog dialog(nullptr, list_installed_fonts(), serif, {}, [&] { ++beeps; });
    dialog.show();
    QListWidget* list = dialog.font_list();
    EXPECT_EQ(list->currentRow(), 1); // the current font
    QTest::keyClicks(dialog.search_edit(), QStringLiteral("SER"));
    // The search ignores case and matches inside the name: "SER" is found in DejaVu Serif but not
    // in DejaVu Sans.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("DejaVu Serif"));
    dialog.search_edit()->clear();
    EXPECT_EQ(list->count(), 2);
    // Row 1 again and not row 0: the refilled list looks up the current font's path anew.
    EXPECT_EQ(list->currentRow(), 1);
    // No row matches: OK beeps and the dialog stays open.
    QTest::keyClicks(dialog.search_edit(), QStringLiteral("zzz"));
    EXPECT_EQ(list->count(), 0);
    QTest::mouseClick(button(dialog, "1"), Qt::LeftButton);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result of a dialog that hasn't finished as well as that of a rejected one, hence
    // the visibility check before it.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(FontFileDialogInput, UnknownCurrentFileSelectsRowZeroAndDoubleClickChooses) {
    // A stored Windows path stays as written; the dialog then starts on row 0.
    FontFileDialog dialog(nullptr, list_installed_fonts(),
                          QStringLiteral("C:\\Windows\\Fonts\\segoeui.ttf"), {}, {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* list = dialog.font_list();
    EXPECT_EQ(list->currentRow(), 0);
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // list widget itself.
    const QRect row = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(dialog.result(), 0); // a single click only selects
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selected(), serif);
}

TEST_F(FontFileDialogInput, BrowseReturnsAnyFileAtOnce) {
    std::vector<FileRequest> asked;
    FontFileDialog dialog(nullptr, list_installed_fonts(), {},
                          [&](QWidget*, const FileRequest& r) {
                              // The picker stands in for the system's file dialog: it records the
                              // request and answers with a file that is no font.
                              asked.push_back(r);
                              return QStringList{QStringLiteral("/somewhere/readme.txt")};
                          },
                          {});
    dialog.show();
    QTest::mouseClick(button(dialog, "422"), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].filters.size(), 2u);
    EXPECT_EQ(asked[0].filters[1].patterns, QStringLiteral("*.*"));
    // No further OK is needed, and the path is taken although it is neither in the list nor a font
    // file.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selected(), QStringLiteral("/somewhere/readme.txt"));
}

} // namespace
} // namespace vemo::gui
