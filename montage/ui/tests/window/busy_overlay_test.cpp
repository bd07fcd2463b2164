// The busy overlay over a real editor frame: its size and place, Cancel and the close request,
// the wait cursor, its look, right-to-left, and the tool commands that drive it.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/drawn_button.h"
#include "montage/ui/window/busy_overlay.h"
#include "montage/ui/window/montage_window.h"
#include "shell/palette.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_drawn_commands.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace vemo::gui {
namespace {

// Puts the busy overlay over a real editor frame and checks its geometry, its Cancel button, its
// look and its tool commands. Tests that need a frame call open(), show the overlay and read the
// widgets that the editor keeps in busy. The overlay is a window of its own, so overlay_rect()
// maps its screen position back into the frame before comparing. TearDown() destroys the editor
// first and then puts the language back to 0.
class BusyFixture : public ::testing::Test {
protected:
    void TearDown() override {
        editor.reset();
        // The language is set outside any editor, so without this the Arabic test would pass it on
        // to the tests after it.
        set_ui_language(0);
    }
    // An editor whose frame is `size`, at (100, 50) on the screen.
    MontageWindow& open(QSize size = {1000, 760}) {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        editor->work_area_override = QRect(QPoint(100, 50), size);
        EXPECT_TRUE(editor->create());
        // The frame's normal minimum would stop the later resize to 300 x 100, so it is lowered
        // before the geometry is set.
        editor->window()->setMinimumSize(1, 1);
        editor->window()->setGeometry(QRect(QPoint(100, 50), size));
        editor->show();
        return *editor;
    }
    // The overlay's rectangle in the frame's client coordinates.
    QRect overlay_rect() const {
        const QWidget* o = editor->busy.overlay;
        return QRect(editor->window()->mapFromGlobal(o->pos()), o->size());
    }

    // Declared before the editor, so it is constructed earlier and destroyed later than the editor
    // is.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(BusyFixture, SizeAndPlaceFollowTheActionAndTheClientArea) {
    MontageWindow& w = open();
    int runs = 0;
    show_busy_overlay(w, QStringLiteral("Working"), nullptr);
    ASSERT_TRUE(w.busy.overlay && w.busy.label && w.busy.progress && w.busy.cancel);
    EXPECT_TRUE(w.busy.overlay->isVisible());
    // Without an action the overlay is 120 high, which centres it at (240, 320) in a 1000 x 760
    // frame.
    EXPECT_EQ(overlay_rect(), QRect((1000 - 520) / 2, (760 - 120) / 2, 520, 120));
    EXPECT_FALSE(w.busy.cancel->isVisible());
    EXPECT_FALSE(w.busy.cancel->isEnabled());
    EXPECT_EQ(w.busy.label->text(), QStringLiteral("Working"));
    EXPECT_EQ(w.busy.progress->minimum(), 0);
    EXPECT_EQ(w.busy.progress->maximum(), 0); // the marquee

