// The converter window: its first size, the option rows of every task, the rules for storing typed
// options, the menus while a batch runs, the language rebuild and closing during a batch.
#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/task_sidebar.h"
#include "app/tests/gui_test_support.h"
#include "app/themed_combo.h"
#include "app/update_check.h"
#include "app/window_placement.h"
#include "montage/ui/window/montage_window.h"
#include "platform/user_store.h"
#include "shell/palette.h"
#include "testing/fixtures.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using testing::make_window;
using testing::RecordedServices;
using testing::ScratchData;

// Each test gets a fresh set of these members. The window is built from a pointer to settings and
// from callbacks that capture recorded, so both are declared before it and outlive it; data comes
// first, so the scratch folder is the last to go.
struct WindowFixture : ::testing::Test {
    ScratchData data;
    Settings settings;
    RecordedServices recorded;
    std::unique_ptr<MainWindow> window;

    // A failed ASSERT here makes GoogleTest skip the test body, so tests can use window without
    // checking it for null.
    void SetUp() override {
        window = make_window(settings, recorded);
        ASSERT_TRUE(window);
    }
    // The interface language and the layout direction belong to the whole process, not to the
    // window. Without putting them back, a test that built an Arabic window would leave later
    // tests mirrored.
    void TearDown() override {
        window.reset();
        set_ui_language(0);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // The cast is unchecked: only name a row whose control really is a line edit. The same holds
    // for combo() and combo boxes.
    QLineEdit* edit(OptionRow row) const {
        return static_cast<QLineEdit*>(window->row_control(row));
    }
    QComboBox* combo(OptionRow row) const {
        return static_cast<QComboBox*>(window->row_control(row));
    }
    // Switches the task through the settings instead of the sidebar, so no choice handler runs and
    // nothing is saved. Loading refills the controls, so typed text that was not stored first is
    // lost.
    void choose_task(int task) {
        settings.task = task;
        window->load_settings_into_controls();
    }
};

// The first size leaves 30 pixels free on every side, 1366 x 728 giving 1306 x 668, and stops at
// 1340 x 940, which is then centred: (2560 - 1340) / 2 = 610 and (1400 - 940) / 2 = 230. The
// minimum is 1080 x 740 unless the window itself is smaller, hence the height of 668 in the third
// line.
TEST(WindowGeometry, FirstSizeComesFromTheWorkAreaAndTheMinimumNeverRaisesIt) {
    EXPECT_EQ(converter_window_geometry(QRect(0, 0, 1366, 728)), QRect(30, 30, 1306, 668));
    EXPECT_EQ(converter_window_geometry(QRect(0, 0, 2560, 1400)), QRect(610, 230, 1340, 940));
    EXPECT_EQ(converter_minimum_size(QSize(1306, 668)), QSize(1080, 668));
    EXPECT_EQ(converter_minimum_size(QSize(1340, 940)), QSize(1080, 740));
}

TEST(WindowGeometry, ARememberedFrameIsMadeToFitTheScreen) {
    const QRect work(0, 0, 1366, 728);
    const QSize minimum(1080, 668);
    struct Case {
        QRect frame, fitted;
    };
    // Size is settled before position. In the first case the height grows from 650 to 668 and the
    // frame still ends at 718, within 728, so y stays 50. In the second, 40 + 700 would end at
    // 740, so y moves up to 28 while x is pulled to 0. The third is cut to the work area and can
    // then only start at its corner.
    const Case cases[] = {{{100, 50, 1200, 650}, {100, 50, 1200, 668}},  // raised to the minimum
                          {{-3000, 40, 1200, 700}, {0, 28, 1200, 700}},  // a monitor that is gone
                          {{500, 300, 1900, 1000}, {0, 0, 1366, 728}},   // a larger display's frame
                          {{200, 20, 1100, 700}, {200, 20, 1100, 700}}}; // fits: unchanged
    for (const Case& c : cases)
        EXPECT_EQ(fit_to_work_area(c.frame, work, minimum), c.fitted) << c.frame.x();
}

// Closing (as a restart or a language change does) leaves the frame and the maximised state in
// the user store; the next window opens with them.
TEST_F(WindowFixture, TheNextWindowOpensAsTheLastOneWasLeft) {
    window->showNormal();
    // Larger than the minimum in both directions, so that raising a frame to the minimum cannot
    // change the size being compared.
    const QSize size = window->minimumSize() + QSize(20, 30);
    window->setGeometry(QRect(QPoint(10, 20), size));
    QApplication::processEvents();
    window->close();
    const auto placement = read_window_placement(platform::UserStore());
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->frame.size(), size);
    EXPECT_FALSE(placement->maximized);
    // make_window is not used here because it resizes to 1306 x 668, which would hide the restored
    // frame. The new window is constructed before the assignment destroys the old one, so the
    // placement has to be stored by close() and not by the destructor.
    window = std::make_unique<MainWindow>(&settings, recorded.services());
    ASSERT_TRUE(window->create());
    EXPECT_EQ(window->geometry().size(), size);

