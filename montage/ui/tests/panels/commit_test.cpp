// The one commit point: a hundred undo steps kept, one per gesture, redo emptied by a new
// change, playback stopped by a change; and the refresh after a change with its clamps.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/room_fakes.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QSlider>

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;
using timeline_test::transition_of;

class PanelsCommit : public PanelsFixture {
protected:
    void rename(const std::string& name) {
        editor->project.name = name;
        editor->on_project_changed();
    }
};

TEST_F(PanelsCommit, OneHundredAndOneChangesKeepTheLastHundred) {
    load(project_of({4}));
    for (int i = 1; i <= 101; ++i)
        rename("step " + std::to_string(i));
    EXPECT_EQ(editor->undo_stack.size(), 100u);
    // The oldest kept snapshot is after the first change: the load state is gone.
    EXPECT_EQ(editor->undo_stack.front().name, "step 1");
    while (!editor->undo_stack.empty())
        editor->undo();
    EXPECT_EQ(editor->project.name, "step 1");
    EXPECT_TRUE(editor->undo_button && !editor->undo_button->isEnabled());
    EXPECT_TRUE(editor->redo_button->isEnabled());
}

TEST_F(PanelsCommit, ASameValueChangeMarksModifiedButRecordsNothing) {
    load(project_of({4}));
    ASSERT_FALSE(editor->modified);
    editor->on_project_changed();
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_TRUE(editor->window()->windowTitle().endsWith(QStringLiteral(" *")));
}

TEST_F(PanelsCommit, AThumbDragIsOneStepAndArrowKeysOneEach) {
    load(project_of({4}));
    editor->gesture_active = true;
    for (int i = 0; i < 30; ++i)
        rename("drag " + std::to_string(i));
    EXPECT_TRUE(editor->undo_stack.empty());
    editor->commit_gesture();
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_FALSE(editor->gesture_active);
    editor->commit_gesture(); // nothing under way: nothing
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    // A gesture that changed nothing records nothing.
    editor->gesture_active = true;
    editor->on_project_changed();
    editor->commit_gesture();
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    for (int i = 0; i < 3; ++i)
        rename("key " + std::to_string(i));
    EXPECT_EQ(editor->undo_stack.size(), 4u);
    editor->undo();
    EXPECT_EQ(editor->project.name, "key 1");
}

TEST_F(PanelsCommit, UndoThenAChangeEmptiesRedo) {
    load(project_of({4}));
    rename("a");
    rename("b");
    editor->undo();
    EXPECT_EQ(editor->redo_stack.size(), 1u);
    EXPECT_EQ(editor->project.name, "a");
    rename("c");
    EXPECT_TRUE(editor->redo_stack.empty());
    EXPECT_FALSE(editor->redo_button->isEnabled());
    editor->undo();
    EXPECT_EQ(editor->project.name, "a"); // the restored state is the snapshot of the change
}

TEST_F(PanelsCommit, AChangeDuringPlaybackStopsItFirst) {
    load(project_of({4}));
    editor->playing = true;
    rename("while playing");
    EXPECT_FALSE(editor->playing);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

// The clamping is the pages' own: the panels room alone, over a fake editor with one list.
TEST_F(PanelsCommit, RefreshClampsSelectionsPlayheadAndKeepsTheExtent) {
    room_fakes::FakePages alone;
    QListWidget clip_list;
    alone.editor.clip_list = &clip_list;
    MontageProject project = project_of({10, 10, 10});
    project.transitions.assign(2, {});
    project.transitions[1] = {transition_of(3, 1.0)};
    Title title;
    project.titles = {title, title};
    alone.editor.project = project;
    struct Case {
        int title, boundary, effect;
        int want_title, want_boundary, want_effect;
    };
    const Case cases[] = {
        {-1, -1, -1, 0, 0, -1}, // nothing chosen: the first of each
        {7, 5, 3, 0, 0, -1},    // out of range likewise
        {1, 1, 4, 1, 1, 0},     // a valid boundary with a bad effect: its first transition
        {1, 0, 0, 1, 0, -1},    // a boundary without transitions: no effect
        {1, 1, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        alone.editor.selection.title = c.title;
        alone.editor.selection.transition_boundary = c.boundary;
        alone.editor.selection.transition_index = c.effect;
        alone.pages.refresh_after_change();
        EXPECT_EQ(alone.editor.selection.title, c.want_title) << c.title;
        EXPECT_EQ(alone.editor.selection.transition_boundary, c.want_boundary) << c.boundary;
        EXPECT_EQ(alone.editor.selection.transition_index, c.want_effect) << c.effect;
    }

    const double long_end = project_duration(alone.editor.project);
    alone.editor.playhead = long_end;
    alone.pages.refresh_after_change();
    EXPECT_DOUBLE_EQ(alone.editor.timeline_extent, long_end);
    // Shortened: the playhead moves to the new end, the extent stays.
    alone.editor.project.clips.resize(1);
    alone.pages.refresh_after_change();
    EXPECT_DOUBLE_EQ(alone.editor.playhead, project_duration(alone.editor.project));
    EXPECT_DOUBLE_EQ(alone.editor.timeline_extent, long_end);
    alone.editor.playhead = -3;
    alone.pages.refresh_after_change();
    EXPECT_DOUBLE_EQ(alone.editor.playhead, 0);
    EXPECT_EQ(alone.editor.selection.transition_boundary, -1);

    alone.editor.project.clips.clear();
    alone.editor.selection.clip = 0;
    alone.pages.refresh_after_change();
    EXPECT_EQ(alone.editor.selection.clip, -1);
    EXPECT_EQ(clip_list.count(), 0);
}

TEST_F(PanelsCommit, UndoOnTheShapesPageListsOnlyTheGraphicsThatAreLeft) {
    MontageProject project = project_of({10});
    project.graphics.resize(1);
    load(project);
    click_page(kShapesPage);
    editor->project.graphics.resize(3);
    editor->selection.graphic = 2;
    editor->on_project_changed();
    editor->panels_room.refresh_after_change();
    ASSERT_EQ(list(kGraphicList)->count(), 3);
    editor->undo();
    EXPECT_EQ(list(kGraphicList)->count(), 1);
    EXPECT_EQ(editor->selection.graphic, 0);
    // Off that page a stale graphic selection stays (readers check its range) until the page
    // is shown again.
    click_page(kTimelinePage);
    editor->selection.graphic = 5;
    editor->panels_room.refresh_after_change();
    EXPECT_EQ(editor->selection.graphic, 5);
    editor->page = kShapesPage; // as the timeline may leave it before the list is refilled
    EXPECT_FALSE(editor->panels_room.toggle_keyframe(true, false));
    click_page(kShapesPage);
    EXPECT_EQ(editor->selection.graphic, 0);
}

} // namespace
} // namespace vemo::gui