    QWidget* first = w.busy.overlay;
    w.show_busy_overlay(QStringLiteral("Again"), [&] { ++runs; });
    EXPECT_EQ(w.busy.overlay.data(), first); // made once
    // An action makes room for the Cancel row: 170 high instead of 120, so the top moves up from
    // 320 to 295.
    EXPECT_EQ(overlay_rect(), QRect(240, (760 - 170) / 2, 520, 170));
    EXPECT_TRUE(w.busy.cancel->isVisible());
    EXPECT_TRUE(w.busy.cancel->isEnabled());
    EXPECT_EQ(w.busy.cancel->text(), ui_text(6));
    EXPECT_EQ(w.busy.cancel->property("vemo-style").toInt(), 2);
    EXPECT_EQ(w.busy.cancel->objectName(), QString::number(kBusyCancelButton));
    // The rows run downwards without overlap: the label ends at 78, the bar spans 88 to 100 and
    // Cancel spans 118 to 152, which leaves 18 below it.
    EXPECT_EQ(w.busy.cancel->geometry(), QRect((520 - 140) / 2, 118, 140, 34));
    EXPECT_EQ(w.busy.label->geometry(), QRect(18, 12, 520 - 36, 66));
    EXPECT_EQ(w.busy.progress->geometry(), QRect(18, 88, 520 - 36, 12));
    QTest::mouseClick(w.busy.cancel, Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    // The frame's resizes move it along.
    w.window()->resize(300, 100);
    QApplication::processEvents();
    // The width shrinks from 520 to the client's 300. Centring the height would give (100 - 170) /
    // 2 = -35, so the top is held at 0.
    EXPECT_EQ(overlay_rect(), QRect(0, 0, 300, 170)); // at the client top when low

    w.hide_busy_overlay();
    EXPECT_FALSE(w.busy.overlay->isVisible());
    // With the overlay hidden, isVisible() would be false for any child. isVisibleTo() shows that
    // Cancel itself was hidden as well.
    EXPECT_FALSE(w.busy.cancel->isVisibleTo(w.busy.overlay));
    // The stored action refers to locals of its caller, so it must not outlive the wait it was
    // given for.
    EXPECT_FALSE(w.busy.on_cancel);
    // Hiding ends the marquee: an equal minimum and maximum of 0 is what makes the bar run without
    // a position.
    EXPECT_EQ(w.busy.progress->maximum(), 1000);
}

TEST_F(BusyFixture, NarrowFrameStillGetsTheMinimumWidth) {
    MontageWindow& w = open({140, 400});
    show_busy_overlay(w, QStringLiteral("x"), nullptr);
    // The client is narrower than the 160 floor, so the overlay keeps 160 and hangs over by 10 on
    // each side; x is -10 and is not held at 0 as a negative top is.
    EXPECT_EQ(overlay_rect(), QRect((140 - 160) / 2, 140, 160, 120));
    // Sizes in DIP follow the editor's DPI; the 160-pixel floor does not.
    w.dpi = 192;
    w.window()->resize(2000, 1000);
    QApplication::processEvents();
    // 192 DPI is twice 96, so 520 x 120 becomes 1040 x 240, centred at (480, 380).
    EXPECT_EQ(overlay_rect(), QRect((2000 - 1040) / 2, (1000 - 240) / 2, 1040, 240));
    EXPECT_EQ(w.busy.progress->geometry(), QRect(36, 176, 1040 - 72, 24));
}

TEST_F(BusyFixture, CloseRequestPressesOnlyAnEnabledCancelAndNeverCloses) {
    MontageWindow& w = open();
    int runs = 0;
    show_busy_overlay(w, QStringLiteral("Preparing"), [&] {
        ++runs;
        w.busy.cancel->setEnabled(false); // cancelling, as the caption job does
    });
    // True means that Cancel was pressed. The action disables the button, so the next request
    // finds nothing to press and returns false.
    EXPECT_TRUE(request_busy_overlay_close(w));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w.busy.overlay->isVisible());
    EXPECT_FALSE(request_busy_overlay_close(w));
    // Closing the widget directly is refused too, and it does not run the action a second time.
    EXPECT_FALSE(w.busy.overlay->close());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w.busy.overlay->isVisible());

    // Without an action there is nothing to press.
    show_busy_overlay(w, QStringLiteral("Busy"), nullptr);
    EXPECT_FALSE(request_busy_overlay_close(w));
    EXPECT_TRUE(w.busy.overlay->isVisible());
}

