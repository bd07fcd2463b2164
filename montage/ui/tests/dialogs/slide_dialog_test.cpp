// The slide dialog on the offscreen platform, driven by real mouse and key input: the gallery's
// hit test and painting (mirrored in Arabic), the length check with its beep, the picture
// buttons over an injected file picker, the body's line breaks, ticks and colour written as they
// change, and the Add slide command with the real dialog answered.
#include "montage/graphics/slide_drawing.h"
#include "montage/model/normalise.h"
#include "montage/ui/dialogs/dialog_kit.h"
#include "montage/ui/dialogs/slide_dialog.h"
#include "montage/ui/tests/support/comma_locale.h"
#include "montage/ui/tests/support/commands_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;

// The language index is also the second argument of slide_theme_name().
constexpr int kArabic = 1;
const QColor kAccent(0x2F, 0x81, 0xF7);

// Owns the state, the dialog over it and a record of what the dialog asked its services for. The
// callbacks capture this and the dialog writes into state, so the object has to stay in place once
// make() has run. Tests set state and pick_answer first, then call make().
struct Dialog {
    montage::SlideDialogState state;
    std::unique_ptr<QDialog> dialog;
    int beeps = 0;
    int colour_picks = 0;
    std::vector<FileRequest> requests;
    QStringList pick_answer; // empty: Browse cancelled

