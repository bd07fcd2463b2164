// Undo, redo and change tracking over whole-project snapshots.
#include "montage/ui/window/montage_window.h"
#include "testing/gui/scratch_data.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Edits the project's name and reports each change through on_project_changed(), then checks what
// undo, redo, saving and opening do to the stacks, the title and the modified mark. The editor is
// created but not shown, and its undo and redo buttons are replaced by the fixture's own, so a
// test can read their enabled state. While gesture_active is set, edits are held back until
// commit_gesture() records them as one step.
class HistoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        ASSERT_TRUE(editor->create());
        editor->undo_button = &undo;
        editor->redo_button = &redo;
        editor->update_undo_buttons();
    }
    void edit(const std::string& name) {
        editor->project.name = name;
        editor->on_project_changed();
    }
    QString title() const { return editor->window()->windowTitle(); }

    testing::ScratchData data;
    // Declared before the editor because it keeps pointers to both buttons; they must still exist
    // while it is destroyed.
    QPushButton undo, redo;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(HistoryFixture, HundredAndFiveEditsGiveHundredUndosEndingAfterTheFifth) {
    EXPECT_FALSE(undo.isEnabled());
    for (int i = 1; i <= 105; ++i)
        edit("edit " + std::to_string(i));
    // Each step holds the state before its edit. Of 105 steps the oldest five go, the untitled
    // start and edits 1 to 4, so the last undo lands on edit 5.
    EXPECT_EQ(editor->undo_stack.size(), 100u);
    int undos = 0;
    // The bound of 200 ends the loop even if the button should stay enabled.
    while (undo.isEnabled() && undos < 200) {
        editor->undo();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    EXPECT_EQ(editor->project.name, "edit 5");
    EXPECT_TRUE(redo.isEnabled());
    editor->undo(); // empty: nothing
    EXPECT_EQ(editor->project.name, "edit 5");
    EXPECT_EQ(editor->redo_stack.size(), 100u);
}

TEST_F(HistoryFixture, EditsThatLeaveTheProjectAsItWasRecordNothingButMarkModified) {
    editor->on_project_changed(); // nothing changed
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_TRUE(title().endsWith(" *"));
    // A gesture that ends where it began.
    editor->gesture_active = true;
    edit("moving");
    // The name is back at its starting value, so the commit finds no difference and adds no step,
    // although the project differed in between.
    edit(std::string(kDefaultProjectName));
    editor->commit_gesture();
    EXPECT_FALSE(editor->gesture_active);
    EXPECT_TRUE(editor->undo_stack.empty());
}

TEST_F(HistoryFixture, AGestureOfTwentyEditsIsOneStep) {
    edit("before");
    editor->gesture_active = true;
    for (int i = 0; i < 20; ++i)
        edit("drag " + std::to_string(i));
    EXPECT_EQ(editor->undo_stack.size(), 1u); // nothing recorded during the gesture
    editor->commit_gesture();
    editor->commit_gesture(); // no gesture any more: nothing
    // One step is for the edit made before the gesture and one for the gesture as a whole.
    ASSERT_EQ(editor->undo_stack.size(), 2u);
    editor->undo();
    EXPECT_EQ(editor->project.name, "before");
}

TEST_F(HistoryFixture, UndoAfterSaveMarksModifiedRedoBackClearsItAndThePathStays) {
    editor->project.document_path = "/videos/trip.vemo";
    edit("Trip");
    editor->mark_saved();
    EXPECT_EQ(title(), QString::fromUtf8("Vemo Montage Studio — Trip"));
    editor->undo();
    EXPECT_TRUE(editor->modified);
    // Without a name of its own the document is called after its file.
    EXPECT_EQ(title(), QString::fromUtf8("Vemo Montage Studio — trip *"));
    // The path belongs to the open document and not to the undone edit, so undo and redo leave it
    // alone.
    EXPECT_EQ(editor->project.document_path, "/videos/trip.vemo");
    editor->redo();
    // Redo returns to the state that was saved, so the mark is cleared without another save.
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(title(), QString::fromUtf8("Vemo Montage Studio — Trip"));
    EXPECT_EQ(editor->project.document_path, "/videos/trip.vemo");
}

TEST_F(HistoryFixture, AnEditAfterUndoEmptiesRedo) {
    edit("a");
    edit("b");
    editor->undo();
    EXPECT_TRUE(redo.isEnabled());
    edit("c");
    // The undone b followed a, and c has now taken its place, so there is nothing left to redo.
    EXPECT_TRUE(editor->redo_stack.empty());
    EXPECT_FALSE(redo.isEnabled());
    editor->redo(); // empty: nothing
    EXPECT_EQ(editor->project.name, "c");
}

TEST_F(HistoryFixture, InstallingAnOpenedProjectResetsTheHistory) {
    edit("a");
    MontageProject opened;
    opened.name = "Opened";
    editor->install_project(opened);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_FALSE(editor->modified);
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_EQ(title(), QString::fromUtf8("Vemo Montage Studio — Opened"));
    // With the history empty this must not bring the previous project's a into the opened one.
    editor->undo();
    EXPECT_EQ(editor->project.name, "Opened");
}

} // namespace
} // namespace vemo::gui
