// Left presses on the timeline view with real events: range selection, keyframe markers beating
// items, the title and subtitle edge reach, clip drops, the transition handle, the clip end snap,
// the hover cursor.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/timeline/input_fixture.h"
#include "montage/ui/timeline/input_steps.h"

#include <QCursor>

namespace vemo::gui {
namespace {

using timeline_test::project_of;
using timeline_test::transition_of;
using timeline_input_test::TimelineInputTest;

// Joins the source file stems in clip order, so a reorder can be compared as one short string such
// as "BCA".
std::string order_of(const MontageProject& project) {
    std::string names;
    for (const Clip& clip : project.clips)
        names += clip.source.stem().string();
    return names;
}

class TimelineInputPress : public TimelineInputTest {};

TEST_F(TimelineInputPress, ShiftPressSelectsARangeAndUnderHalfAFrameIsNone) {
    load(project_of({4, 3, 3}));
    QWidget* delete_selection = editor->control(kDeleteSelectionButton);
    ASSERT_TRUE(delete_selection);

    drag(x(1), y(kClipRow), x(3), y(kClipRow), Qt::ShiftModifier);
    EXPECT_TRUE(editor->timeline_room.range.active);
    // The 10 s project fills 882 pixels at zoom 1, so one pixel is about 0.011 s; the tolerance
    // absorbs the rounding of a time to a pixel and back.
    EXPECT_NEAR(editor->timeline_room.range.start, 1, 0.02);
    EXPECT_NEAR(editor->timeline_room.range.end, 3, 0.02);
    EXPECT_TRUE(delete_selection->isEnabled());
    EXPECT_EQ(editor->status_text_id, TextId::range_selected_hint);
    // The playhead goes to the start of the range, not to the 3 s where the pointer was let go.
    EXPECT_DOUBLE_EQ(editor->playhead, editor->timeline_room.range.start);
    EXPECT_TRUE(editor->undo_stack.empty()); // a selection changes no project data

    // A ruler press and release on the same spot: no range, the button off, no status.
    const int statuses = editor->status_changes;
    // y 12 lies in the ruler, above the first track row. The ten moves cover no distance, so the
    // range stays under half a frame, and the one selected before is gone as well.
    drag(x(5), 12, x(5), 12);
    EXPECT_FALSE(editor->timeline_room.range.active);
    EXPECT_FALSE(delete_selection->isEnabled());
    EXPECT_EQ(editor->status_changes, statuses);
    EXPECT_FALSE(editor->timeline_room.timeline_drag.dragging);
}

TEST_F(TimelineInputPress, RulerPressOnAnEmptyProjectFallsThroughAndTitlesAloneTakeNoPress) {
    MontageProject project;
    Title title;
    title.start = 0;
    title.end = 2;
    project.titles.push_back(title);
    load(project);
    editor->selection.title = -1; // loading selects the first title
    // The project has a length from its title but no clips, so the ruler press starts no scrub.
    // The second press hits the title's body at 0.5 s of 0..2 and still neither drags nor selects
    // it. No release is needed, as no drag began.
    press(x(0.5), 12);
    EXPECT_FALSE(editor->timeline_room.timeline_drag.dragging);
    press(x(0.5), y(kTitleRow));
    EXPECT_FALSE(editor->timeline_room.timeline_drag.dragging);
    EXPECT_EQ(editor->selection.title, -1);
    EXPECT_DOUBLE_EQ(editor->playhead, 0);
}

TEST_F(TimelineInputPress, AMarkerWithinTenDipBeatsTheItemAndTheFirstMetWinsATie) {
    MontageProject project = project_of({4, 4});
    // Clip keyframe times count from the start of their clip: 1.0 in the second clip, which starts
    // at 4 s, is 5 s on the timeline. The project's own grade keyframes count from the start of
    // the timeline.
    project.clips[1].keyframes.push_back(ClipKeyframe{1.0}); // at 5 s
    project.clips[0].grade_keyframes.push_back({2.0, {}});   // at 2 s
    project.grade_keyframes.push_back({2.0, {}});            // at 2 s too
    normalise_project(project);
    load(project);

    // Ten pixels is the last distance that still hits. At about 110 pixels a second the press
    // itself reads as roughly 5.09 s, so a playhead at exactly 5 shows that it jumps to the marker
    // and not to the pointer.
    press(x(5) + 10, y(kClipRow));
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragKeyframe);
    EXPECT_EQ(editor->selection.key_kind, 1);
    EXPECT_EQ(editor->selection.clip, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, 5);
    // Moving the marker drags the keyframe: one undo step at the release.
    move(x(5.5), y(kClipRow));
    release(x(5.5), y(kClipRow));
    EXPECT_NEAR(editor->project.clips[1].keyframes[0].time, 1.5, 0.02);
    EXPECT_EQ(editor->undo_stack.size(), 1u);