    window->showMaximized();
    QApplication::processEvents();
    window->close();
    window = std::make_unique<MainWindow>(&settings, recorded.services());
    ASSERT_TRUE(window->create());
    bool update_check_started = true;
    // The maximised state is checked after show_window, the window's own way of showing itself,
    // and not after a plain show().
    window->show_window(update_check_started);
    QApplication::processEvents();
    EXPECT_TRUE(window->isMaximized());
}

// Bit i of the task's mask stands for option row i, and control, label and row_visible must all
// agree with it. isVisible() is true only when the parents are shown too, which is why the fixture
// shows the window first.
TEST_F(WindowFixture, EveryTaskShowsItsRowsInsideTheOptionsCard) {
    for (int task = 0; task < 19; ++task) {
        choose_task(task);
        const std::uint32_t mask = task_option_rows(task);
        // Counts the rows in use for the height check below. Five rows need (5 + 1) / 2 = 3 lines,
        // so 3 * 34 + 34 = 136; a task with no rows would still get one line, 68.
        int shown = 0;
        const QRect card = window->options_card();
        std::vector<QRect> placed;
        for (int i = 0; i < kOptionRowCount; ++i) {
            const auto row = static_cast<OptionRow>(i);
            const bool expected = (mask >> i) & 1u;
            EXPECT_EQ(window->row_visible(row), expected) << task << " row " << i;
            EXPECT_EQ(window->row_control(row)->isVisible(), expected) << task << " row " << i;
            EXPECT_EQ(window->row_label(row)->isVisible(), expected) << task << " row " << i;
            if (!expected)
                continue;
            ++shown;
            const QRect r = window->row_control(row)->geometry();
            EXPECT_TRUE(card.contains(r)) << task << " row " << i;
            // Compares this control with the controls and labels of the rows placed before it; its
            // own label joins the list only afterwards.
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(r)) << task << " row " << i;
            placed.push_back(r);
            placed.push_back(window->row_label(row)->geometry());
        }
        // Two rows a line, 34 pixels a line, plus the title band and padding.
        EXPECT_EQ(card.height(), std::max(1, (shown + 1) / 2) * 34 + 34) << task;
        EXPECT_EQ(window->cards()[1].title_id, task_text_id(task));
    }
    choose_task(18);
    EXPECT_EQ(window->options_card().height(), 68); // strip metadata: one line
}

// One Quality row serves two settings. The values 30 and 77 differ so that the text shows which
// one was loaded: image_quality for task 11, crf for task 0.
TEST_F(WindowFixture, QualityLabelAndSizeExtrasFollowTheTask) {
    settings.crf = 30;
    settings.image_quality = 77;
    choose_task(11);
    EXPECT_EQ(static_cast<QLabel*>(window->row_label(OptionRow::Quality))->text(), ui_text(16));
    EXPECT_EQ(edit(OptionRow::Quality)->text(), "77");
    EXPECT_FALSE(window->row_extra(OptionRow::Size, 0)->isVisible());
    choose_task(0);
    EXPECT_EQ(static_cast<QLabel*>(window->row_label(OptionRow::Quality))->text(), ui_text(15));
    EXPECT_EQ(edit(OptionRow::Quality)->text(), "30");
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to imitate one.
    combo(OptionRow::Size)->setCurrentIndex(6);
    emit combo(OptionRow::Size)->activated(6);
    EXPECT_TRUE(window->row_extra(OptionRow::Size, 0)->isVisible());
    EXPECT_TRUE(window->row_extra(OptionRow::Size, 1)->isVisible());
    choose_task(16);
    EXPECT_TRUE(window->row_extra(OptionRow::SubtitleFile, 0)->isVisible());
}

