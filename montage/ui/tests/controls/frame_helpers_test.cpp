// The frame helpers: names by language, the model note, the Filters button, the log, the
// questions and the small geometry helpers.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/dialogs/writing_cursor_dialog.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Calls the helpers straight from test code, with plain stack widgets put into the window's
// pointers and callbacks or timers answering the questions. Results are read from return values,
// widget texts and the window's own fields. The gesture test is the one that builds the full
// window with create(); the others fill in just the fields their helper reads. The UI language is
// shared by the whole process, so the guard sets it and goes back to 0 on leaving its scope, which
// keeps the English texts expected by later tests valid.
class LanguageGuard {
public:
    explicit LanguageGuard(int language) { set_ui_language(language); }
    // Goes back to 0 rather than to the language before it, so a guard nested in another would end
    // the outer one's language too.
    ~LanguageGuard() { set_ui_language(0); }
};

TEST(FrameHelpers, AnimationNamesByLanguage) {
    struct Case {
        int language, kind;
        const char* name;
    } cases[] = {
        {0, 0, "None"},
        {0, 1, "Fade in"},
        {0, 21, "Spin out"},
        {3, 25, "Bounce in"},
        {0, 44, "Grow and turn out"},
        {1, 25, "ارتداد للدخول"},
        {1, 44, "نمو ودوران للخروج"},
        {0, 50, "None"},
        {0, -1, "None"},
    };
    for (const Case& c : cases) {
        // Lives for one row, so the language is back at 0 before the next row or the guard after
        // the loop sets its own.
        LanguageGuard language(c.language);
        EXPECT_EQ(enum_display_name(c.kind), QString::fromUtf8(c.name))
            << c.language << " " << c.kind;
    }
    LanguageGuard german(3);
    // An unknown kind takes the "None" text of the current language, so it is compared with the
    // text table and not with an English literal.
    EXPECT_EQ(enum_display_name(50), ui_text(227));
}