    void make() {
        // Beep, colour picker and file picker are replaced by recorders, so no sound is played and
        // no second modal dialog opens. pick_answer is read at the time of the call, which lets a
        // test change the answer while the dialog is open.
        SlideDialogServices services;
        services.beep = [this] { ++beeps; };
        services.pick_colour = [this](QWidget*, int, int& chosen) {
            ++colour_picks;
            chosen = 0x336699;
            return true;
        };
        services.pick_file = [this](QWidget*, const FileRequest& r) {
            requests.push_back(r);
            return pick_answer;
        };
        dialog.reset(make_slide_dialog(nullptr, state, std::move(services)));
        dialog->show();
        dialog->activateWindow();
        // Typing and the focus checks need the window to be active, not merely visible.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    template <typename T = QWidget> T* item(int id) const {
        return dialog->findChild<T*>(QString::number(id));
    }
    void click(int id) const { QTest::mouseClick(item(id), Qt::LeftButton); }
    // Clears the field with real keys before typing. For an empty text keyClicks() sends nothing,
    // so the Backspace alone produces the empty field.
    void type_duration(const QString& text) const {
        auto* edit = item<QLineEdit>(305);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // The centre of theme i's tile as the user sees it.
    QPoint tile_centre(int i) const {
        // Uses the gallery's real size and the current reading direction, so a test can click
        // theme i without knowing in which column it is drawn.
        const QWidget* gallery = item(300);
        return slide_gallery_tile(
                   slide_gallery_box(gallery->size(), i,
                                     static_cast<int>(montage::slide_themes().size()), ui_is_rtl()))
            .center();
    }
};

TEST(SlideDialogGallery, HitTestColumnsRowsAndTheEnds) {
    struct Case {
        int themes;
        QPoint at;
        bool rtl;
        int expected;
    };
    // With 16 themes each tile gets 100 by 75 pixels.
    const QSize client(400, 300); // 16 themes: 4 rows of 75 pixels
    // The index is row * 4 + column, with the column counted from the right in a mirrored layout.
    // At (150, 160) the row is 2 and the column 1, which gives 9; mirrored, the column is 2 and
    // the result 10. Five themes make two rows of 150 pixels, so (200, 299) would be index 6, past
    // the last theme, and yields -1.
    const Case cases[] = {
        {16, {10, 10}, false, 0},    {16, {390, 10}, false, 3},  {16, {10, 10}, true, 3},
        {16, {390, 10}, true, 0},    {16, {150, 160}, false, 9}, {16, {150, 160}, true, 10},
        {16, {10, 900}, false, 12},  {16, {10, 900}, true, 15},  // below the last row
        {16, {-50, -50}, false, 0},  {16, {9000, 10}, false, 3}, // outside: clamped
        {14, {390, 290}, false, -1}, {14, {10, 290}, true, -1},  // past the last theme
        {14, {150, 290}, false, 13}, {14, {390, 290}, true, 12}, {14, {10, 5000}, false, 12},
        {5, {10, 299}, false, 4},    {5, {200, 299}, false, -1}, {0, {10, 10}, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slide_gallery_hit(client, c.at, c.themes, c.rtl), c.expected)
            << c.themes << " themes at " << c.at.x() << "," << c.at.y() << (c.rtl ? " rtl" : "");
    // A gallery without any size still gives an index, so the tile size of zero must not be used
    // as a divisor.
    EXPECT_EQ(slide_gallery_hit(QSize(0, 0), {0, 0}, 16, false), 0);
}

TEST(SlideDialogGallery, ThemeNamesByLanguageFallBackToEnglish) {
    ASSERT_EQ(montage::slide_themes().size(), 16u);
    EXPECT_EQ(slide_theme_name(0, kArabic), QString::fromUtf8("أبيض"));
    EXPECT_EQ(slide_theme_name(15, 9), QString::fromUtf8("틸"));
    EXPECT_EQ(slide_theme_name(12, 2), "Citron vert");
    EXPECT_EQ(slide_theme_name(4, 0), "Harbor");
    // Languages 10 and -1 have no names of their own, so the name stored with the theme is used. A
    // theme index past the end, checked last, gives an empty text instead.
    EXPECT_EQ(slide_theme_name(4, 10), QString::fromStdString(montage::slide_themes()[4].name));
    EXPECT_EQ(slide_theme_name(4, -1), QString::fromStdString(montage::slide_themes()[4].name));
    EXPECT_TRUE(slide_theme_name(16, 0).isEmpty());
}

TEST(SlideDialogGallery, TheSelectedTileIsFramedAndTheFirstSitsAtTheRightInArabic) {
    for (int language : {0, kArabic}) {
        LanguageScope scope(language);
        Dialog d;
        d.state.theme = 0;
        d.make();
        QWidget* gallery = d.item(300);
        const QImage shot = gallery->grab().toImage();
        // Across the first row: where the accent frame is.
        const int y = d.tile_centre(0).y();
        // The leftmost and rightmost accent pixels on this line. Theme 0 is the selected one, so
        // both should come from its frame.
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == kAccent) {
                if (first < 0)
                    first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << "language " << language;
        // The gallery has four columns, so theme 0 must lie wholly in the last quarter in Arabic
        // and in the first quarter otherwise.
        if (language == kArabic)
            EXPECT_GT(first, shot.width() * 3 / 4);
        else
            EXPECT_LT(last, shot.width() / 4);
        // Closed drop-down lists are one row high, clear of the edits below them.
        EXPECT_LT(d.item(303)->geometry().bottom(), d.item(307)->y());
        // Compares the bottom edge of one list with the top of the OK button, since a list given
        // its opened height would cover the button.
        EXPECT_LT(d.item(317)->geometry().bottom(), d.item(1)->y());
        // The mirrored items: OK right of Cancel, the gallery's label at the right.
        if (language == kArabic) {
            EXPECT_GT(d.item(1)->x(), d.item(2)->x());
            EXPECT_GT(d.item(301)->geometry().right(), d.dialog->width() / 2);
        }
        // A click at the rightmost tile picks theme 0 in Arabic, theme 3 otherwise.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, {gallery->width() - 20, y});
        // The theme is written by the click itself, without OK, and a single click leaves the
        // dialog open.
        EXPECT_EQ(d.state.theme, language == kArabic ? 0 : 3);
        EXPECT_TRUE(d.dialog->isVisible());
        // Only the selected tile has the frame.
        const QImage again = gallery->grab().toImage();
        // The frame is drawn around the tile, not on it, so the samples lie 2 pixels left of it
        // and 3 below. Theme 5 is the counterexample because neither language selects it here.
        const QRect tile = slide_gallery_tile(
            slide_gallery_box(gallery->size(), d.state.theme, 16, language == kArabic));
        const QRect other =
            slide_gallery_tile(slide_gallery_box(gallery->size(), 5, 16, language == kArabic));
        EXPECT_EQ(again.pixelColor(tile.left() - 2, tile.center().y()), kAccent);
        EXPECT_EQ(again.pixelColor(tile.center().x(), tile.bottom() + 3), kAccent);
        EXPECT_NE(again.pixelColor(other.left() - 2, other.center().y()), kAccent);
    }
}

TEST(SlideDialog, TheLengthMustLieWithinHalfASecondAndTenMinutes) {
    // Sets a locale whose decimal sign is the comma. Even so "1,5" is read as 1, because the
    // number ends at the comma, and "0.5" keeps its point.
    test_locale::CommaLocale comma; // numbers do not follow the locale
    struct Case {
        const char* typed;
        bool accepted;
        double duration;
    };
    // Both bounds are accepted and a leading space is skipped. Refused entries leave the state at
    // its initial 5, including "soon" and the empty text, which hold no number.
    const Case cases[] = {{"0.4", false, 5}, {"601", false, 5},    {"soon", false, 5},
                          {"", false, 5},    {"0.5", true, 0.5},   {"600", true, 600},
                          {"1,5", true, 1},  {" 7.25", true, 7.25}};
    for (const Case& c : cases) {
        Dialog d;
        d.make();
        d.type_duration(QString::fromUtf8(c.typed));
        d.click(1);
        QApplication::processEvents();
        EXPECT_EQ(d.dialog->result() == QDialog::Accepted, c.accepted) << c.typed;
        EXPECT_EQ(d.beeps, c.accepted ? 0 : 1) << c.typed;
        EXPECT_DOUBLE_EQ(d.state.duration, c.duration) << c.typed;
        if (!c.accepted) {
            auto* edit = d.item<QLineEdit>(305);
            EXPECT_TRUE(d.dialog->isVisible()) << c.typed;
            EXPECT_TRUE(edit->hasFocus()) << c.typed;
            // The refused text comes back selected, so the next key typed replaces it.
            EXPECT_EQ(edit->selectedText(), edit->text()) << c.typed;
        }
    }
}

TEST(SlideDialog, ADoubleClickOnAThemeConfirmsUnlessTheLengthIsRefused) {
    Dialog d;
    d.state.duration = 0.2; // as a trimmed slide could bring it
    d.make();
    // The stored length is shown as it is, although it is below the half second that OK accepts.
    EXPECT_EQ(d.item<QLineEdit>(305)->text(), "0.2");
    QWidget* gallery = d.item(300);
    // The first press already selects theme 6, and then the double click acts like OK. The length
    // check refuses 0.2 with one beep, but the new theme stays in the state.
    QTest::mouseDClick(gallery, Qt::LeftButton, {}, d.tile_centre(6));
    QApplication::processEvents();
    EXPECT_EQ(d.state.theme, 6);
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_EQ(d.beeps, 1);
    // With a valid length the same gesture closes the dialog, and the length is written along with
    // theme 9.
    d.type_duration("3");
    QTest::mouseDClick(gallery, Qt::LeftButton, {}, d.tile_centre(9));
    QApplication::processEvents();
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(d.state.theme, 9);
    EXPECT_EQ(d.state.duration, 3);
}

TEST(SlideDialog, BrowseAndClearTheBackgroundPicture) {
    Dialog d;
    d.state.picture = "/pictures/old.png";
    d.make();
    auto* picture = d.item<QLineEdit>(311);
    EXPECT_TRUE(picture->isReadOnly());
    EXPECT_EQ(picture->text(), "/pictures/old.png");
    // pick_answer is still empty here, which the dialog takes as a cancelled picker: the request
    // is recorded and the old path stays in the field.
    d.click(312); // cancelled
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0].title, "Background picture (optional)");
    ASSERT_EQ(d.requests[0].filters.size(), 2u);
    EXPECT_EQ(d.requests[0].filters[0].text, "Image files");
    EXPECT_EQ(d.requests[0].filters[0].patterns, "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp");
    EXPECT_EQ(d.requests[0].filters[1].patterns, "*.*");
    EXPECT_EQ(picture->text(), "/pictures/old.png");
    // Changes the answer of the callback that is already installed, so the next click on the same
    // button gets a file.
    d.pick_answer = {"/pictures/new.jpg"};
    d.click(312);
    EXPECT_EQ(picture->text(), "/pictures/new.jpg");
    EXPECT_EQ(d.state.picture, "/pictures/old.png"); // only OK writes it
    // Clearing empties the field alone, like Browse; the state follows with the OK below.
    d.click(313);
    EXPECT_TRUE(picture->text().isEmpty());
    d.click(1);
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(d.state.picture.empty());

