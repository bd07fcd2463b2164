// The dialog kit and the Live effects dialog on the offscreen platform: the buttons' and tick
// rows' colours from grab(), the items at their converted rectangles (mirrored in Arabic), the
// animated preview, and the dialog's ticks, combos, colour button, OK and Esc.
#include "montage/ui/dialogs/dialog_kit.h"
#include "montage/ui/dialogs/dialog_template.h"
#include "montage/ui/dialogs/live_effects_dialog.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;

// Language index handed to LanguageScope; 0 is the left-to-right language the tests compare it
// with.
constexpr int kArabic = 1;

// Compares each channel separately, so a pixel may be off by the tolerance in red, green and blue
// at once. It is used where blending or rounding can shift a colour slightly.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives a colour as "#rrggbb", which reads better in a failure message than a QColor.
std::string name(QColor c) {
    return c.name().toStdString();
}

// Owns the state and the dialog that edits it. The dialog works on state directly and the picker
// callback captures this, so the object must not move after make(). state is declared first and so
// outlives the dialog.
struct Dialog {
    LiveEffectsDialogState state;
    std::unique_ptr<QDialog> dialog;
    int picks = 0;
    bool pick_answer = true;
    // Separate from construction so that a test can pass its own choice, and so that ASSERT can be
    // used, which needs a function returning void.
    void make(LiveEffectsChoice choice) {
        state.choice = std::move(choice);
        dialog.reset(make_live_effects_dialog(nullptr, state, [this](QWidget*, int, int& chosen) {
            ++picks;
            chosen = 0x336699;
            return pick_answer;
        }));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    template <typename T = QWidget> T* item(int id) const {
        return dialog->findChild<T*>(QString::number(id));
    }
};

TEST(DialogKit, OkIsTheAccentFocusedOrNotAndAFocusedCancelIsBordered) {
    QWidget host;
    host.resize(300, 100);
    DarkDialogButton ok(1, &host), cancel(2, &host);
    ok.setGeometry(10, 10, 80, 28);
    cancel.setGeometry(100, 10, 80, 28);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Samples 6 pixels in from the left at half of the 28 pixel height, on the button's face and
    // clear of the centred text.
    const auto face = [](DarkDialogButton& b) { return b.grab().toImage().pixelColor(6, 14); };
    EXPECT_EQ(name(face(ok)), "#2f81f7");
    host.activateWindow();
    ok.setFocus();
    // Lets the focus change and its repaint happen before the button is grabbed.
    QApplication::processEvents();
    EXPECT_EQ(name(face(ok)), "#2f81f7");
    cancel.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(cancel.hasFocus());
    const QImage focused = cancel.grab().toImage();
    // The pixel in the middle of the top edge belongs to the border. Focus turns it blue while the
    // face, sampled next, keeps its grey.
    EXPECT_TRUE(near(focused.pixelColor(40, 0), QColor(0x4C, 0x96, 0xFF)))
        << name(focused.pixelColor(40, 0));
    EXPECT_EQ(name(focused.pixelColor(6, 14)), "#30343a");
    ok.setFocus();
    QApplication::processEvents();
    // With the focus gone the same border pixel is back to its plain grey, which shows that the
    // blue belonged to the focus and not to the button.
    EXPECT_TRUE(near(cancel.grab().toImage().pixelColor(40, 0), QColor(70, 75, 83)));
}

TEST(DialogKit, ATickedRowIsBlueWithItsBoxAtTheReadingStart) {
    for (int language : {0, kArabic}) {
        LanguageScope scope(language);
        QListWidget list;
        list.resize(330, 120);
        make_tick_list(&list);
        list.addItems({QStringLiteral("Snow"), QStringLiteral("Rain")});
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // A click ticks a row, a second click unticks it.
        const QRect row = list.visualItemRect(list.item(0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(list.item(0)->isSelected());
        const QImage shot = list.viewport()->grab().toImage();
        const QRect r = list.visualItemRect(list.item(0));
        const int mid = r.center().y();
        // The box begins 6 pixels in from the reading edge and is 14 wide, so its centre is 13
        // pixels in. left_box and right_box are the two places where it could be.
        const int box_centre = 6 + 7;
        const int left_box = r.left() + box_centre, right_box = r.right() - box_centre;
        // Halfway along the row and 2 pixels below its top there is neither box nor text, just the
        // background of a ticked row.
        EXPECT_EQ(name(shot.pixelColor(r.left() + r.width() / 2, r.top() + 2)), "#263a57");
        const QColor accent(47, 129, 247);
        if (language == kArabic) {
            // The sample lies up and to the side of the box's centre, still within its 14 pixels.
            // The opposite end is checked too, so a box drawn at both ends would fail.
            EXPECT_TRUE(near(shot.pixelColor(right_box - 3, mid - 4), accent));
            EXPECT_FALSE(near(shot.pixelColor(left_box, mid - 4), accent));
        } else {
            EXPECT_TRUE(near(shot.pixelColor(left_box - 4, mid - 4), accent));
            EXPECT_FALSE(near(shot.pixelColor(right_box, mid - 4), accent));
        }
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_FALSE(list.item(0)->isSelected());
        const QRect second = list.visualItemRect(list.item(1));
        EXPECT_EQ(second.left(), r.left()); // the column fills top to bottom
        EXPECT_GT(second.top(), r.top());
    }
}

TEST(DialogKit, ItemsSitAtTheirConvertedRectanglesMirroredInArabic) {
    const QSize base = dialog_base_units();
    ASSERT_GT(base.width(), 0);
    ASSERT_GT(base.height(), 0);
    for (int language : {0, kArabic}) {
        LanguageScope scope(language);
        Dialog d;
        d.make({});
        // Dialog units are quarters of the base width and eighths of the base height. With base
        // units of 8 by 16, 372 by 290 units make 744 by 580 pixels.
        const int width = 372 * base.width() / 4;
        EXPECT_EQ(d.dialog->width(), width);
        EXPECT_EQ(d.dialog->height(), 290 * base.height() / 8);
        const QRect ok_units(256, 272, 52, 14), list_units(90, 134, 274, 114);
        // One button and the tick list stand for the layout. The rectangles are in dialog units,
        // written as left, top, width and height.
        for (auto [id, units] : {std::pair{1, ok_units}, std::pair{315, list_units}}) {
            QRect expected = dialog_units_to_pixels(units, base);
            if (language == kArabic)
                expected = mirror_in(expected, width);
            EXPECT_EQ(d.item(id)->geometry(), expected) << id << " language " << language;
        }
    }
}

TEST(LiveEffectsDialog, ThePreviewWithNothingTickedShowsSkyAndHillsAndAnimates) {
    Dialog d;
    d.make({});
    auto* preview = d.item<DialogPaintArea>(300);
    ASSERT_NE(preview, nullptr);
    const QImage shot = preview->grab().toImage();
    const int w = shot.width(), h = shot.height();
    EXPECT_TRUE(near(shot.pixelColor(w / 2, 0), QColor(0x1B, 0x2A, 0x4A), 2))
        << name(shot.pixelColor(w / 2, 0));
    EXPECT_TRUE(near(shot.pixelColor(w / 2, h - 1), QColor(0x14, 0x18, 0x22), 2))
        << name(shot.pixelColor(w / 2, h - 1));
    // A fifth of the way across and near the bottom, the hills' colour must be exact, as there is
    // no gradient there.
    EXPECT_EQ(name(shot.pixelColor(w / 5, h * 95 / 100)), "#141822");
    // The hills hide the bottom of the sky: above them the gradient runs towards #C97B5A.
    const int y = h * 6 / 10;
    // The gradient is taken at the pixel's centre. For a height of 100, y is 60 and f is 0.605, so
    // red is 27 + 0.605 * 174, cut to 132.
    const double f = (y + 0.5) / h;
    const QColor expected(static_cast<int>(0x1B + f * (0xC9 - 0x1B)),
                          static_cast<int>(0x2A + f * (0x7B - 0x2A)),
                          static_cast<int>(0x4A + f * (0x5A - 0x4A)));
    EXPECT_TRUE(near(shot.pixelColor(w - 1, y), expected, 4))
        << name(shot.pixelColor(w - 1, y)) << " " << name(expected);
    // The tile keeps repainting while the dialog is open.
    int paints = 0;
    // The original painter is copied and called from the counting one, so the tile still draws
    // what it did before. paints is captured by reference and is destroyed before d, but no events
    // run in between.
    auto paint = preview->painter;
    preview->painter = [&paints, paint](QPainter& p, const QRect& r) {
        ++paints;
        paint(p, r);
    };
    QTRY_VERIFY_WITH_TIMEOUT(paints >= 3, 5000);
}

TEST(LiveEffectsDialog, TicksCombosAndOkWriteTheChoice) {
    Dialog d;
    LiveEffectsChoice choice;
    // Effect ids start at 1 and row i holds effect i + 1, so id 5 is row 4. Id 27 lies past the 26
    // rows. The strength and speed are out of range on purpose: 5 is shown as index 2 and -1 as
    // index 0.
    choice.ids = {27, 5};
    choice.strength = 5;
    choice.speed = -1;
    d.make(choice);
    auto* list = d.item<QListWidget>(315);
    ASSERT_EQ(list->count(), 26);
    EXPECT_EQ(d.state.row_effects.front(), 1);
    EXPECT_EQ(d.state.row_effects.back(), 26);
    EXPECT_EQ(list->item(0)->text(), effect_text(1));
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_TRUE(list->item(4)->isSelected()); // Snow; the camera motion has no row
    EXPECT_EQ(d.item<QComboBox>(317)->currentIndex(), 2);
    EXPECT_EQ(d.item<QComboBox>(319)->currentIndex(), 0);

    // The row has to be inside the viewport, or the click at its rectangle would miss it.
    list->scrollToItem(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    // The ids are rebuilt from the ticked rows in row order. The new 1 therefore comes before 5,
    // and 27 drops out because no row stands for it.
    EXPECT_EQ(d.state.choice.ids, (std::vector<std::int32_t>{1, 5}));

    // Custom colour: on through the picker, off again with one click and no picker.
    auto* colour = d.item<QAbstractButton>(320);
    QTest::mouseClick(colour, Qt::LeftButton, {}, colour->rect().center());
    EXPECT_EQ(d.picks, 1);
    EXPECT_TRUE(d.state.choice.custom_color);
    EXPECT_EQ(d.state.choice.color, 0x336699);
    QTest::mouseClick(colour, Qt::LeftButton, {}, colour->rect().center());
    EXPECT_EQ(d.picks, 1);
    EXPECT_FALSE(d.state.choice.custom_color);
    EXPECT_EQ(colour->text(), effect_text(41));

    auto* ok = d.item<QAbstractButton>(1);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
    // The clamped values of the combo boxes replace the 5 and -1 that were passed in.
    EXPECT_EQ(d.state.choice.strength, 2);
    EXPECT_EQ(d.state.choice.speed, 0);
}

TEST(LiveEffectsDialog, EscapeEndsTheDialogWithFalse) {
    LiveEffectsDialogState state;
    state.choice.ids = {3};
    int picks = 0;
    // Queued before the call below, which doesn't return until the dialog closes. The key press
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        if (QWidget* active = QApplication::activeModalWidget())
            QTest::keyClick(active, Qt::Key_Escape);
    });
    const bool ok = show_live_effects_dialog(nullptr, state, [&picks](QWidget*, int, int&) {
        ++picks;
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(picks, 0);
}

} // namespace
} // namespace vemo::gui