    // One pixel further out the marker no longer counts and the same row gives the clip body,
    // which also clears the keyframe selection.
    press(x(5.5) + 11, y(kClipRow));
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragMoveClip);
    EXPECT_EQ(editor->selection.key_kind, 0);
    release(x(5.5) + 11, y(kClipRow));

    // Both grade keyframes are at the same distance from this press, so only the order of the
    // search decides. `grade_on_clip` tells which of the two won.
    press(x(2), y(kClipRow));
    EXPECT_EQ(editor->selection.key_kind, 5);
    EXPECT_EQ(editor->selection.key_item,
              0); // the clip's grade keyframe comes before the project's
    EXPECT_TRUE(editor->grade_on_clip);
    EXPECT_EQ(editor->page, kFiltersPage);
    release(x(2), y(kClipRow));
}

TEST_F(TimelineInputPress, TitlesReachFourDipAndSubtitlesSeven) {
    MontageProject project = project_of({10});
    Title title;
    title.start = 2;
    title.end = 4;
    Title subtitle = title;
    subtitle.kind = TitleKind::subtitle;
    project.titles = {title, subtitle};
    normalise_project(project);
    load(project);
    editor->selection.title = -1; // loading selects the first title

    // Five pixels past the end lies between the two reaches: beyond a title's 4, within a
    // subtitle's 7. The same x therefore misses in the title row and becomes a scrub, and hits in
    // the subtitle row.
    press(x(4) + 5, y(kTitleRow));
    EXPECT_EQ(editor->selection.title, -1);
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragScrub);
    EXPECT_NEAR(editor->playhead,
                editor->timeline_room.timeline_time_at_x(
                    x(4) + 5, editor->timeline_room.timeline_track_area()),
                1e-9);
    release(x(4) + 5, y(kTitleRow));

    // The scrub left the playhead just past 4 s. Putting it back to 0 lets the check below show
    // that the subtitle press did not move it.
    editor->timeline_room.set_playhead(0);
    press(x(4) + 5, y(kSubtitleRow));
    EXPECT_EQ(editor->selection.title, 1);
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragTrimTitleEnd);
    EXPECT_DOUBLE_EQ(editor->playhead, 0); // a subtitle hit leaves the playhead
    move(x(6), y(kSubtitleRow));
    release(x(6), y(kSubtitleRow));
    EXPECT_NEAR(editor->project.titles[1].end, 6, 0.05);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_DOUBLE_EQ(editor->project.titles[0].end, 4);

    // The title body moves and keeps its length.
    drag(x(3), y(kTitleRow), x(5), y(kTitleRow));
    // The title 2..4 was grabbed 1 s after its start, so a drop at 5 s puts the start at 4.
    EXPECT_NEAR(editor->project.titles[0].start, 4, 0.05);
    EXPECT_NEAR(editor->project.titles[0].end - editor->project.titles[0].start, 2, 1e-9);
    EXPECT_EQ(editor->undo_stack.size(), 2u);
}