    // Has to come before the second dialog is built, so that both its labels and the filters it
    // asks for are in Arabic.
    LanguageScope arabic(kArabic);
    Dialog rtl;
    rtl.make();
    rtl.click(312);
    ASSERT_EQ(rtl.requests.size(), 1u);
    EXPECT_EQ(rtl.requests[0].filters[0].text, QString::fromUtf8("ملفات الصور"));
    EXPECT_EQ(rtl.requests[0].filters[1].text, QString::fromUtf8("جميع الملفات (*.*)"));
}

TEST(SlideDialog, TypedTextsKeepTheirLineBreaksAndTheClipStoresLineFeeds) {
    Dialog d;
    d.state.body = "First\r\nSecond"; // as Edit slide hands a stored body over
    d.state.layout = 1;
    d.make();
    auto* body = d.item<QPlainTextEdit>(309);
    EXPECT_EQ(body->toPlainText(), "First\nSecond");
    body->setFocus();
    // The cursor goes to the end first, so that Return and the new text follow "Second" instead of
    // splitting the existing text.
    body->moveCursor(QTextCursor::End);
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, "Third");
    EXPECT_TRUE(d.dialog->isVisible()); // Enter in the text is a line break, not OK
    QTest::keyClicks(d.item(307), "Title");
    // Down on the closed list moves from layout 1, set above, to layout 2.
    QTest::keyClick(d.item(303), Qt::Key_Down);
    d.click(1);
    ASSERT_EQ(d.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(d.state.body, "First\nSecond\nThird");
    EXPECT_EQ(d.state.title, "Title");
    EXPECT_EQ(d.state.layout, 2);

    struct Case {
        const char* title;
        const char* body;
        const char* stored_title;
        const char* stored_body;
    };
    // Carriage returns are dropped and line feeds kept. "\r\n" thus becomes "\n", while the lone
    // one in "Lone\rCR" vanishes without leaving a break. Line breaks at the end survive, so
    // "a\r\nb\r\n" is stored as "a\nb\n".
    const Case cases[] = {{"One\r\nTwo", "a\r\nb\r\n", "One\nTwo", "a\nb\n"},
                          {"Lone\rCR", "", "LoneCR", ""},
                          {"Plain", "x\ny", "Plain", "x\ny"},
                          {"", "\r\n\r\n", "", "\n\n"}};
    for (const Case& c : cases) {
        montage::SlideDialogState s;
        s.title = QString::fromUtf8(c.title);
        s.body = QString::fromUtf8(c.body);
        const ClipSlide slide = make_clip_slide(s);
        // The slide counts as present even when its title and body are both empty, as in the last
        // but one check of line breaks alone.
        EXPECT_TRUE(slide.present);
        EXPECT_EQ(slide.title, c.stored_title);
        EXPECT_EQ(slide.body, c.stored_body);
    }
}