TEST_F(WindowFixture, StoringTypedOptionsParsesClampsAndKeeps) {
    struct Case {
        const char* text;
        int before;
        int after;
    };
    // Numbers outside 1 to 64 are clamped: 0 becomes 1 and 100 becomes 64. Text that is not wholly
    // a number, such as 8x or nothing, keeps the earlier value. That is why before differs from
    // both limits: a kept value cannot be mistaken for a clamped one.
    for (const Case& c : {Case{"0", 4, 1}, Case{"100", 4, 64}, Case{"8x", 7, 7}, Case{"", 9, 9},
                          Case{"12", 4, 12}}) {
        settings.jobs = c.before;
        edit(OptionRow::ConcurrentFiles)->setText(c.text);
        window->store_controls_into_settings();
        EXPECT_EQ(settings.jobs, c.after) << '"' << c.text << '"';
    }

    // With task 11 the typed quality goes to image_quality, where 0 is raised to 1, and crf must
    // stay at 23. With task 0 the same field writes crf, and 70 is lowered to 63.
    choose_task(11); // image-convert
    settings.crf = 23;
    edit(OptionRow::Quality)->setText("0");
    window->store_controls_into_settings();
    EXPECT_EQ(settings.image_quality, 1);
    EXPECT_EQ(settings.crf, 23);
    choose_task(0);
    edit(OptionRow::Quality)->setText("70");
    window->store_controls_into_settings();
    EXPECT_EQ(settings.crf, 63);

    // No activated signal is needed here, since storing reads the box's current index. Index 3
    // fills both dimensions and index 0 empties both.
    combo(OptionRow::Size)->setCurrentIndex(3);
    window->store_controls_into_settings();
    EXPECT_EQ(settings.width, "1920");
    EXPECT_EQ(settings.height, "1080");
    combo(OptionRow::Size)->setCurrentIndex(0);
    window->store_controls_into_settings();
    EXPECT_TRUE(settings.width.isEmpty() && settings.height.isEmpty());

    // The gain is kept as the text that was typed, not as a number, and the output folder becomes
    // a path with its space intact.
    edit(OptionRow::Gain)->setText("-3.5");
    window->output_edit()->setText("/tmp/out dir");
    window->store_controls_into_settings();
    EXPECT_EQ(settings.gain_db, "-3.5");
    EXPECT_EQ(settings.outdir, std::filesystem::path("/tmp/out dir"));
}

// Language 3 differs from the one the window was built in, so a handler set off by filling the
// language box would ask for a restart, and one set off by the sidebar could write settings.ini.
// Events are processed first so that queued work would show up as well.
TEST_F(WindowFixture, LoadingSettingsRunsNoHandlerAndSavesNothing) {
    settings.language = 3;
    settings.task = 7;
    window->load_settings_into_controls();
    QApplication::processEvents();
    EXPECT_FALSE(window->restart());
    EXPECT_EQ(window->sidebar()->selection(), 7);
    EXPECT_EQ(window->language_box()->currentIndex(), 3);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "vemo" / "settings.ini"));
}

// The counterpart of loading: a key press in the sidebar is a user's choice, so it reaches the
// settings and the file at once. End selects the last task, 18.
TEST_F(WindowFixture, SidebarChoiceStoresTheTaskAndSaves) {
    window->sidebar()->setFocus();
    QTest::keyClick(window->sidebar(), Qt::Key_End);
    EXPECT_EQ(settings.task, 18);
    EXPECT_TRUE(window->row_visible(OptionRow::ConcurrentFiles));
    EXPECT_FALSE(window->row_visible(OptionRow::VideoCodec));
    EXPECT_TRUE(std::filesystem::exists(data.path() / "vemo" / "settings.ini"));
}

