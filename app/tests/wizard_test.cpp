// The setup wizard and the keyboard-shortcuts window: pages, keys, what is written into the
// settings, the rebuild in a new language, quitting, and their painting.
#include "app/help_window.h"
#include "app/setup_wizard.h"
#include "app/shortcuts_window.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace vemo::gui {
namespace {

// Saves a grab when VEMO_TEST_SHOTS names a folder, so a person can look at the windows.
void save_shot(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("VEMO_TEST_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(folder + "/" + name + ".png");
}

// Runs `step` on every modal window that appears while `modal` runs, until it returns false.
void drive_modal(const std::function<void()>& modal, const std::function<bool(QWidget*)>& step) {
    // The timer has to run before modal() is called, because that call blocks in its own event
    // loop and the timer fires inside it. The step must therefore close the window or lead to
    // another one that a later step closes, or modal() does not return.
    QTimer timer;
    QPointer<QWidget> last; // a rebuilt window may reuse the old one's address
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window == last || !window->isVisible())
            return;
        // Set before the step runs: a step that processes events lets the timer fire again, and
        // the same window would otherwise be handed to the step a second time from within itself.
        last = window;
        // After a false the timer stays stopped, so a window that appears later in the same run
        // gets no step.
        if (!step(window))
            timer.stop();
    });
    timer.start(5);
    modal();
}

struct WizardFixture : ::testing::Test {
    void SetUp() override {
        set_ui_language(0);
        settings.outdir = "/videos/out";
    }
    // One test ends with the interface in Arabic; resetting here keeps that from reaching later
    // tests even when an assertion ends a test early.
    void TearDown() override { set_ui_language(0); }
    Settings settings;
};