TEST(FrameHelpers, ModelSizesRoundToWholeMegabytes) {
    // Bytes are divided by a million and rounded to the nearest: 496.4 gives 496, 0.499999 gives
    // 0, and exactly 0.5 goes up to 1.
    EXPECT_EQ(whole_megabytes(496'400'000), 496);
    EXPECT_EQ(whole_megabytes(499'999), 0);
    EXPECT_EQ(whole_megabytes(500'000), 1);
    EXPECT_EQ(translation_model_note("de", true, 496'400'000),
              "A dedicated model is used for this language (~496 MB).");
    EXPECT_EQ(translation_model_note("de", false, 1), ui_text(472));
    // English and an empty language code give no note, even with the same flag that produces the
    // model note for "de".
    EXPECT_TRUE(translation_model_note("en", true, 1).isEmpty());
    EXPECT_TRUE(translation_model_note("", true, 1).isEmpty());
}

TEST(FrameHelpers, FiltersButtonCountsTickedBoxes) {
    testing::ScratchData data;
    MontageWindow editor(nullptr);
    QPushButton button;
    std::vector<std::unique_ptr<QCheckBox>> boxes;
    editor.filters_button = &button;
    for (int i = 0; i < 5; ++i) {
        // The vector owns the boxes; the window gets raw pointers, so the boxes must live through
        // both update calls.
        boxes.push_back(std::make_unique<QCheckBox>());
        editor.panels_room.filter_checks[i] = boxes.back().get();
    }
    editor.update_filters_button();
    EXPECT_EQ(button.text(), "Filters (0)");
    for (int i : {0, 2, 4})
        boxes[i]->setChecked(true);
    // The test connects no signal from the boxes, so the caption is refreshed by calling the
    // helper again. Boxes 1 and 3 stay unticked, which tells a count of ticked boxes (3) from a
    // count of all boxes (5).
    editor.update_filters_button();
    EXPECT_EQ(button.text(), "Filters (3)");
}

TEST(FrameHelpers, PageListsByIdAndPage) {
    MontageWindow editor(nullptr);
    QWidget clips, titles;
    editor.clip_list = &clips;
    editor.title_list = &titles;
    EXPECT_EQ(editor.page_list(kClipList), &clips);
    EXPECT_EQ(editor.page_list(kTitleList), &titles);
    EXPECT_EQ(editor.page_list(kAudioList), nullptr); // not made
    EXPECT_EQ(editor.page_list(kCanvas), nullptr);    // not a list
    // Indexed by page number. Pages 0, 1, 5 and 8 share the clip list; the other five each have a
    // list of their own.
    const int expected[9] = {kClipList, kClipList,  kTransitionList, kTitleList, kGraphicList,
                             kClipList, kAudioList, kOverlayList,    kClipList};
    for (int page = 0; page < 9; ++page) {
        editor.page = page;
        EXPECT_EQ(editor.current_page_list_id(), expected[page]) << page;
    }
}

TEST(FrameHelpers, SideScrollWheelStepsWholeNotches) {
    // A notch is 120 units of delta and moves 48 here, against the sign of the delta. Part notches
    // are dropped: -359 counts as two notches and gives 96, -60 gives no move. The result is held
    // within 0 and maximum: 50 - 96 becomes 0, and 450 + 96 becomes 500.
    struct Case {
        int position, maximum, delta, expected;
    } cases[] = {
        {0, 500, 60, 0},   {0, 500, -60, 0},      {0, 500, -240, 96}, {100, 500, 120, 52},
        {50, 500, 240, 0}, {450, 500, -240, 500}, {0, 500, -359, 96},
    };
    for (const Case& c : cases)
        EXPECT_EQ(side_scroll_after_wheel(c.position, c.maximum, c.delta, 96), c.expected)
            << c.position << " " << c.delta;
}

TEST(FrameHelpers, RotatingAboutTheCentre) {
    // The pivot expected below is (50, 50), half the width and height. QRect::center() would give
    // (49, 49) for this rectangle, because its right and bottom edges are at 99.
    const QRect r(0, 0, 100, 100);
    // So small an angle must not shift the point: cutting 99.99… down to an integer would give 99
    // instead of 100.
    EXPECT_EQ(rotate_about_rect_centre({100, 50}, r, 0.0005), QPoint(100, 50));
    // Turning back a quarter clockwise moves the right edge's middle to the top.
    EXPECT_EQ(rotate_about_rect_centre({100, 50}, r, 90), QPoint(50, 0));
    EXPECT_EQ(rotate_about_rect_centre({100, 50}, r, -90), QPoint(50, 100));
    // The pivot maps to itself at any angle.
    EXPECT_EQ(rotate_about_rect_centre({50, 50}, r, 33), QPoint(50, 50));
}

TEST(FrameHelpers, CancelQuestionUsesStopAndContinueAndIsAskedOnceAtATime) {
    int asked = 0;
    // Starts as true, so the false checked below can come only from the nested call.
    bool inner = true;
    // Plays the message box and, while still "open", asks for the same confirmation again. The
    // nested call must return false without running its own asker; otherwise asked would reach 2.
    Asker asker = [&](QWidget*, const Question& q) {
        ++asked;
        EXPECT_EQ(q.text, "Do you want to cancel the operation?");
        EXPECT_EQ(q.yes_text, "Stop");
        EXPECT_EQ(q.no_text, "Continue");
        EXPECT_EQ(q.caption, "Vemo Montage Studio");
        // A second press of Cancel while the question is open.
        inner = confirm_cancel_operation(nullptr, q.caption, [&](QWidget*, const Question&) {
            ++asked;
            return true;
        });
        return true;
    };
    // The refused inner call does not disturb the outer one, which still returns the answer of its
    // asker.
    EXPECT_TRUE(confirm_cancel_operation(nullptr, ui_text(131), asker));
    EXPECT_FALSE(inner);
    EXPECT_EQ(asked, 1);
    // Closed again: the next question is asked.
    EXPECT_FALSE(confirm_cancel_operation(nullptr, ui_text(131),
                                          [](QWidget*, const Question&) { return false; }));
}

// The real message box: warning icon, plain text, No as default, renamed buttons, and right to
// left in Arabic.
TEST(FrameHelpers, DefaultAskerIsAWarningBoxWithNoAsDefault) {
    for (int language : {0, 1}) {
        LanguageGuard guard(language);
        // Icon and format start at values the checks below reject, so they pass only if the timer
        // really read the box.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::RichText;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QString default_text, caption, text;
        QStringList buttons;
        // Queued before the asker is called, because that call blocks until the box closes. The
        // timer fires inside the box's own event loop, copies what is needed while the box exists,
        // then answers it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            format = box->textFormat();
            direction = box->layoutDirection();
            caption = box->windowTitle();
            text = box->text();
            default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // Pressing the default button closes the box and lets the blocked call return; as the
            // default is No, the answer is false.
            box->defaultButton()->click();
        });
        const bool yes = default_asker()(
            nullptr, Question{"Caption", "<b>Stop?</b>", ui_text(485), ui_text(486)});
        EXPECT_FALSE(yes);
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(caption, "Caption");
        // The tags come back as typed, and with the plain text format they are shown as characters
        // and not as bold text.
        EXPECT_EQ(text, "<b>Stop?</b>");
        EXPECT_EQ(default_text, ui_text(486));
        EXPECT_TRUE(buttons.contains(ui_text(485)));
        EXPECT_EQ(direction, language == 1 ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

TEST(FrameHelpers, EndingACanvasGesture) {
    testing::ScratchData data;
    MontageWindow editor(nullptr);
    ASSERT_TRUE(editor.create());
    editor.canvas_room.path_draw_armed = true;
    editor.end_canvas_drag(); // nothing runs: only disarms
    EXPECT_FALSE(editor.canvas_room.path_draw_armed);
    EXPECT_TRUE(editor.undo_stack.empty());
    EXPECT_FALSE(editor.modified);

    // Sets up a half-drawn path by hand, as if the mouse button were still down.
    editor.canvas_room.path_drawing = true;
    editor.gesture_active = true;
    editor.canvas_room.path_points = {{0.1, 0.2}, {0.3, 0.4}};
    // Gives the gesture a real project change; the undo stack was empty above, so the whole
    // gesture must amount to one undo step.
    editor.project.name = "traced";
    editor.on_project_changed();
    editor.end_canvas_drag();
    EXPECT_FALSE(editor.canvas_room.path_drawing);
    EXPECT_TRUE(editor.canvas_room.path_points.empty());
    EXPECT_FALSE(editor.gesture_active);
    EXPECT_EQ(editor.undo_stack.size(), 1u);
}

TEST(FrameHelpers, ReadingControlTextsAndTheColourButton) {
    QPushButton button("Go");
    QCheckBox check("Tick");
    EXPECT_EQ(get_window_text(&button), "Go");
    EXPECT_EQ(get_window_text(&check), "Tick");
    // A null widget reads as an empty text, so callers need not check first.
    EXPECT_EQ(get_window_text(nullptr), "");
    EXPECT_EQ(colour_button_text(true), "Custom colour");
    EXPECT_EQ(colour_button_text(false), "Theme colour");
}

} // namespace
} // namespace vemo::gui

namespace vemo::gui {
namespace {

TEST(WritingCursorDialog, OkStoresTheEditedTextAndCancelKeepsTheOld) {
    for (bool accept : {true, false}) {
        // Made anew for each pass, since accepting writes into it through the reference held by
        // the dialog.
        WritingCursorRecord record{"Explain", "OK", "Cancel", "."};
        // The dialog has no parent to delete it, so the test owns it.
        std::unique_ptr<QDialog> dialog(make_writing_cursor_dialog(nullptr, record));
        dialog->show();
        QApplication::processEvents();
        auto* edit = dialog->findChild<QLineEdit*>("100");
        ASSERT_NE(edit, nullptr);
        // The old value is selected once the dialog is shown, so typing replaces it.
        EXPECT_EQ(edit->selectedText(), ".");
        EXPECT_EQ(dialog->findChild<QLabel*>("101")->text(), "Explain");
        // An empty text is a valid value: OK stores it and does not keep the old ".".
        edit->setText("");
        // The button captions come from the record, so the buttons are found by their text.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == (accept ? "OK" : "Cancel"))
                b->click();
        EXPECT_EQ(dialog->result(), accept ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(record.value, accept ? "" : ".");
    }
}

} // namespace
} // namespace vemo::gui