TEST_F(WindowFixture, BusyWindowGraysMenusAndRefusesChoices) {
    window->set_running(true);
    // These commands are grey while a batch runs and the next group stays usable. 2006 works the
    // other way round from the first group: enabled during the batch, disabled after it.
    for (int id : {2000, 2001, 2002, 2003, 2005, 2007, 2100, 2105, 2109})
        EXPECT_FALSE(window->menu_action(id)->isEnabled()) << id;
    for (int id : {2004, 2006, 2008, 2009, 2010, 2011, 2012, 2014})
        EXPECT_TRUE(window->menu_action(id)->isEnabled()) << id;
    EXPECT_FALSE(window->button(117, true)->isEnabled());
    EXPECT_TRUE(window->button(118, true)->isEnabled());
    EXPECT_TRUE(window->button(118, false)->isEnabled());
    EXPECT_FALSE(window->row_control(OptionRow::VideoCodec)->isEnabled());

    // The sidebar is disabled; a choice that still reaches the window jumps back.
    window->sidebar()->set_enabled(true);
    // From task 0 the Down key would select the next task. Both the selection and the stored task
    // must be 0 afterwards, or the sidebar and the settings would disagree.
    QTest::keyClick(window->sidebar(), Qt::Key_Down);
    EXPECT_EQ(window->sidebar()->selection(), 0);
    EXPECT_EQ(settings.task, 0);
    // A signal emitted by hand arrives whether or not the box is enabled, so this tests the
    // refusal in the handler itself.
    emit window->language_box()->activated(4);
    // Qt ignores trigger() on a disabled action, but 2010 is still enabled here, so only its
    // handler can keep the wizard count at zero.
    window->menu_action(2010)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(window->restart());
    EXPECT_EQ(recorded.wizard_runs, 0);

    // Esc during a batch is the Cancel command.
    QTest::keyClick(window->row_control(OptionRow::Quality), Qt::Key_Escape);
    // After the cancel both buttons with id 118 go grey although the batch still counts as
    // running, so the command cannot be given twice.
    EXPECT_EQ(window->status_line()->text(), ui_text(54));
    EXPECT_FALSE(window->button(118, true)->isEnabled());
    EXPECT_FALSE(window->button(118, false)->isEnabled());

    window->set_running(false);
    EXPECT_FALSE(window->menu_action(2006)->isEnabled());
    EXPECT_TRUE(window->menu_action(2100)->isEnabled());
}

TEST_F(WindowFixture, F1OpensTheShortcutsWindowFromAnyControl) {
    QTest::keyClick(window->row_control(OptionRow::Quality), Qt::Key_F1);
    QTest::keyClick(window->sidebar(), Qt::Key_F1);
    EXPECT_EQ(recorded.shortcut_runs, 2);
}

// Menu ids for languages are 2100 plus the language number: 2100 is the current language 0 and
// must change nothing, 2103 is language 3. A real change does not retranslate the window in place;
// it closes it with restart() set, and a new window is built.
TEST_F(WindowFixture, CurrentLanguageDoesNothingAnotherRebuildsInIt) {
    window->menu_action(2100)->trigger();
    emit window->language_box()->activated(0);
    QApplication::processEvents();
    EXPECT_FALSE(window->restart());
    EXPECT_TRUE(window->isVisible());

    window->menu_action(2103)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->restart());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(settings.language, 3);
    // Reads the file back into separate settings, which proves that the choice was saved and not
    // merely changed in memory.
    Settings stored;
    ASSERT_TRUE(read_settings(stored));
    EXPECT_EQ(stored.language, 3);

    // The next pass builds the window in German.
    window = make_window(settings, recorded, settings.language);
    ASSERT_TRUE(window);
    // The expected texts are fetched for language 3 by number, so the comparison does not lean on
    // the current interface language.
    EXPECT_EQ(window->menuBar()->actions().at(0)->text(),
              QString::fromUtf8(ui_text_utf8_for(3, 61)));
    EXPECT_EQ(window->button(100, true)->text(), QString::fromUtf8(ui_text_utf8_for(3, 1)));
    EXPECT_FALSE(window->restart());

    // The language box changes the language as the menu does.
    window->language_box()->setCurrentIndex(5);
    emit window->language_box()->activated(5);
    QApplication::processEvents();
    EXPECT_TRUE(window->restart());
    EXPECT_EQ(settings.language, 5);
}

