// Slides and artist drawings: the popup they render behind, the dialog settings they remember,
// the title elements of a slide and the artist drawing dialog.
#include "montage/graphics/slide_drawing.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/window/progress_window.h"
#include "montage/ui/tests/support/commands_fixture.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Drives the popup, the artist dialog and the slide commands without a user. The popup's timing
// tests put a variable in place of the clock, so the time between two updates is exact. The
// command tests share a fixture whose slide dialog is a hook: it records the state it is given in
// shown and answers from scripted, or cancels once scripted is empty. A test that needs an answer
// therefore fills scripted first, runs the command, then compares shown, the project or the status
// with what it expects.
TEST(ProgressPopup, DetailLineThrottleAndRemainingTime) {
    // The popup's clock reads this variable through the reference capture, so time moves only
    // where the test changes it.
    std::int64_t now = 1000;
    ProgressWindow popup(nullptr, 31, 45, [&] { return now; });
    EXPECT_TRUE(popup.update(5, 10));
    EXPECT_EQ(popup.detail(), QString("Frame 5 of 10  \u00B7  50%"));
    const int painted = popup.repaints();
    for (int i = 0; i < 5; ++i) { // every 10 ms: no repaint within 60 ms
        // Five steps reach 1050, which is 50 ms after the paint at 1000, so the new frame number
        // is held back while update still answers true.
        now += 10;
        EXPECT_TRUE(popup.update(6, 10));
    }
    EXPECT_EQ(popup.repaints(), painted);
    // At 1060 exactly 60 ms have passed, which is enough for a repaint.
    now += 10;
    EXPECT_TRUE(popup.update(6, 10));
    EXPECT_EQ(popup.repaints(), painted + 1);
    EXPECT_TRUE(popup.update(10, 10)); // the last one always shows
    EXPECT_EQ(popup.repaints(), painted + 2);
    EXPECT_EQ(popup.detail(), QString("Frame 10 of 10  \u00B7  100%"));
    now += 100;
    // A total of zero has to read as 0% and must not end in a division by zero.
    popup.update(0, 0);
    EXPECT_EQ(popup.detail(), QString("Frame 0 of 0  \u00B7  0%"));
}

TEST(ProgressPopup, RemainingTimeOnlyAfterASecondAndTwoPercent) {
    std::int64_t now = 0;
    ProgressWindow popup(nullptr, 49, 55, [&] { return now; });
    // Half the work is done, but 900 ms is too short a time for an estimate.
    now = 900;
    popup.update(50, 100);
    EXPECT_FALSE(popup.detail().contains("left"));
    // The first 10% took 5 s, so the other 90% are put at 5 * 90 / 10 = 45 s.
    now = 5000;
    popup.update(10, 100);
    EXPECT_EQ(popup.detail(), QString("Frame 10 of 100  \u00B7  10%  \u00B7  About 45 s left"));
    // Six seconds are long enough, but 1% is under the two percent an estimate needs.
    now = 6000;
    popup.update(1, 100);
    EXPECT_FALSE(popup.detail().contains("left"));
}

TEST(ProgressPopup, CloseButtonAndEscapeCancelForGood) {
    {
        ProgressWindow popup(nullptr, 31, 45);
        QCloseEvent close;
        QApplication::sendEvent(popup.popup(), &close);
        EXPECT_TRUE(popup.cancelled());
        EXPECT_FALSE(popup.update(1, 2));
        EXPECT_FALSE(popup.update(2, 2));
    }
    {
        // The key goes to an unrelated window, so the popup has to notice it beyond its own
        // widgets.
        QWidget elsewhere;
        elsewhere.show();
        ProgressWindow popup(nullptr, 31, 45);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &esc); // Esc anywhere in the program
        EXPECT_FALSE(popup.process_pending_messages());
    }
    {
        ProgressWindow popup(nullptr, 31, 45);
        // The rectangle is in the popup's own coordinates: the click below uses its centre as a
        // position there.
        const QRect button = popup.cancel_button_rect();
        EXPECT_EQ(button.size(), QSize(100, 32));
        QTest::mouseClick(popup.popup(), Qt::LeftButton, {}, button.center());
        EXPECT_TRUE(popup.cancelled());
    }
}