TEST(SlideDialog, TicksLevelsAndColourGoIntoTheStateAsTheyChange) {
    Dialog d;
    // Motion ids start at 0 and equal their rows, unlike the effect ids of the Live effects
    // dialog, which start at 1.
    d.state.motions.ids = {0};
    d.state.motions.strength = 7; // clamped
    d.make();
    auto* list = d.item<QListWidget>(315);
    ASSERT_EQ(list->count(), 31);
    EXPECT_EQ(list->item(27)->text(), "Pan across");
    EXPECT_TRUE(list->item(0)->isSelected());
    // The 7 is brought down to the last strength, index 2.
    EXPECT_EQ(d.item<QComboBox>(317)->currentIndex(), 2);
    // The list is longer than its viewport, so the row is scrolled into view before its rectangle
    // is used for the click.
    list->scrollToItem(list->item(27));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(27)).center());
    // The ids follow the ticks at once, in row order. Unticking row 0 below then leaves 27 alone.
    EXPECT_EQ(d.state.motions.ids, (std::vector<int>{0, 27}));
    list->scrollToItem(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(d.state.motions.ids, (std::vector<int>{27}));
    // One step down from the initial speed reaches 2, and the state has it before any OK.
    QTest::keyClick(d.item(319), Qt::Key_Down);
    EXPECT_EQ(d.state.motions.speed, 2);

    auto* colour = d.item<QAbstractButton>(320);
    EXPECT_EQ(colour->text(), "Theme colour");
    d.click(320);
    EXPECT_EQ(d.colour_picks, 1);
    EXPECT_TRUE(d.state.motions.custom_color);
    EXPECT_EQ(d.state.motions.color, 0x336699);
    EXPECT_EQ(colour->text(), "Custom colour");
    const QImage swatch = colour->grab().toImage();
    // 12 pixels in from the left lies the swatch, which shows the picked 0x336699 exactly.
    EXPECT_EQ(swatch.pixelColor(12, colour->height() / 2), QColor(0x33, 0x66, 0x99));
    d.click(320); // a second click goes back to the theme's colour without asking
    EXPECT_EQ(d.colour_picks, 1);
    EXPECT_FALSE(d.state.motions.custom_color);
    EXPECT_EQ(colour->text(), "Theme colour");

    // Escape rejects the dialog, though the ticks and the colour were already written to the
    // state. A caller that wants the old values back after a cancel has to keep its own copy.
    QTest::keyClick(d.dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(d.dialog->result(), QDialog::Rejected);
}

// The Add slide command with the window's own slide dialog, answered through real input.
class SlideDialogCommand : public ::testing::Test, public testing_commands::CommandsFixture {
protected:
    // Prepares a project with a single 2 second clip in a small 160 by 90 picture at 10 frames per
    // second. New slides go to a scratch folder, and normalise_project() runs on the project
    // before a test uses it.
    SlideDialogCommand() {
        window->slides_dir = vemo::testing::scratch_folder("slide_dialog") / "slides";
        MontageProject& p = window->project;
        p.width = 160;
        p.height = 90;
        p.fps = 10;
        Clip c;
        c.source = testing_commands::clip_a();
        c.out = 2;
        c.source_duration = 2;
        p.clips = {c};
        normalise_project(p);
        window->playhead = 0;
        // Stands in for the system's colour dialog. It stores the address of the custom colour
        // list it was given, so a test can check which list was meant and not just what is in it.
        window->panels_room.colour_picker = [this](QWidget*, int, int& chosen,
                                                   CustomColours& custom) {
            picked_lists.push_back(&custom);
            chosen = 0x112233;
            return true;
        };
    }
    // Runs `answer` on the dialog once it is up.
    void when_shown(std::function<void(QDialog&)> answer) {
        // The command blocks in the dialog's event loop, so the answer is queued first and runs
        // from inside that loop. It is moved into the lambda because when_shown() has returned by
        // then.
        QTimer::singleShot(0, [answer = std::move(answer)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            answer(*dialog);
        });
    }
    std::vector<CustomColours*> picked_lists;
};

TEST_F(SlideDialogCommand, AddSlideThroughTheRealDialogMakesASlideClip) {
    // Cancelled after a theme click and a colour: the remembered settings stay as they were.
    when_shown([](QDialog& dialog) {
        QWidget* gallery = dialog.findChild<QWidget*>("300");
        // 10 pixels left of the middle is the second of the four columns and y = 10 is the top
        // row, so this click picks theme 1.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, {gallery->width() / 2 - 10, 10});
        QTest::mouseClick(dialog.findChild<QWidget*>("320"), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    window->on_add_slide();
    // The project still holds just the clip from the constructor. Theme and colour were changed in
    // the dialog, so the checks below show that it worked on a copy of the remembered settings.
    EXPECT_EQ(window->project.clips.size(), 1u);
    EXPECT_EQ(window->dialog_memory->slide_settings.theme, 0);
    EXPECT_FALSE(window->dialog_memory->slide_settings.motions.custom_color);
    ASSERT_EQ(picked_lists.size(), 1u);
    // Compares addresses: the slide dialog was given the slides' own custom colours.
    EXPECT_EQ(picked_lists[0], &window->dialog_memory->slide_colours);

    when_shown([](QDialog& dialog) {
        QWidget* gallery = dialog.findChild<QWidget*>("300");
        QTest::mouseClick(gallery, Qt::LeftButton, {}, {gallery->width() / 2 - 10, 10});
        QTest::keyClicks(dialog.findChild<QWidget*>("307"), "Hello");
        auto* duration = dialog.findChild<QLineEdit*>("305");
        // The old length is selected so that the typed 1 replaces it instead of being added to it.
        duration->selectAll();
        QTest::keyClicks(duration, "1");
        QTest::mouseClick(dialog.findChild<QWidget*>("1"), Qt::LeftButton);
    });
    window->on_add_slide();
    // On a failure the window's log is printed, which tells why the command made no slide.
    ASSERT_EQ(window->project.clips.size(), 2u) << log_lines().join('\n').toStdString();
    // Searches by the slide flag and not by position, so the test doesn't depend on where the new
    // clip is inserted.
    const auto slide = std::find_if(window->project.clips.begin(), window->project.clips.end(),
                                    [](const Clip& c) { return c.slide.present; });
    ASSERT_NE(slide, window->project.clips.end());
    const Clip& made = *slide;
    EXPECT_TRUE(made.slide.present);
    EXPECT_EQ(made.slide.theme, 1);
    EXPECT_EQ(made.slide.title, "Hello");
    EXPECT_EQ(window->dialog_memory->slide_settings.theme, 1);
    EXPECT_EQ(window->dialog_memory->slide_settings.duration, 1);
    // Theme and length are remembered for the next slide, but the title is not, so a new slide
    // starts without the old text.
    EXPECT_TRUE(window->dialog_memory->slide_settings.title.isEmpty());
    bool titled = false;
    // The slide's title also has to exist as a title of the project, besides the copy kept in the
    // clip.
    for (const Title& t : window->project.titles)
        titled = titled || t.text == "Hello";
    EXPECT_TRUE(titled);
}

} // namespace
} // namespace vemo::gui