// Answering no must leave the window visible and the batch running. Answering yes closes it and
// ends the busy state, without restart(), since this is not a language change.
TEST_F(WindowFixture, ClosingDuringABatchAsksFirst) {
    window->set_running(true);
    recorded.answer = false;
    window->close();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->busy());
    ASSERT_EQ(recorded.asked.size(), 1u);
    EXPECT_EQ(recorded.asked[0], ui_text(57));
    // The recorded callback reads answer each time it is asked, so changing it works on a window
    // that is already built.
    recorded.answer = true;
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->restart());
}

// The second argument of button() picks one of two separate widgets that share a command id, so
// code that changes a command's state has to reach both.
TEST_F(WindowFixture, SharedCommandIdsAndTheStatusLine) {
    for (int id : {117, 118, 119}) {
        ASSERT_NE(window->button(id, true), nullptr);
        ASSERT_NE(window->button(id, false), nullptr);
        EXPECT_NE(window->button(id, true), window->button(id, false));
    }
    EXPECT_EQ(window->status_line()->text(), ui_text(56));
    EXPECT_EQ(window->cards().size(), 4u);
    EXPECT_EQ(window->cards()[3].title_id, TextId::log);
}

TEST_F(WindowFixture, OpenOutputThatNothingOpensIsSaidWithTheFolder) {
    const auto folder = vemo::testing::scratch_folder("open-output");
    window->output_edit()->setText(QString::fromStdString(folder.string()));
    window->run_command(kOpenOutputButton);
    ASSERT_EQ(recorded.opened_folders, std::vector<std::filesystem::path>{folder});
    EXPECT_TRUE(recorded.told.empty());

    recorded.folders_open = false;
    window->run_command(kOpenOutputButton);
    ASSERT_EQ(recorded.told.size(), 1u);
    // The expected text wraps the path in U+2068 and U+2069, Unicode's isolate marks, which keep
    // the path's writing direction from reordering the sentence around it.
    EXPECT_EQ(recorded.told[0], QStringLiteral("No program on this computer could open \u2068") +
                                    QString::fromStdString(folder.string()) +
                                    QStringLiteral("\u2069."));
}

// The folder typed a moment ago is the one that opens, before any batch has run; one that is not
// there says so.
TEST_F(WindowFixture, OpenOutputOpensTheFolderAsTyped) {
    // The stored folder and the typed one both exist and differ, and nothing stores the controls
    // before the command runs, so opening the right one proves that the field itself is read.
    settings.outdir = vemo::testing::scratch_folder("open-output-old");
    window->load_settings_into_controls();
    const auto typed = vemo::testing::scratch_folder("open-output-typed");
    window->output_edit()->setText(QString::fromStdString(typed.string()));
    window->run_command(kOpenOutputButton);
    EXPECT_EQ(recorded.opened_folders, std::vector<std::filesystem::path>{typed});
    EXPECT_TRUE(recorded.told.empty());

    // A folder that does not exist is caught before the desktop is asked: opened_folders stays at
    // one entry, and the message is a different one from a failed opening.
    window->output_edit()->setText(QString::fromStdString((typed / "not-yet").string()));
    window->run_command(kOpenOutputButton);
    EXPECT_EQ(recorded.opened_folders.size(), 1u);
    ASSERT_EQ(recorded.told.size(), 1u);
    EXPECT_EQ(recorded.told[0], ui_text(55));
}

// The sidebar belongs on the right and the language box on the left, each 12 pixels from its edge.
// Mirroring twice would put them back on their left-to-right sides.
TEST_F(WindowFixture, RightToLeftMirrorsTheHandPlacedLayoutOnce) {
    window = make_window(settings, recorded, kArabicLanguage);
    ASSERT_TRUE(window);
    const int w = window->client()->width();
    const QRect sidebar = window->sidebar()->geometry();
    EXPECT_EQ(sidebar.left() + sidebar.width(), w - 12);
    EXPECT_EQ(sidebar.width(), 232);
    EXPECT_EQ(window->language_box()->geometry().left(), 12);
    EXPECT_EQ(window->button(100, true)->geometry().left() + window->button(100, true)->width(),
              w - 12);
    // QRect::right() is left + width - 1, hence the + 1. Inwards from the right come the margin of
    // 12, the sidebar of 232 and a gap of 10: in a client 1306 wide this button ends at 1052.
    EXPECT_EQ(window->button(117, false)->geometry().right() + 1, w - 12 - 232 - 10);
    EXPECT_EQ(window->job_list()->layoutDirection(), Qt::RightToLeft);
}