TEST(ArtistDialog, DurationsOutsideOneToSixHundredAreRefused) {
    montage::ArtistDrawingSettings settings; // {false, 40, true}
    // The dialog writes its result into settings on OK, so settings is declared first and outlives
    // it.
    std::unique_ptr<QDialog> dialog(make_artist_drawing_dialog(nullptr, settings));
    auto* style = dialog->findChild<QComboBox*>("400");
    auto* duration = dialog->findChild<QLineEdit*>("401");
    auto* fade = dialog->findChild<QCheckBox*>("402");
    auto* speed = dialog->findChild<QComboBox*>("405");
    auto* ok = dialog->findChild<QAbstractButton*>("1");
    ASSERT_TRUE(style && duration && fade && speed && ok);
    EXPECT_EQ(style->currentIndex(), 0);
    EXPECT_EQ(speed->currentIndex(), 1);
    EXPECT_EQ(duration->text(), "40");
    EXPECT_TRUE(fade->isChecked());
    dialog->show();
    // One value below the range, one above it and one that is no number: OK must leave the dialog
    // open and settings as they were.
    for (const char* refused : {"0.5", "601", "soon"}) {
        duration->setText(refused);
        ok->click();
        EXPECT_TRUE(dialog->isVisible()) << refused;
        EXPECT_EQ(settings.duration, 40) << refused;
    }
    // Typing moves the speed list along: 40 is row 1, 20 is row 2 and 10 is row 3, while 25
    // matches no row and clears the choice.
    duration->setText("20");
    EXPECT_EQ(speed->currentIndex(), 2);
    duration->setText("25");
    EXPECT_EQ(speed->currentIndex(), -1);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand.
    speed->setCurrentIndex(3);
    emit speed->activated(3); // what a choice in the list sends
    EXPECT_EQ(duration->text(), "10");
    duration->setText("30 s");
    style->setCurrentIndex(1);
    ok->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(settings.duration, 30);
    EXPECT_TRUE(settings.coloured);
    EXPECT_EQ(read_artist_duration("600"), 600);
    // The number overflows a double and comes back as 0, which lies outside 1 to 600.
    EXPECT_EQ(read_artist_duration("1e999"), 0);
}

// Starts each test with three clips of 4 s and the playhead at their end, 12 s, so a new slide
// becomes clip 3.
class SlideCommands : public ::testing::Test, public testing_commands::CommandsFixture {
protected:
    SlideCommands() {
        window->slides_dir = vemo::testing::scratch_folder("slides") / "slides";
        MontageProject& p = window->project;
        p.width = 320;
        p.height = 180;
        p.fps = 30;
        Clip c;
        c.source = testing_commands::clip_a();
        c.out = 4;
        c.source_duration = 4;
        p.clips = {c, c, c};
        normalise_project(p);
        window->playhead = 12;
        // The state is recorded before it is overwritten, so shown holds what the command offered
        // and not the scripted reply. Returning false stands for a cancelled dialog.
        window->slide_dialog = [this](QWidget*, montage::SlideDialogState& state) {
            shown.push_back(state);
            if (scripted.empty())
                return false;
            // A copy, because erasing the front element would leave a reference to it dangling.
            const montage::SlideDialogState answer = scripted.front();
            scripted.erase(scripted.begin());
            state = answer;
            return true;
        };
    }
    static montage::SlideDialogState slide(int theme, const char* title, const char* body) {
        montage::SlideDialogState s;
        s.theme = theme;
        s.layout = 2;
        s.title = QString::fromUtf8(title);
        s.body = QString::fromUtf8(body);
        s.duration = 5;
        return s;
    }
    std::vector<montage::SlideDialogState> shown, scripted;
};

TEST_F(SlideCommands, WithoutTheSlideDialogNothingHappens) {
    window->slide_dialog = nullptr;
    window->on_add_slide();
    EXPECT_EQ(window->project.clips.size(), 3u);
}