TEST_F(TimelineInputPress, DropOnAClipReordersAndDropInSpaceKeepsTheGrabOffset) {
    load(project_of({4, 3, 3}));
    // The clips lie at 0..4, 4..7 and 7..10, so 8.5 s is the middle of C. A lands behind it, and
    // the selection and the playhead follow A to its new place at index 2.
    drag(x(1), y(kClipRow), x(8.5), y(kClipRow));
    EXPECT_EQ(order_of(editor->project), "BCA");
    EXPECT_EQ(editor->selection.clip, 2);
    EXPECT_DOUBLE_EQ(editor->playhead, editor->timeline_room.clip_start_time(2));
    EXPECT_EQ(editor->undo_stack.size(), 1u);

    load(project_of({4}));
    // Without the longer extent the timeline would end with the clip at 4 s, and at zoom 1 x(11)
    // would be clamped to the right edge of the track area.
    editor->timeline_extent = 20;
    drag(x(1), y(kClipRow), x(11), y(kClipRow));
    ASSERT_EQ(editor->project.clips.size(), 1u);
    EXPECT_NEAR(editor->timeline_room.clip_start_time(0), 10,
                0.05); // grabbed 1 s in, dropped at 11 s
    // The count is 1 again although the first drag had already added a step: installing a project
    // starts with an empty undo history.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(TimelineInputPress, TheTransitionHandleLengthensItEarlierWithinItsCap) {
    MontageProject project = project_of({4, 4});
    project.transitions[0] = {transition_of(1, 0.5)};
    normalise_project(project);
    load(project);
    // The handle is at the left end of the overlap: a 0.5 s transition before the boundary at 4 s
    // puts it at 3.5 s.
    const double handle = 4 - transition_overlap(editor->project, 0);
    struct Case {
        double to;
        double duration;
    } cases[] = {{handle - 1, 1.5}, {handle - 3.4, 2.0}, {handle + 2, 0.05}};
    // Dragging left by 1 s gives 0.5 + 1 = 1.5 s. Dragging left by 3.4 s would give 3.9 s and
    // stops at the cap of 2, and dragging right by 2 s stops at the floor of 0.05. Each case loads
    // the project again, so every drag starts from 0.5 s with no undo steps.
    for (const Case& c : cases) {
        load(project);
        press(x(handle), y(kTransitionRow));
        ASSERT_EQ(editor->timeline_room.timeline_drag.mode, kDragTransitionDuration);
        move(x(c.to), y(kTransitionRow));
        release(x(c.to), y(kTransitionRow));
        EXPECT_NEAR(editor->project.transitions[0][0].duration, c.duration, 0.02) << c.to;
        EXPECT_EQ(editor->undo_stack.size(), 1u);
    }
    // The chip's centre moves the transition to the boundary nearest the release.
    MontageProject three = project_of({4, 4, 4});
    three.transitions[0] = {transition_of(1, 0.5)};
    normalise_project(three);
    load(three);
    const double centre = 4 - 0.5 * transition_overlap(editor->project, 0);
    press(x(centre), y(kTransitionRow));
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragMoveTransition);
    // The overlap pulls the later clips forward: the clips run 0..4, 3.5..7.5 and 7.5..11.5. The
    // release at 7.9 s is thus nearest to boundary 1, between the second and third clip. The
    // target is already known during the move and goes back to -1 after the release.
    move(x(7.9), y(kTransitionRow));
    EXPECT_EQ(editor->timeline_room.timeline_drag.transition_drop_boundary, 1);
    release(x(7.9), y(kTransitionRow));
    EXPECT_TRUE(editor->project.transitions[0].empty());
    ASSERT_EQ(editor->project.transitions[1].size(), 1u);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_EQ(editor->timeline_room.timeline_drag.transition_drop_boundary, -1);
}

TEST_F(TimelineInputPress, AClipEndTrimSnapsToANearbyTitleEdge) {
    MontageProject project = project_of({4, 4});
    // The gap puts the second clip at 6..10, leaving room for the first clip's end to grow up to
    // the title's start at 5 s.
    project.timeline_gap[0] = 2;
    Title title;
    title.start = 5;
    title.end = 7;
    project.titles.push_back(title);
    normalise_project(project);
    load(project);
    const double second_start = editor->timeline_room.clip_start_time(1);

    press(x(4), y(kClipRow));
    ASSERT_EQ(editor->timeline_room.timeline_drag.mode, kDragTrimClipEnd);
    // At about 88 pixels a second, 4.96 s is some 4 pixels from the title's start, near enough to
    // snap. The project changes with each move, so the result can be read before the release.
    move(x(4.96), y(kClipRow));
    EXPECT_NEAR(editor->project.clips[0].out, 5.0, 1e-9); // snapped, not 4.96
    move(x(4.5), y(kClipRow));
    EXPECT_NEAR(editor->project.clips[0].out, 4.5, 0.02); // out of reach: whole frames
    // At 30 frames a second a whole-frame end gives a whole number here, such as 4.5 * 30 = 135.
    // The pixel position alone would rarely do so.
    const double frames = editor->project.clips[0].out * 30;
    EXPECT_NEAR(frames, std::round(frames), 1e-6);
    release(x(4.5), y(kClipRow));
    // Shortening the clip widens the gap behind it instead of pulling the second clip forward.
    EXPECT_DOUBLE_EQ(editor->timeline_room.clip_start_time(1),
                     second_start); // later clips keep their places
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(TimelineInputPress, CtrlClickAddsAVolumeKeyframeAndDragsItAsOneStep) {
    MontageProject project = project_of({10});
    AudioClip music;
    music.source = "/media/music.wav";
    // The audio clip starts at 2 s and plays source 0..4, so it covers 2..6 s of the timeline.
    music.start = 2;
    music.out = 4;
    music.source_duration = 4;
    project.audio_clips.push_back(music);
    normalise_project(project);
    load(project);
    // y() returns 3 pixels below the row's top; taking them off gives the top itself. The volume
    // band starts 3 pixels down, with volume 2 at its upper edge and 1 in its middle.
    const int top = y(kWaveformRow) - 3;
    const int middle = top + 3 + 11; // volume 1 in the 22-pixel inner band

    // Outside every audio clip Ctrl+click is a plain press.
    press(x(8), middle, Qt::ControlModifier);
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragScrub);
    release(x(8), middle);
    EXPECT_TRUE(editor->project.audio_clips[0].volume_keyframes.empty());

    press(x(4), middle, Qt::ControlModifier);
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragVolumeKeyframe);
    EXPECT_EQ(editor->selection.audio, 0);
    EXPECT_EQ(editor->page, kAudioPage);
    ASSERT_EQ(editor->project.audio_clips[0].volume_keyframes.size(), 1u);
    // The new keyframe moves in both directions at once: half a second later, and up to the band's
    // upper edge for volume 2. Adding and dragging it together make the single undo step.
    move(x(4.5), top + 3);
    release(x(4.5), top + 3);
    const VolumeKeyframe& k = editor->project.audio_clips[0].volume_keyframes[0];
    EXPECT_NEAR(k.time, 2.5, 0.02);
    EXPECT_DOUBLE_EQ(k.volume, 2);
    // The selection holds the timeline time, 4.5 s, while the keyframe holds 2.5 s from the clip's
    // start at 2 s.
    EXPECT_NEAR(editor->selection.key_time, 4.5, 0.02);
    EXPECT_EQ(editor->undo_stack.size(), 1u);

    // The fade-in handle sits at the handle inset from the clip's start.
    press(x(2.125), y(kWaveformRow) + 16);
    EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragAudioFadeIn);
    move(x(3), y(kWaveformRow) + 16);
    release(x(3), y(kWaveformRow) + 16);
    EXPECT_NEAR(editor->project.audio_clips[0].fade_in, 1, 0.04);
    EXPECT_EQ(editor->undo_stack.size(), 2u);
}

