// The editor's shortcuts against the real controls of a created editor: a line edit, a list, a
// combo, a slider, a check box, a push button and the frame, with the operations of later parts
// recorded and the timeline's own operations observed on the playhead, zoom and history.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/busy_overlay.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;
using timeline_test::project_of;

// Hands made-up key presses straight to pretranslate_key, naming the control they are aimed at,
// and checks whether the editor consumed them or left them to the control. Effects show in two
// places: seam_recorder collects the names of operations reached, while playhead, zoom, range and
// project are read directly. Reading the log through recorded() also empties it, so some calls
// serve only to drop names before the next step. The aim needs no real focus; only the two tests
// about a focused edit depend on it, and they skip where the platform gives none.
class Keys : public ::testing::Test {
protected:
    // The recovery offer, the picker and the teller are settled before create, so nothing waits
    // for a user. The recorder is attached last, which keeps the names from installing the project
    // out of the first test's log.
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        // The commands that landed open dialogs and boxes: every one answers Cancel here.
        editor->file_picker = [](QWidget*, const FileRequest&) { return QStringList(); };
        editor->teller = [](QWidget*, const QString&, const QString&, bool) {};
        ASSERT_TRUE(editor->create());
        timeline_test::size_timeline(*editor, 1000, 260);
        MontageProject project = project_of({4, 3, 3});
        // At 25 frames a second one arrow step is 0.04 s, the number the playhead checks count
        // with.
        project.fps = 25;
        editor->install_project(project);
        editor->seam_recorder = [this](const char* name) { seams.emplace_back(name); };
    }
    QWidget* target(int id) const { return id == 0 ? editor->window() : editor->control(id); }
    // Whether the press of `key` aimed at control `id` (0: the frame) was consumed.
    bool press(int id, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The event goes to the filter alone and is not delivered to the widget, so a refused key
        // has no effect on the control either.
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return editor->pretranslate_key(target(id), &event);
    }
    // Names are joined by single spaces, with none at the ends: two entries give "a b". The save
    // test relies on this when it matches the first and last name.
    std::string recorded() {
        std::string all;
        for (const std::string& s : seams)
            all += (all.empty() ? "" : " ") + s;
        seams.clear();
        return all;
    }

    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    std::vector<std::string> seams;
};

// One control stands for each kind, so the table below reads by kind. The frame is 0 because
// target maps that to the window itself.
constexpr int kFrame = 0, kEdit = kProjectNameEdit, kList = kClipList, kCombo = kTemplateList,
              kCheck = kClipMuteCheck, kButton = kPlayButton;