TEST_F(SlideCommands, ASlideGetsItsTitlesAndTheNextStartsFromItsSettings) {
    scripted = {slide(3, "Hello", "World\r\nAgain")};
    window->on_add_slide();
    ASSERT_EQ(window->project.clips.size(), 4u) << log_lines().join('\n').toStdString();
    const Clip& made = window->project.clips[3];
    EXPECT_TRUE(is_generated_slide_clip(window->project, 3));
    EXPECT_TRUE(made.slide.present);
    EXPECT_EQ(made.slide.theme, 3);
    EXPECT_EQ(made.slide.body, "World\nAgain");
    ASSERT_FALSE(window->project.titles.empty());
    for (const Title& t : window->project.titles) {
        EXPECT_NEAR(t.start, 12.0, 1e-6);
        // The titles stop half a frame before the slide does: 17 - 0.5 / 30 is about 16.983 s.
        EXPECT_NEAR(t.end, 12.0 + 5.0 - 0.5 / 30, 1e-6);
    }
    EXPECT_EQ(window->status_text_id, TextId::slide_added);

    window->on_add_slide(); // cancelled at the dialog
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].theme, 3);
    EXPECT_EQ(shown[1].duration, 5);
    EXPECT_TRUE(shown[1].title.isEmpty());
    EXPECT_TRUE(shown[1].body.isEmpty());

    // Editing a slide trimmed to 0.3 s opens at 0.5 s; cancelling its render keeps everything.
    window->project.clips[3].out = 0.3;
    window->selection.clip = 3;
    const MontageProject before = window->project;
    scripted = {slide(3, "Changed", "")};
    window->progress_hook = [](ProgressWindow& popup) { popup.cancel(); };
    window->on_edit_slide();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NEAR(shown[2].duration, 0.5, 1e-9);
    EXPECT_EQ(shown[2].title, "Hello");
    EXPECT_EQ(window->project, before);
}

TEST_F(SlideCommands, ClosingDuringARenderCancelsItAndClosesOnceItHasUnwound) {
    scripted = {slide(1, "Bye", "")};
    // The close is only queued here. It runs when the event loop turns during the render, while
    // on_add_slide is still on the stack.
    window->progress_hook = [this](ProgressWindow&) {
        // What the pump may deliver while the slide renders.
        QMetaObject::invokeMethod(
            window->window(), [this] { window->window()->close(); }, Qt::QueuedConnection);
    };
    window->on_add_slide();
    EXPECT_TRUE(window->is_open()); // not under the command's feet
    EXPECT_EQ(window->project.clips.size(), 3u);
    EXPECT_TRUE(testing_commands::pump_until([&] { return !window->is_open(); }, 5000));
}

TEST_F(SlideCommands, EditingASlideWithoutItsSlidePartReadsItsTitlesBack) {
    const montage::SlideTheme& theme = montage::slide_themes()[5];
    Clip c;
    // The clip's slide part stays unset, so the theme key in the file name and the titles below
    // are what the command has to go on.
    c.source = window->slides_dir / ("slide_" + theme.key + "_1.mp4");
    c.out = 2;
    c.source_duration = 2;
    window->project.clips.push_back(c);
    normalise_project(window->project);
    Title heading;
    heading.font_face = theme.font_face;
    heading.color = static_cast<std::int32_t>(theme.title_color);
    heading.text = "Heading";
    heading.pos_y = 0.24;
    heading.start = 12.01;
    heading.end = 13;
    // The copy keeps the font and the times, so colour, text and height alone set the body apart
    // from the heading.
    Title text = heading;
    text.color = static_cast<std::int32_t>(theme.text_color);
    text.text = "Lines";
    text.pos_y = 0.5;
    window->project.titles = {heading, text};
    window->selection.clip = 3;
    window->on_edit_slide();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].theme, 5);
    EXPECT_EQ(shown[0].layout, 3);
    EXPECT_EQ(shown[0].title, "Heading");
    EXPECT_EQ(shown[0].body, "Lines");
}

TEST_F(SlideCommands, AnArtistDrawingOfAnUnreadablePictureIsReportedAndLeavesNoFile) {
    const auto junk =
        vemo::testing::write_file(vemo::testing::scratch_folder("pic") / "junk.png", "no picture");
    pick(junk);
    window->artist_dialog = [](QWidget*, montage::ArtistDrawingSettings&) { return true; };
    window->on_add_artist_drawing();
    EXPECT_EQ(requests.back().title, "Artist drawing");
    EXPECT_EQ(count_log("Artist drawing: "), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "The picture could not be drawn.");
    EXPECT_EQ(window->project.clips.size(), 3u);
    std::error_code ec;
    // is_empty answers false for a folder that does not exist, so the folder has to be there and
    // hold nothing.
    EXPECT_TRUE(std::filesystem::is_empty(window->slides_dir, ec));
}

} // namespace
} // namespace vemo::gui
