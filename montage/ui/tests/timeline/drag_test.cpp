// The timeline drags that reach the project through the editor: reordering clips with their
// boundary data, moving the selected keyframe of each owner between its neighbours, and moving
// the selected transition to another boundary.
#include "montage/model/keyframes.h"
#include "testing/gui/scratch_data.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/timeline/reorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vemo::gui {
namespace {

using timeline_test::project_of;
using timeline_test::transition_of;

// A B C D; boundary 0 a transition, 1 a gap, 2 a suppressed transition.
MontageProject four_clips() {
    // Boundary i lies between clips i and i + 1, so four clips have boundaries 0 to 2. Each one
    // gets a different kind of data, so a boundary that ends up in the wrong place shows in the
    // comparison.
    MontageProject project = project_of({2, 2, 2, 2});
    project.transitions[0] = {transition_of(1, 0.5)};
    project.timeline_gap[1] = 1.0;
    project.transitions[2] = {transition_of(2, 0.4)};
    project.timeline_transition_suppressed[2] = true;
    normalise_project(project);
    return project;
}

// The sources are built as "/media/A.mp4" and so on, so the file stems read as the clip order, for
// example "BCAD".
std::string order_of(const MontageProject& project) {
    std::string names;
    for (const Clip& clip : project.clips)
        names += clip.source.stem().string();
    return names;
}

// A boundary keeps its data only if the same two clips still meet there in the same order. Moving
// A from 0 to 2 gives B C A D: B-C was old boundary 1 and keeps its data, while C-A and A-D are
// new and start empty. Moving B from 1 to 2 gives A C B D, where C-B does not count as the old
// B-C, so all three are fresh.
TEST(TimelineReorder, BoundaryDataStaysOnlyBetweenClipsThatStayNeighbours) {
    const MontageProject original = four_clips();
    struct Case {
        // Both are clip positions, and `to` is where the clip stands after the move: D moved from
        // 3 to 1 gives A D B C.
        int from, to;
        const char* order;
        // Which old boundary each new boundary keeps: 0..2, or -1 for a fresh one.
        int kept[3];
    } cases[] = {
        {0, 2, "BCAD", {1, -1, -1}}, {3, 1, "ADBC", {-1, -1, 1}}, {1, 2, "ACBD", {-1, -1, -1}},
        {2, 3, "ABDC", {0, -1, -1}}, {3, 0, "DABC", {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        MontageProject project = original;
        move_clip_with_boundaries(project, c.from, c.to);
        EXPECT_EQ(order_of(project), c.order);
        // Asserted, because the loop below indexes all three boundaries.
        ASSERT_EQ(project.transitions.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
            SCOPED_TRACE(std::string(c.order) + " boundary " + std::to_string(j));
            const int old = c.kept[j];
            if (old < 0) {
                EXPECT_TRUE(project.transitions[j].empty());
                EXPECT_DOUBLE_EQ(project.timeline_gap[j], 0);
                EXPECT_FALSE(project.timeline_transition_suppressed[j]);
                continue;
            }
            const auto o = static_cast<std::size_t>(old);
            // Transitions, gap and suppression have to travel together. In D A B C, for example,
            // new boundary 2 takes the 1 s gap of old boundary 1.
            EXPECT_EQ(project.transitions[j], original.transitions[o]);
            EXPECT_DOUBLE_EQ(project.timeline_gap[j], original.timeline_gap[o]);
            EXPECT_EQ(project.timeline_transition_suppressed[j],
                      original.timeline_transition_suppressed[o]);
        }
    }
    // A position outside 0 to 3, on either side of the move, or a move onto itself must leave the
    // project equal to the original in every compared field.
    for (const auto& [from, to] : {std::pair{-1, 2}, {0, 4}, {2, 2}, {4, 0}}) {
        MontageProject project = original;
        move_clip_with_boundaries(project, from, to);
        EXPECT_TRUE(project == original) << from << " -> " << to;
    }
}

// The editor is created but not shown. The tests write the selection and drag state straight into
// it and call the timeline room, so no mouse events or pixel positions are involved.
class TimelineDrag : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
    }
    // Declared before the editor, so it is destroyed after it.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

// Keyframes at local times 1, 2 and 3 on every owner: clip B (starts at 4), its grade, an
// overlay at 2, a title at 1, a graphic at 1.5 and the project's grade (absolute times).
MontageProject keyframed() {
    // A lasts 4 s with no transition, which puts B's start at 4. B and the other items last 5 s,
    // so local time 3 falls inside each of them.
    MontageProject project = project_of({4, 5});
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    overlay.start = 2;
    overlay.out = 5;
    overlay.source_duration = 5;
    Title title;
    title.start = 1;
    title.end = 6;
    Graphic graphic;
    graphic.start = 1.5;
    graphic.end = 6.5;
    for (const double t : {1.0, 2.0, 3.0}) {
        project.clips[1].keyframes.push_back(ClipKeyframe{t});
        project.clips[1].grade_keyframes.push_back(GradeKeyframe{t, {}});
        project.grade_keyframes.push_back(GradeKeyframe{t, {}});
        OverlayKeyframe o;
        o.time = t;
        overlay.keyframes.push_back(o);
        TitleKeyframe k;
        k.time = t;
        title.keyframes.push_back(k);
        GraphicKeyframe g;
        g.time = t;
        graphic.keyframes.push_back(g);
    }
    // Added only after the loop, because push_back stores a copy: keyframes given to the local
    // items later would not reach the project.
    project.video_overlays.push_back(overlay);
    project.titles.push_back(title);
    project.graphics.push_back(graphic);
    normalise_project(project);
    return project;
}

// The selection holds timeline time while an owner's keyframes hold local time, and `base` is the
// difference. For clip B, a drag to 14 is local 10; the third keyframe at local 3 stops it one
// frame earlier, at 2.9667, and the selection then reads 6.9667.
TEST_F(TimelineDrag, SelectedKeyframeKeepsAFrameFromItsNeighboursForEveryOwner) {
    struct Owner {
        const char* name;
        // The item is an index into the list that the kind refers to. Kind 5 covers both grades: a
        // clip index means that clip's grade, -1 the project's.
        int kind, item;
        double base;
        std::function<double(const MontageProject&)> middle; // the second keyframe's time
    } owners[] = {
        {"clip", 1, 1, 4, [](const MontageProject& p) { return p.clips[1].keyframes[1].time; }},
        {"overlay", 3, 0, 2,
         [](const MontageProject& p) { return p.video_overlays[0].keyframes[1].time; }},
        {"title", 4, 0, 1, [](const MontageProject& p) { return p.titles[0].keyframes[1].time; }},
        {"clip grade", 5, 1, 4,
         [](const MontageProject& p) { return p.clips[1].grade_keyframes[1].time; }},
        {"project grade", 5, -1, 0,
         [](const MontageProject& p) { return p.grade_keyframes[1].time; }},
        {"graphic", 6, 0, 1.5,
         [](const MontageProject& p) { return p.graphics[0].keyframes[1].time; }},
    };
    // The drag leaves one frame at 30 per second, about 0.0333 s, between the moved keyframe and
    // its neighbour.
    const double frame = 1.0 / 30;
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.name);
        editor->install_project(keyframed());
        editor->selection.key_kind = o.kind;
        editor->selection.key_item = o.item;
        // Kind, item and time together pick the keyframe; this is the middle one, at local 2. The
        // drags below follow one another without selecting again, so each needs the selection time
        // that the one before it updated.
        editor->selection.key_time = o.base + 2;
        ASSERT_TRUE(editor->timeline_room.drag_selected_keyframe(o.base + 10)); // past the third
        EXPECT_NEAR(o.middle(editor->project), 3 - frame, 1e-9);
        EXPECT_NEAR(editor->selection.key_time, o.base + 3 - frame, 1e-9);
        ASSERT_TRUE(editor->timeline_room.drag_selected_keyframe(o.base - 10)); // before the first
        EXPECT_NEAR(o.middle(editor->project), 1 + frame, 1e-9);
        // 2.51 s is 75.3 frames, which rounds to 75, or 2.5 s. Every base is a whole number of
        // frames (1.5 s is 45), so the result is the same for each owner.
        ASSERT_TRUE(
            editor->timeline_room.drag_selected_keyframe(o.base + 2.51)); // snapped to a frame
        EXPECT_NEAR(o.middle(editor->project), 2.5, 1e-9);
        EXPECT_NEAR(editor->selection.key_time, o.base + 2.5, 1e-9);

        // The keyframes now stand at local 1, 2.5 and 3, so a selection at 1.5 matches none and
        // the drag must refuse without moving anything.
        editor->selection.key_time = o.base + 1.5; // no keyframe there
        EXPECT_FALSE(editor->timeline_room.drag_selected_keyframe(o.base + 2));
        EXPECT_NEAR(o.middle(editor->project), 2.5, 1e-9);
    }
    editor->selection.key_kind = 1;
    // The project has two clips, so index 7 has no owner and the drag is refused.
    editor->selection.key_item = 7;
    EXPECT_FALSE(editor->timeline_room.drag_selected_keyframe(1));
    editor->selection.key_kind = 2; // volume keyframes have their own drag
    editor->selection.key_item = 0;
    EXPECT_FALSE(editor->timeline_room.drag_selected_keyframe(1));
}