TEST_F(WizardFixture, EnterPagesForwardAndEscKeepsWhatWasChosen) {
    HelpWindow window(nullptr, &settings);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Welcome to Vemo Media Studio"));
    EXPECT_TRUE(window.language_list()->isVisible());
    EXPECT_FALSE(window.folder_edit()->isVisible());
    EXPECT_FALSE(window.button(HelpWindow::kBack)->isVisible());
    EXPECT_EQ(window.language_list()->count(), 10);
    EXPECT_EQ(window.language_list()->currentRow(), 0);

    // The key goes to the list, which has its own handling of keys, to show that Return still
    // turns the page while the list has the focus.
    QTest::keyClick(window.language_list(), Qt::Key_Return);
    EXPECT_EQ(window.page(), 1);
    EXPECT_TRUE(window.folder_edit()->isVisible());
    EXPECT_TRUE(window.button(HelpWindow::kBrowse)->isVisible());
    EXPECT_TRUE(window.button(HelpWindow::kBack)->isVisible());
    EXPECT_EQ(window.folder_edit()->text(), QStringLiteral("/videos/out"));

    window.folder_edit()->setText(QStringLiteral("/media/typed"));
    QTest::keyClick(window.folder_edit(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Leaving with Esc is not finishing, but the folder typed a moment before is stored all the
    // same: closing keeps choices instead of rolling them back.
    EXPECT_FALSE(window.finished());
    EXPECT_EQ(settings.outdir, std::filesystem::path("/media/typed"));
}

TEST_F(WizardFixture, EmptiedFolderKeepsTheSettingAndBackReturns) {
    HelpWindow window(nullptr, &settings, 1);
    window.show();
    window.folder_edit()->clear();
    QTest::mouseClick(window.button(HelpWindow::kNext), Qt::LeftButton);
    EXPECT_EQ(window.page(), 2);
    // An empty field is not written, since it would replace a usable folder with an empty path.
    // Paging forward is allowed regardless.
    EXPECT_EQ(settings.outdir, std::filesystem::path("/videos/out"));
    EXPECT_EQ(window.button(HelpWindow::kNext)->text(), QStringLiteral("Get started"));
    EXPECT_FALSE(window.folder_edit()->isVisible());
    QTest::mouseClick(window.button(HelpWindow::kBack), Qt::LeftButton);
    EXPECT_EQ(window.page(), 1);
    EXPECT_EQ(window.button(HelpWindow::kNext)->text(), QStringLiteral("Next"));
}

TEST_F(WizardFixture, BrowseTakesThePickedFolderAndCancelKeepsIt) {
    std::filesystem::path answer = "/picked/folder";
    std::filesystem::path offered;
    bool choose = true;
    // The path goes in as the current folder and comes out as the picked one, so it is noted
    // before being overwritten. A false return stands for cancel and leaves both the path and the
    // setting alone.
    HelpWindow window(nullptr, &settings, 1, [&](QWidget*, std::filesystem::path& path) {
        offered = path;
        if (!choose)
            return false;
        path = answer;
        return true;
    });
    window.show();
    window.folder_edit()->setText(QStringLiteral("/typed/first"));
    QTest::mouseClick(window.button(HelpWindow::kBrowse), Qt::LeftButton);
    EXPECT_EQ(offered, std::filesystem::path("/typed/first")); // the typed text is stored first
    EXPECT_EQ(settings.outdir, answer);
    EXPECT_EQ(window.folder_edit()->text(), QStringLiteral("/picked/folder"));
    choose = false;
    QTest::mouseClick(window.button(HelpWindow::kBrowse), Qt::LeftButton);
    EXPECT_EQ(settings.outdir, answer);
}

TEST_F(WizardFixture, GetStartedFinishesTheModalRun) {
    bool finished = false;
    drive_modal([&] { finished = run_setup_wizard(nullptr, &settings); },
                [](QWidget* window) {
                    // The first two presses go from page 0 to 1 and from 1 to 2, and the third
                    // presses "Get started" on the last page, which closes the window as finished.
                    for (int i = 0; i < 3; ++i)
                        QTest::keyClick(window, Qt::Key_Return);
                    return false;
                });
    EXPECT_TRUE(finished);
    // Without settings the wizard must return at once. No step is waiting here, so a modal window
    // opened by this call would have nothing to close it.
    EXPECT_FALSE(run_setup_wizard(nullptr, nullptr));
}

TEST_F(WizardFixture, ChoosingArabicRebuildsMirroredOnTheSamePage) {
    int windows = 0;
    bool finished = true;
    drive_modal(
        [&] { finished = run_setup_wizard(nullptr, &settings); },
        [&](QWidget* widget) {
            auto* window = static_cast<HelpWindow*>(widget);
            ++windows;
            if (windows == 1) {
                // The language already in use changes nothing.
                window->language_list()->setCurrentRow(0);
                // Gives a wrongly requested restart the chance to happen before it is checked, in
                // case it is carried out from the event loop.
                QApplication::processEvents();
                EXPECT_FALSE(window->restart());
                // Choosing another language ends this window and opens a new one, so the step
                // returns true to be called again for the second.
                window->language_list()->setCurrentRow(kArabicLanguage);
                return true;
            }
            EXPECT_EQ(window->page(), 0);
            EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
            // The comparison with ui_text follows the current language and would hold in English
            // as well; the next line makes sure that the title really changed.
            EXPECT_EQ(window->windowTitle(), ui_text(533));
            EXPECT_NE(window->windowTitle(), QStringLiteral("Welcome to Vemo Media Studio"));
            EXPECT_EQ(window->language_list()->currentRow(), kArabicLanguage);
            // Next sits at the left edge now, the list at the right.
            EXPECT_EQ(window->button(HelpWindow::kNext)->geometry().left(), HelpWindow::kMargin);
            // QRect::right() is left + width - 1, so 1 is added to get the true edge, which must
            // lie one margin from the window's right side.
            EXPECT_EQ(window->language_list()->geometry().right() + 1,
                      HelpWindow::kWidth - HelpWindow::kMargin);
            save_shot(*window, "wizard_arabic");
            QTest::keyClick(window, Qt::Key_Escape);
            return false;
        });
    EXPECT_EQ(windows, 2);
    // The second window was left with Esc, so the run is unfinished, yet the language stays chosen
    // both in the settings and in the running interface.
    EXPECT_FALSE(finished);
    EXPECT_EQ(settings.language, kArabicLanguage);
    EXPECT_EQ(ui_language(), kArabicLanguage);
}

TEST_F(WizardFixture, QuitWhileOpenEndsTheRunAtOnce) {
    // Starts as true so that the false expected below has to come from the run itself.
    bool finished = true;
    QElapsedTimer clock;
    clock.start();
    drive_modal([&] { finished = run_setup_wizard(nullptr, &settings); },
                [](QWidget* window) {
                    // What a quit signal does to a modal window (ending the application's loop
                    // too would end every later loop of this test program).
                    window->hide();
                    return false;
                });
    EXPECT_FALSE(finished);
    // The run ends with the window instead of waiting on; the bound leaves room for a busy
    // machine.
    EXPECT_LT(clock.elapsed(), 30000);
}

QColor pixel(const QImage& image, QPoint at) {
    // Positions are widget coordinates used directly as image pixels, so the two agree only at a
    // display scale of 1.
    return image.pixelColor(at);
}

TEST_F(WizardFixture, PaintsTheDarkPagesAndTheirDots) {
    for (int page = 0; page < 3; ++page) {
        HelpWindow window(nullptr, &settings, page);
        window.show();
        const QImage image = window.grab().toImage();
        EXPECT_EQ(pixel(image, {5, 5}), kWindowBackground);
        const QRect next = window.button(HelpWindow::kNext)->geometry();
        // Six pixels in from the left edge is inside the button's fill but ahead of its centred
        // label, so text does not disturb the colour.
        EXPECT_EQ(pixel(image, {next.left() + 6, next.center().y()}), kAccent) << page;
        // Dots 9 px wide at M, M+16, M+32 on the buttons' centre line; the current one blue.
        const int y = next.center().y();
        // The offset 4 is the middle of a 9 px dot. On page 1 the samples lie at M+4, M+20 and
        // M+36, and only the one at M+20 is blue.
        for (int dot = 0; dot < 3; ++dot)
            EXPECT_EQ(pixel(image, {HelpWindow::kMargin + 16 * dot + 4, y}),
                      dot == page ? kAccent : kButtonBorder)
                << page << dot;
        save_shot(window, ("wizard_page_" + std::to_string(page)).c_str());
    }
}

TEST(ShortcutsWindow, ShowsOnlyTheTableAndClose) {
    set_ui_language(0);
    // Null settings turn the same window class into the plain shortcuts table: it opens on page 2,
    // and the Back button and language list are not created at all, so callers have to expect null
    // for them.
    HelpWindow window(nullptr, nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Keyboard shortcuts"));
    EXPECT_EQ(window.page(), 2);
    EXPECT_EQ(window.button(HelpWindow::kNext)->text(), QStringLiteral("Close"));
    EXPECT_EQ(window.button(HelpWindow::kBack), nullptr);
    EXPECT_EQ(window.language_list(), nullptr);
    const QImage image = window.grab().toImage();
    // A key chip's fill, its row's separator line, and no page dots.
    const int top = window.section_top();
    EXPECT_EQ(pixel(image, {HelpWindow::kMargin + 3, top + 15}), kButtonFill);
    EXPECT_EQ(pixel(image, {HelpWindow::kWidth / 2, top + 30}), kBorder);
    const QRect close = window.button(HelpWindow::kNext)->geometry();
    // This is where the wizard paints its first dot, so plain background here shows that the dots
    // are left out.
    EXPECT_EQ(pixel(image, {HelpWindow::kMargin + 4, close.center().y()}), kWindowBackground);
    save_shot(window, "shortcuts");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    // Closing the table does not count as finishing; that result belongs to the wizard's last
    // page.
    EXPECT_FALSE(window.finished());

    set_ui_language(kArabicLanguage);
    HelpWindow mirrored(nullptr, nullptr);
    mirrored.show();
    const QImage rtl = mirrored.grab().toImage();
    // The mirrored twin of the sample above: column M+3 of a window W wide becomes W-1-(M+3), that
    // is W-M-4. The chip must be found there at the same height.
    EXPECT_EQ(
        pixel(rtl, {HelpWindow::kWidth - HelpWindow::kMargin - 4, mirrored.section_top() + 15}),
        kButtonFill);
    save_shot(mirrored, "shortcuts_arabic");
    // This test has no fixture to reset the shared language, so it does so itself.
    set_ui_language(0);
}

TEST(ShortcutsWindow, ModalRunEndsWithEscOrClose) {
    set_ui_language(0);
    int seen = 0;
    for (bool escape : {true, false}) {
        drive_modal([] { show_help_page(nullptr); },
                    [&](QWidget* window) {
                        // Counting the windows proves that each run really opened one; a call that
                        // returned at once without showing anything would otherwise pass. Each
                        // round has its own drive_modal, since the step's false stops the timer.
                        ++seen;
                        if (escape)
                            QTest::keyClick(window, Qt::Key_Escape);
                        else
                            QTest::mouseClick(
                                static_cast<HelpWindow*>(window)->button(HelpWindow::kNext),
                                Qt::LeftButton);
                        return false;
                    });
    }
    EXPECT_EQ(seen, 2);
}

} // namespace
} // namespace vemo::gui
