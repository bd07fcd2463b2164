// The Artist drawing and Writing cursor dialogs driven by real keys and clicks: the speed list
// follows typed lengths without rewriting them, a choice in the list writes its preset, the
// length bounds with their beep, and the writing cursor replaced by typing, emptied or kept.
#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/dialogs/writing_cursor_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vemo::gui {
namespace {

// Holds the settings, the dialog built over them and a beep counter. The dialog writes into
// settings on an accepted OK and its beep callback captures this, so the object has to stay in
// place while the dialog exists. settings is declared before dialog and is therefore destroyed
// after it.
struct ArtistDialog {
    montage::ArtistDrawingSettings settings; // {false, 40, true}
    std::unique_ptr<QDialog> dialog;
    int beeps = 0;
    ArtistDialog() {
        dialog.reset(make_artist_drawing_dialog(nullptr, settings, [this] { ++beeps; }));
        dialog->show();
        dialog->activateWindow();
        // Key focus needs an active window. EXPECT is used because GoogleTest's ASSERT macros
        // contain a return that a constructor can't have.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Items carry their numeric id as object name, so item(405) looks up the child named "405".
    // The result is null when no child has both that name and the type T.
    template <typename T = QWidget> T* item(int id) const {
        return dialog->findChild<T*>(QString::number(id));
    }
    QLineEdit* duration() const { return item<QLineEdit>(401); }
    QComboBox* speed() const { return item<QComboBox>(405); }
    // Empties the field before typing. An empty text sends no keys at all, so the selection and
    // Backspace are what make that case really empty.
    void type_duration(const QString& text) const {
        duration()->setFocus();
        duration()->selectAll();
        QTest::keyClick(duration(), Qt::Key_Backspace);
        QTest::keyClicks(duration(), text);
    }
};

TEST(ArtistDialogInput, TheSpeedFollowsTypedLengthsAndAChoiceWritesItsPreset) {
    ArtistDialog d;
    EXPECT_EQ(d.dialog->windowTitle(), "Artist drawing");
    EXPECT_EQ(d.item<QLabel>(403)->text(), "Style");
    EXPECT_EQ(d.item<QCheckBox>(402)->text(), "Fade the background");
    ASSERT_EQ(d.speed()->count(), 4);
    EXPECT_EQ(d.speed()->itemText(3), "Very fast");
    // A length within the preset's tolerance selects it and is left as typed.
    d.type_duration("20.0005");
    // Row 2 stands for 20 seconds, and the typed length is 0.0005 away from it.
    EXPECT_EQ(d.speed()->currentIndex(), 2);
    EXPECT_EQ(d.duration()->text(), "20.0005");
    // The number is read up to the first letter, so this counts as 90 and selects row 0.
    d.type_duration("90s");
    EXPECT_EQ(d.speed()->currentIndex(), 0);
    EXPECT_EQ(d.duration()->text(), "90s");
    // Without a leading number no preset can match, and the list shows no row.
    d.type_duration("x");
    EXPECT_EQ(d.speed()->currentIndex(), -1);
    // Choosing from the list (keys on the closed list) writes the preset.
    d.speed()->setFocus();
    QTest::keyClick(d.speed(), Qt::Key_End);
    EXPECT_EQ(d.duration()->text(), "10");
    EXPECT_EQ(d.speed()->currentIndex(), 3);
    QTest::keyClick(d.speed(), Qt::Key_Up);
    EXPECT_EQ(d.duration()->text(), "20");
    // A selection made by the program is no choice of the user's.
    d.speed()->setCurrentIndex(0);
    EXPECT_EQ(d.duration()->text(), "20");
}

TEST(ArtistDialogInput, OkAcceptsOneToSixHundredSecondsAndBeepsOtherwise) {
    struct Case {
        const char* typed;
        bool accepted;
        double duration;
    };
    // Both bounds belong to the range. 0.999 is refused, so it isn't rounded up to 1, and 45,5
    // gives 45 because reading stops at the comma. A refused entry leaves the initial 40.
    const Case cases[] = {{"0.5", false, 40}, {"601", false, 40}, {"0.999", false, 40},
                          {"", false, 40},    {"1", true, 1},     {"600", true, 600},
                          {"30s", true, 30},  {"45,5", true, 45}};
    for (const Case& c : cases) {
        ArtistDialog d;
        d.type_duration(QString::fromUtf8(c.typed));
        // Takes the focus away from the length, so that the hasFocus() check below proves that a
        // refused OK brought it back.
        d.item<QCheckBox>(402)->setFocus();
        QTest::keyClick(d.item(402), Qt::Key_Space); // untick
        QTest::mouseClick(d.item(1), Qt::LeftButton);
        EXPECT_EQ(d.dialog->result() == QDialog::Accepted, c.accepted) << c.typed;
        EXPECT_EQ(d.beeps, c.accepted ? 0 : 1) << c.typed;
        EXPECT_DOUBLE_EQ(d.settings.duration, c.duration) << c.typed;
        // The box was unticked in each case, yet the setting changes just with an accepted OK: a
        // refusal writes neither value.
        EXPECT_EQ(d.settings.fade_background, !c.accepted) << c.typed;
        // result() is also 0, the value of Rejected, while a dialog is still open, so visibility
        // is what shows that it didn't close.
        if (!c.accepted) {
            EXPECT_TRUE(d.dialog->isVisible()) << c.typed;
            EXPECT_TRUE(d.duration()->hasFocus()) << c.typed;
        }
    }
    ArtistDialog cancelled;
    cancelled.type_duration("12");
    QTest::mouseClick(cancelled.item(2), Qt::LeftButton);
    EXPECT_EQ(cancelled.dialog->result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.settings.duration, 40);
}

TEST(ArtistDialogInput, OkIsADrawnAccentButton) {
    ArtistDialog d;
    auto* ok = d.item<QAbstractButton>(1);
    ASSERT_NE(ok, nullptr);
    // The button is a QAbstractButton that paints itself, so code that looks for a QPushButton
    // won't find it.
    EXPECT_EQ(qobject_cast<QPushButton*>(ok), nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->grab().toImage().pixelColor(6, ok->height() / 2), QColor(0x2F, 0x81, 0xF7));
    EXPECT_EQ(d.item<QAbstractButton>(2)->text(), "Cancel");
}

// Answers the modal Writing cursor dialog once it is up.
void answer_cursor_dialog(std::function<void(QDialog&, QLineEdit&)> answer) {
    // The zero timer fires inside the event loop that the modal dialog runs, so this has to be
    // called before the dialog is shown. The answer is moved into the lambda because this function
    // has returned by then.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* edit = dialog->findChild<QLineEdit*>("100");
        ASSERT_NE(edit, nullptr);
        answer(*dialog, *edit);
    });
}