// The source is named by two values: `drag_item` is the boundary and `transition_index` the place
// in that boundary's list.
TEST_F(TimelineDrag, SelectedTransitionMovesToTheEndOfAnotherBoundary) {
    MontageProject project = project_of({3, 3, 3});
    project.transitions[0] = {transition_of(1, 0.5), transition_of(2, 0.5)};
    project.transitions[1] = {transition_of(3, 0.5)};
    normalise_project(project);
    editor->install_project(project);
    const MontageProject before = editor->project;

    editor->selection.transition_index = 0;
    // Three clips have boundaries 0 and 1 only. The pairs try a target past the last, the source
    // itself, a source below and above the range, and a negative target.
    for (const auto& [from, to] : {std::pair{0, 2}, {0, 0}, {-1, 1}, {5, 1}, {0, -1}}) {
        editor->timeline_room.drag_item = from;
        EXPECT_FALSE(editor->timeline_room.move_selected_transition(to)) << from << " -> " << to;
    }
    editor->timeline_room.drag_item = 0;
    // Boundary 0 holds two transitions, at 0 and 1, so index 2 is just past its list.
    editor->selection.transition_index = 2;
    EXPECT_FALSE(editor->timeline_room.move_selected_transition(1));
    EXPECT_TRUE(editor->project == before);

    // The type 1 transition leaves boundary 0, where type 2 remains, and is appended after type 3
    // on boundary 1. The selection follows it to boundary 1, index 1.
    editor->selection.transition_index = 0;
    ASSERT_TRUE(editor->timeline_room.move_selected_transition(1));
    EXPECT_EQ(editor->project.transitions[0], (std::vector<Transition>{transition_of(2, 0.5)}));
    EXPECT_EQ(editor->project.transitions[1],
              (std::vector<Transition>{transition_of(3, 0.5), transition_of(1, 0.5)}));
    EXPECT_EQ(editor->selection.transition_boundary, 1);
    EXPECT_EQ(editor->selection.transition_index, 1);
    // The refused moves above must not have added steps, so the stack holds just this one.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    editor->undo();
    EXPECT_TRUE(editor->project == before);
}

} // namespace
} // namespace vemo::gui