TEST_F(TimelineInputPress, RightToLeftTrimsAndPansAlongTheMirroredAxis) {
    // The language must change before x() is first used, and the scope object keeps it for the
    // whole test.
    timeline_test::LanguageScope arabic(kArabicLanguage);
    MontageProject project = project_of({4, 4});
    project.timeline_gap[0] = 2;
    normalise_project(project);
    load(project);
    // If the axis were not mirrored, the checks below would prove nothing about right to left, so
    // the test stops here.
    ASSERT_GT(x(1), x(4)); // time runs leftwards
    drag(x(4), y(kClipRow), x(3), y(kClipRow));
    EXPECT_NEAR(editor->project.clips[0].out, 3, 0.02);
    EXPECT_EQ(editor->undo_stack.size(), 1u);

    // At zoom 1 the whole project is visible and nothing can scroll. Zoom 4 shows 2.5 s of the 10
    // s, which gives the middle-button pan room to move.
    editor->timeline_room.set_timeline_zoom(4, 5, 0.5);
    const double scroll = editor->timeline_room.timeline_scroll;
    drag(500, y(kClipRow), 400, y(kClipRow), Qt::NoModifier, Qt::MiddleButton);
    EXPECT_LT(editor->timeline_room.timeline_scroll,
              scroll); // dragging right to left shows earlier times
}

TEST_F(TimelineInputPress, HoverShowsTheEdgeAndMarkerCursors) {
    MontageProject project = project_of({4, 4});
    project.clips[0].keyframes.push_back(ClipKeyframe{2.0});
    normalise_project(project);
    load(project);
    struct Case {
        int px, py;
        Qt::CursorShape shape;
    } cases[] = {{x(4) + 3, y(kClipRow), Qt::SizeHorCursor},
                 {x(2) + 3, y(kClipRow), Qt::SizeAllCursor},
                 {x(1), y(kClipRow), Qt::ArrowCursor},
                 {x(4), y(kMusicRow), Qt::ArrowCursor}};
    // The first two points lie 3 pixels from the clip boundary at 4 s and from the marker at 2 s.
    // The last has the boundary's x but a row without items. The cases share one view, so the
    // arrow also has to replace the cursor left by the case before.
    for (const Case& c : cases) {
        // No button is held, so the move is a plain hover and not part of a drag.
        move(c.px, c.py, Qt::NoButton);
        EXPECT_EQ(editor->timeline->cursor().shape(), c.shape) << c.px << "," << c.py;
    }
}

} // namespace
} // namespace vemo::gui