TEST(WritingCursorDialogInput, TypingReplacesTheDotEmptyIsValidAndEscapeKeeps) {
    QString cursor = ".";
    answer_cursor_dialog([](QDialog& dialog, QLineEdit& edit) {
        EXPECT_EQ(dialog.windowTitle(), "Writing cursor");
        EXPECT_TRUE(dialog.findChild<QLabel*>("101")->text().startsWith(
            "Tracing a free path moves a writing cursor along the line."));
        EXPECT_TRUE(edit.hasFocus());
        // The old text starts out selected, which is why the first typed key replaces it instead
        // of adding to it.
        EXPECT_EQ(edit.selectedText(), ".");
        QTest::keyClicks(&edit, "*");
        QTest::keyClick(&edit, Qt::Key_Return); // OK is the default button
    });
    EXPECT_TRUE(show_writing_cursor_dialog(nullptr, cursor));
    EXPECT_EQ(cursor, "*");

    cursor = ".";
    answer_cursor_dialog([](QDialog& dialog, QLineEdit& edit) {
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::mouseClick(dialog.findChild<QWidget*>("1"), Qt::LeftButton);
    });
    EXPECT_TRUE(show_writing_cursor_dialog(nullptr, cursor));
    EXPECT_TRUE(cursor.isEmpty());

    cursor = ".";
    answer_cursor_dialog([](QDialog& dialog, QLineEdit& edit) {
        QTest::keyClicks(&edit, "abc");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // The field held "abc" when Escape was pressed; the caller's string is written on OK alone.
    EXPECT_FALSE(show_writing_cursor_dialog(nullptr, cursor));
    EXPECT_EQ(cursor, ".");
}

} // namespace
} // namespace vemo::gui