TEST_F(BusyFixture, ToolWindowWithoutActivationWaitCursorAndLook) {
    MontageWindow& w = open();
    QWidget* frame = w.window();
    show_busy_overlay(w, QStringLiteral("Working"), [] {});
    QWidget* o = w.busy.overlay;
    EXPECT_TRUE(o->isWindow());
    EXPECT_TRUE(o->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(o->windowType(), Qt::Tool);
    EXPECT_TRUE(o->testAttribute(Qt::WA_ShowWithoutActivating));
    // A widget has a window handle only once its native window exists; the assertion guards the
    // dereference in the next check.
    ASSERT_TRUE(o->windowHandle());
    EXPECT_EQ(o->windowHandle()->transientParent(), frame->windowHandle());
    EXPECT_EQ(o->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(frame->cursor().shape(), Qt::WaitCursor);
    // The wait cursor is set on the two windows and not as an application override, which would
    // cover every window of the program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const QImage image = o->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), kBorder);
    // The overlay is 520 x 170 here, so this is its last pixel; together with (0, 0) it covers two
    // opposite corners of the border.
    EXPECT_EQ(image.pixelColor(519, 169), kBorder);
    EXPECT_EQ(image.pixelColor(5, 5), kPanel);
    EXPECT_EQ(image.pixelColor(5, 160), kPanel);
    // The Cancel face in the danger colour.
    EXPECT_EQ(image.pixelColor(190 + 10, 118 + 17), QColor(92, 42, 42));

    w.hide_busy_overlay();
    EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BusyFixture, ArabicMirrorsCancel) {
    // Set before the editor is made, so that the frame and the overlay are both built in this
    // language.
    set_ui_language(kArabicLanguage);
    MontageWindow& w = open();
    show_busy_overlay(w, QStringLiteral("x"), [] {});
    EXPECT_EQ(w.busy.cancel->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.busy.overlay->layoutDirection(), Qt::RightToLeft);
    // The overlay is centred, so mirroring leaves its rectangle as it is in left-to-right
    // languages.
    EXPECT_EQ(overlay_rect(), QRect(240, 295, 520, 170));
}

TEST_F(BusyFixture, WithoutAFrameNothingIsMadeAndTheActionIsDropped) {
    // create() is not called, so there is no frame for the overlay to belong to.
    MontageWindow w(nullptr);
    int runs = 0;
    show_busy_overlay(w, QStringLiteral("x"), [&] { ++runs; });
    EXPECT_FALSE(w.busy.overlay);
    EXPECT_FALSE(w.busy.on_cancel);
    EXPECT_FALSE(request_busy_overlay_close(w));
    // With no overlay made, hiding and positioning must simply return.
    hide_busy_overlay(w);
    position_busy_overlay(w);
    EXPECT_EQ(runs, 0);
}

TEST_F(BusyFixture, ToolCommandsDriveAndReportTheOverlay) {
    MontageWindow& w = open();
    const auto state = [&] {
        ::testing::internal::CaptureStdout();
        tools::print_drawn_state(w);
        return ::testing::internal::GetCapturedStdout();
    };
    // The count is not tied to one editor and may already be above zero, so the checks below are
    // relative to this value.
    const int before = tools::drawn_cancel_count();
    // False means that the command is not one of the overlay's, and the state stays hidden.
    EXPECT_FALSE(tools::run_drawn_command(w, "rename", "x"));
    EXPECT_TRUE(state().starts_with("busy: hidden\n"));
    // The last word, cancel, asks for an action and is not part of the text, as the label shows.
    EXPECT_TRUE(tools::run_drawn_command(w, "busy", "Preparing the audio cancel"));
    EXPECT_EQ(w.busy.label->text(), QStringLiteral("Preparing the audio"));
    // The line gives x, y, width and height in the frame, then whether Cancel is visible and
    // whether it is enabled.
    EXPECT_EQ(state(), "busy: 240 295 520 170 1 1\ncancelled: " + std::to_string(before) + "\n");
    EXPECT_TRUE(tools::run_drawn_command(w, "busy-close", ""));
    // The command is still accepted, but the first one left Cancel disabled, so the count rises by
    // one in total.
    EXPECT_TRUE(tools::run_drawn_command(w, "busy-close", ""));
    EXPECT_EQ(state(),
              "busy: 240 295 520 170 1 0\ncancelled: " + std::to_string(before + 1) + "\n");
    EXPECT_TRUE(tools::run_drawn_command(w, "busy", "Working"));
    EXPECT_EQ(state(),
              "busy: 240 320 520 120 0 0\ncancelled: " + std::to_string(before + 1) + "\n");
    EXPECT_TRUE(tools::run_drawn_command(w, "busy-hide", ""));
    EXPECT_TRUE(state().starts_with("busy: hidden\n"));

    // grab: the Cancel button at a given size and state, written as a PNG.
    const std::string out = (data.path() / "cancel.png").string();
    EXPECT_TRUE(tools::run_drawn_command(w, "grab", "623 " + out + " 100x30 disabled"));
    QImage image(QString::fromStdString(out));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(100, 30));
    EXPECT_EQ(image.pixelColor(10, 15), kButtonFill); // disabled danger face
    EXPECT_EQ(w.busy.cancel->size(), QSize(140, 34)); // its own size again
    // The last show had no action and left Cancel disabled; showing it with one enables the button
    // for the pressed look.
    EXPECT_TRUE(tools::run_drawn_command(w, "busy", "Again cancel"));
    EXPECT_TRUE(tools::run_drawn_command(w, "grab", "623 " + out + " 100x30 down"));
    EXPECT_EQ(QImage(QString::fromStdString(out)).pixelColor(10, 15), QColor(143, 52, 52));
}

} // namespace
} // namespace vemo::gui