TEST_F(Keys, ControlsKeepTheirKeysAsTheTableSays) {
    // Takes the first slider with an id of its own; an id of 0 would aim the presses at the frame
    // instead.
    const int slider = [&] {
        for (const MontageWindow::ChildControl& c : editor->child_controls)
            if (c.kind == MontageWindow::ControlKind::slider && c.id != 0)
                return c.id;
        return 0;
    }();
    ASSERT_NE(slider, 0);
    struct Case {
        int id;
        int key;
        Qt::KeyboardModifiers mods;
        bool consumed;
        // An empty string means no operation was recorded. That also fits a consumed key, such as
        // the in point, whose work passes no recorded name.
        const char* seams; // "play": playback starts
    };
    // The table's pattern: saving works even inside the line edit, which keeps undo, Space and
    // Home for itself. The list keeps Home, Right and Ctrl+V but gives up Space, while the check
    // box keeps Space because it toggles with it.
    const Case cases[] = {
        {kEdit, Qt::Key_S, Qt::ControlModifier, true, "on_save_project"},
        {kEdit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, true, "on_save_project_as"},
        {kEdit, Qt::Key_Z, Qt::ControlModifier, false, ""},
        {kEdit, Qt::Key_Space, Qt::NoModifier, false, ""},
        {kEdit, Qt::Key_Home, Qt::NoModifier, false, ""},
        {kList, Qt::Key_Home, Qt::NoModifier, false, ""},
        {kList, Qt::Key_Right, Qt::NoModifier, false, ""},
        {kList, Qt::Key_Space, Qt::NoModifier, true, "play"},
        {kList, Qt::Key_V, Qt::ControlModifier, false, ""},
        {kCombo, Qt::Key_Right, Qt::NoModifier, false, ""},
        {kCombo, Qt::Key_Plus, Qt::NoModifier, false, ""},
        {slider, Qt::Key_Left, Qt::NoModifier, false, ""},
        {slider, Qt::Key_End, Qt::NoModifier, false, ""},
        {kCheck, Qt::Key_Space, Qt::NoModifier, false, ""},
        {kButton, Qt::Key_Space, Qt::NoModifier, true, "play"},
        {kFrame, Qt::Key_Space, Qt::NoModifier, true, "play"},
        {kFrame, Qt::Key_C, Qt::ControlModifier, false, ""}, // no range selected
        {kFrame, Qt::Key_A, Qt::NoModifier, false, ""},
        {kFrame, Qt::Key_S, Qt::AltModifier, false, ""},
        {kFrame, Qt::Key_Space, Qt::AltModifier, false, ""},
        // AltGr is not Alt: "[" typed with it still sets the in point.
        {kFrame, Qt::Key_BracketLeft, Qt::GroupSwitchModifier, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(press(c.id, c.key, c.mods), c.consumed) << c.id << " key " << c.key;
        const bool plays = editor->playing;
        // Playback is stopped before the next case, because Space toggles it: left running, the
        // next Space would stop it and the case would see no "play".
        if (plays)
            editor->toggle_playback();
        EXPECT_EQ(plays ? std::string("play") : recorded(), c.seams) << c.id << " key " << c.key;
        // When playback started, recorded() was not called, so the log is emptied here for the
        // next case.
        seams.clear();
    }
}

TEST_F(Keys, UndoInAListIsTheProjectsHomeInTheListIsTheLists) {
    editor->project.name = "changed";
    // Reporting the direct change is what puts one step on the undo stack.
    editor->on_project_changed();
    ASSERT_EQ(editor->undo_stack.size(), 1u);
    editor->playhead = 2;
    EXPECT_TRUE(press(kList, Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_FALSE(press(kList, Qt::Key_Home));
    // Home was refused in the list, so the playhead must still be where it was put.
    EXPECT_DOUBLE_EQ(editor->playhead, 2);
    EXPECT_TRUE(press(kFrame, Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(editor->project.name, "changed");
}

TEST_F(Keys, ArrowsStepOneFrameOrASecondAndFollowTheReadingDirection) {
    editor->playhead = 0;
    EXPECT_TRUE(press(kFrame, Qt::Key_Right));
    EXPECT_NEAR(editor->playhead, 0.04, 1e-9);
    EXPECT_TRUE(press(kButton, Qt::Key_Right, Qt::ShiftModifier));
    // Shift makes the step a whole second: 0.04 + 1 = 1.04. Left without Shift then takes one
    // frame off, back to 1.0.
    EXPECT_NEAR(editor->playhead, 1.04, 1e-9);
    EXPECT_TRUE(press(kFrame, Qt::Key_Left));
    EXPECT_NEAR(editor->playhead, 1.0, 1e-9);
    EXPECT_TRUE(press(kFrame, Qt::Key_End));
    EXPECT_DOUBLE_EQ(editor->playhead, project_duration(editor->project));
    EXPECT_TRUE(press(kFrame, Qt::Key_Home));
    EXPECT_DOUBLE_EQ(editor->playhead, 0);
    {
        LanguageScope arabic(1);
        EXPECT_TRUE(press(kFrame, Qt::Key_Left));
        // Read from right to left, Left is the forward key, so it moves from 0 to 0.04 instead of
        // stopping at the start.
        EXPECT_NEAR(editor->playhead, 0.04, 1e-9);
    }
    // Damaged rates: 0 steps by a second, 500 by 1/120 s.
    editor->project.fps = 0;
    editor->playhead = 2;
    EXPECT_TRUE(press(kFrame, Qt::Key_Right));
    EXPECT_NEAR(editor->playhead, 3, 1e-9);
    editor->project.fps = 500;
    editor->playhead = 2;
    EXPECT_TRUE(press(kFrame, Qt::Key_Right));
    // The tolerance is wide enough for rounding yet still tells the limited step, 2.00833, from a
    // raw 1/500 s step, 2.002.
    EXPECT_NEAR(editor->playhead, 2 + 1.0 / 120, 1e-6);
}

TEST_F(Keys, ZoomInBothShiftStatesAndOnTheKeypad) {
    // Each press doubles or halves: 1, 2, 4, 2, 1. Equal and Underscore stand for the plus and
    // minus keys in their other Shift state, and both must zoom.
    editor->timeline_room.timeline_zoom = 1;
    EXPECT_TRUE(press(kFrame, Qt::Key_Equal));
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 2);
    EXPECT_TRUE(press(kFrame, Qt::Key_Plus, Qt::KeypadModifier));
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 4);
    EXPECT_TRUE(press(kFrame, Qt::Key_Underscore, Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 2);
    EXPECT_TRUE(press(kFrame, Qt::Key_Minus, Qt::KeypadModifier));
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 1);
}

TEST_F(Keys, SplitSetInOutAndPasteReachTheTimeline) {
    // Second 2 lies inside the first clip, so the cut makes four clips of three. Second 5 lies
    // inside the next original clip, and Ctrl+B makes it five.
    editor->playhead = 2;
    EXPECT_TRUE(press(kList, Qt::Key_S));
    EXPECT_EQ(editor->project.clips.size(), 4u);
    editor->playhead = 5;
    EXPECT_TRUE(press(kFrame, Qt::Key_B, Qt::ControlModifier));
    EXPECT_EQ(editor->project.clips.size(), 5u);
    EXPECT_TRUE(press(kList, Qt::Key_BracketLeft));
    // With Shift held the bracket key arrives as a brace, and it must still be taken as the out
    // point.
    EXPECT_TRUE(press(kFrame, Qt::Key_BraceRight, Qt::ShiftModifier));
    // Paste without a range is consumed whether or not anything was copied.
    EXPECT_TRUE(press(kFrame, Qt::Key_V, Qt::ControlModifier));
    // The range is set by hand because Ctrl+C on the frame is refused without one, as the table
    // above shows; clip_valid then tells that something was copied.
    editor->timeline_room.range.active = true;
    editor->timeline_room.range.start = 0;
    editor->timeline_room.range.end = 1;
    EXPECT_TRUE(press(kFrame, Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(editor->timeline_room.range.clip_valid);
}

TEST_F(Keys, EmptyProjectsBusyOverlaysAndOtherWindowsGetNoEditorKeys) {
    editor->install_project(MontageProject());
    for (int key :
         {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_S,
          Qt::Key_Plus, Qt::Key_Minus, Qt::Key_BracketLeft, Qt::Key_BracketRight})
        EXPECT_FALSE(press(kFrame, key)) << key;
    EXPECT_FALSE(press(kFrame, Qt::Key_B, Qt::ControlModifier));
    // Saving does not depend on there being clips, unlike the keys refused above. The name it
    // records is dropped on the next line, so that the final check can expect an empty log.
    EXPECT_TRUE(press(kFrame, Qt::Key_S, Qt::ControlModifier));
    recorded();

    editor->install_project(project_of({4}));
    recorded(); // the pages' stand-in refreshes
    QWidget stranger;
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // A widget outside the editor keeps its keys, even one the editor would take from its own
    // frame.
    EXPECT_FALSE(editor->pretranslate_key(&stranger, &space));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    // Only presses count; taking the release as well would run the operation twice for one stroke.
    EXPECT_FALSE(editor->pretranslate_key(editor->window(), &release));

    editor->window()->show();
    show_busy_overlay(*editor, QStringLiteral("Working"), nullptr);
    EXPECT_FALSE(press(kFrame, Qt::Key_Space));
    // While the overlay is up even saving is refused, although it worked on an empty project.
    EXPECT_FALSE(press(kFrame, Qt::Key_S, Qt::ControlModifier));
    if (editor->busy.overlay)
        EXPECT_FALSE(editor->pretranslate_key(editor->busy.overlay, &space));
    hide_busy_overlay(*editor);
    editor->window()->setEnabled(false);
    EXPECT_FALSE(press(kFrame, Qt::Key_Space));
    editor->window()->setEnabled(true);
    // Nothing was recorded since the project was installed, so the refused keys had no effect in
    // passing.
    EXPECT_EQ(recorded(), "");
}

TEST_F(Keys, SavingAppliesTheFocusedEditFirst) {
    QWidget* frame = editor->window();
    frame->show();
    QApplication::setActiveWindow(frame);
    auto* name = qobject_cast<QLineEdit*>(editor->control(kEdit));
    ASSERT_NE(name, nullptr);
    name->show();
    name->setFocus();
    // Focus changes arrive as events, so they are processed before focusWidget is asked.
    QApplication::processEvents();
    if (QApplication::focusWidget() != name)
        GTEST_SKIP() << "the platform gives no focus";
    name->setText("typed");
    EXPECT_TRUE(press(kEdit, Qt::Key_S, Qt::ControlModifier));
    // The applied fields refresh the pages before the save.
    const std::string order = recorded();
    // Finding the name at position 0 means the log starts with it, and the trailing space means
    // another name follows: the typed text is applied before the save.
    EXPECT_EQ(order.rfind("apply_project_fields ", 0), 0u) << order;
    EXPECT_TRUE(order.ends_with(" on_save_project")) << order;
    // The edit has lost the focus by the time the save is done.
    EXPECT_NE(QApplication::focusWidget(), name);
}

TEST_F(Keys, ACloseRequestAppliesTheFocusedEditBeforeItAsks) {
    QWidget* frame = editor->window();
    frame->show();
    QApplication::setActiveWindow(frame);
    auto* name = qobject_cast<QLineEdit*>(editor->control(kEdit));
    ASSERT_NE(name, nullptr);
    name->show();
    name->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != name)
        GTEST_SKIP() << "the platform gives no focus";
    std::vector<std::string> order;
    // Replaces the fixture's recorder so that operations and the question land in one list, where
    // their order can be compared.
    editor->seam_recorder = [&](const char* seam) { order.emplace_back(seam); };
    editor->asker = [&](QWidget*, const Question&) {
        order.emplace_back("asked");
        return false;
    };
    // Without an unsaved change there would be nothing to ask about on closing.
    editor->on_project_changed(); // something to lose
    frame->close();
    ASSERT_FALSE(order.empty());
    // The applied fields come first in the shared list, so the question, if asked, comes after
    // them.
    EXPECT_EQ(order.front(), "apply_project_fields");
    EXPECT_TRUE(editor->is_open()); // the answer kept it
}

} // namespace
} // namespace vemo::gui