// Start, Cancel and Open Output hold their icon and whole text in every language ("Open Output"
// was cut in Japanese), one after the other.
TEST_F(WindowFixture, ActionButtonsFitTheirTextsInEveryLanguage) {
    for (int language = 0; language < 10; ++language) {
        window = make_window(settings, recorded, language);
        ASSERT_TRUE(window);
        std::vector<QRect> placed;
        for (const int id : {kStartButton, kCancelButton, kOpenOutputButton}) {
            const OwnerButton* b = window->button(id, false);
            ASSERT_NE(b, nullptr) << id;
            // The text is measured in the button's own font, with 30 pixels more for the icon and
            // padding: a text 80 wide needs a button of at least 110.
            EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text()) + 30)
                << language << " " << id;
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(b->geometry())) << language << " " << id;
            placed.push_back(b->geometry());
        }
    }
}

TEST_F(WindowFixture, MontageWorkspaceThatCannotBeMadeIsToldAndLeavesNothing) {
    // The editor fails while it builds its controls; the converter tells the user and keeps none.
    MontageWindow::create_seam = [] { throw std::runtime_error("no controls"); };
    // The button and the menu command both try to open the editor, so two messages are expected.
    // The exception has to be caught inside the window, because Qt does not support exceptions
    // passing through its event handling.
    QTest::mouseClick(window->button(142, true), Qt::LeftButton);
    window->menu_action(2009)->trigger();
    // The seam is static and would make every later montage window fail. It is cleared before the
    // first ASSERT, which could leave the test early.
    MontageWindow::create_seam = nullptr;
    ASSERT_EQ(recorded.told.size(), 2u);
    EXPECT_EQ(recorded.told[0], "Cannot open the montage workspace.");
    EXPECT_EQ(window->montage(), nullptr);
}

TEST_F(WindowFixture, MontageEditorsShareTheProgramsTimelineRowsAndDialogMemory) {
    TimelineRowState rows;
    DialogMemory memory;
    // Both objects are handed over before the editor exists. The checks below compare addresses:
    // the editor must use these very objects, not copies, for its state to be shared.
    window->share_timeline_rows(&rows);
    window->share_dialog_memory(&memory);
    ASSERT_TRUE(window->open_montage());
    ASSERT_NE(window->montage(), nullptr);
    EXPECT_EQ(window->montage()->timeline_room.timeline_row_state, &rows);
    EXPECT_EQ(window->montage()->dialog_memory, &memory);
    // F1 in the editor opens the program's shortcuts page.
    const int runs = recorded.shortcut_runs;
    QTest::keyClick(window->montage()->window(), Qt::Key_F1);
    EXPECT_EQ(recorded.shortcut_runs, runs + 1);
}

} // namespace
} // namespace vemo::gui

namespace vemo::gui {
namespace {

TEST_F(WindowFixture, UpdateResultReachesTheWindowThroughItsMailbox) {
    // An automatic check that found nothing newer shows nothing and counts as done for a day.
    UpdateResult result;
    result.status = 0;
    // post() returning true only means the window still accepts results; the result is handled
    // when events are processed, and the due check below depends on that.
    ASSERT_TRUE(window->mailbox().post(MainWindow::kUpdateResult, result));
    QApplication::processEvents();
    EXPECT_FALSE(update_check_due(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count()));
    // Once the window is gone its mailbox drops late results.
    const platform::Mailbox mailbox = window->mailbox();
    // The copied mailbox outlives the window, as it would in a check that finishes late. Posting
    // then has to return false instead of reaching a destroyed window. TearDown's second reset
    // does nothing.
    window.reset();
    EXPECT_FALSE(mailbox.post(MainWindow::kUpdateResult, result));
}

} // namespace
} // namespace vemo::gui
