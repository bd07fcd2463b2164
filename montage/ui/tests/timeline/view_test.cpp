// The timeline room's view state, the room built on its own over a fake editor: zoom at the
// pointer and at the playhead, in both reading directions, the playhead setters, lanes over the
// shared row state, the transition selection and the ruler's range selection.
#include "montage/ui/tests/support/room_fakes.h"
#include "montage/ui/tests/support/timeline_projects.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using timeline_test::LanguageScope;
using timeline_test::project_of;

class TimelineView : public ::testing::Test {
protected:
    void SetUp() override {
        editor.timeline_rect = QRect(0, 0, 1000, 260);
        editor.project = project_of({20}); // 20 s at 30 fps
    }
    double time_at(int x) const { return room.timeline_time_at_x(x, room.timeline_track_area()); }

    room_fakes::FakeTimeline fake;
    room_fakes::FakeEditor& editor = fake.editor;
    TimelineRoom& room = fake.room;
};

TEST_F(TimelineView, ZoomAtThePointerKeepsTheTimeUnderItInBothDirections) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        LanguageScope language(rtl ? kArabicLanguage : 0);
        room.set_timeline_zoom(1, 0, 0);
        const int x = 328; // a quarter of the track from its left edge
        const double before = time_at(x);
        EXPECT_NEAR(before, rtl ? 15 : 5, 0.03);
        room.zoom_timeline_at(4, x);
        EXPECT_DOUBLE_EQ(room.timeline_zoom, 4);
        EXPECT_NEAR(time_at(x), before, 5.0 / 882);
        room.zoom_timeline_at(1000, x);
        EXPECT_DOUBLE_EQ(room.timeline_zoom, 20);
        EXPECT_NEAR(time_at(x), before, 1.0 / 882 + 1e-9);
    }
}

TEST_F(TimelineView, ZoomWithoutAPointerKeepsThePlayheadOrCentresIt) {
    room.set_playhead(18);
    room.zoom_timeline_at(4, -1); // the playhead at 0.9 of the view stays there
    EXPECT_DOUBLE_EQ(room.timeline_scroll, 18 - 5 * 0.9);
    room.set_timeline_zoom(4, 0, 0);
    room.zoom_timeline_at(8, -1); // out of view: centred in the new span
    EXPECT_DOUBLE_EQ(room.timeline_zoom, 8);
    EXPECT_DOUBLE_EQ(room.timeline_scroll, 18 - 2.5 * 0.5);
    room.zoom_timeline_at(0.3, -1);
    EXPECT_DOUBLE_EQ(room.timeline_zoom, 1);
    EXPECT_DOUBLE_EQ(room.timeline_scroll, 0);
}

TEST_F(TimelineView, TheZoomHintIsShownOnceWhileItStays) {
    const int before = editor.status_changes;
    room.zoom_timeline_at(2, -1);
    room.zoom_timeline_at(4, -1);
    EXPECT_EQ(editor.status_text_id, TextId::timeline_zoom_hint);
    EXPECT_FALSE(editor.status_is_warning);
    EXPECT_EQ(editor.status_changes, before + 1);
}

TEST_F(TimelineView, PlayheadStopsPlaybackClampsAndSnappedSeekScrollsIntoView) {
    editor.playing = true;
    room.set_playhead(50);
    EXPECT_FALSE(editor.playing);
    EXPECT_DOUBLE_EQ(editor.playhead, 20);
    room.set_playhead(-3);
    EXPECT_DOUBLE_EQ(editor.playhead, 0);

    room.set_timeline_zoom(4, 0, 0); // 0..5 in view
    room.seek_snapped(2.02);
    EXPECT_DOUBLE_EQ(editor.playhead, 61.0 / 30);
    EXPECT_DOUBLE_EQ(room.timeline_scroll, 0); // already in view
    room.seek_snapped(12.01);
    EXPECT_DOUBLE_EQ(editor.playhead, 12);
    EXPECT_DOUBLE_EQ(room.timeline_scroll, 12 - 2.5);
}

TEST_F(TimelineView, LaneHeightsLiveInTheSharedRowState) {
    TimelineRowState shared;
    room_fakes::FakeTimeline other;
    room.timeline_row_state = &shared;
    other.room.timeline_row_state = &shared;
    editor.project.titles.resize(3);
    shared.extra[kTitleRow] = 14; // as a window with more lanes left it
    EXPECT_TRUE(room.update_track_lane_heights());
    EXPECT_EQ(shared.extra[kTitleRow], 0); // every item lies in one lane
    EXPECT_FALSE(other.room.update_track_lane_heights());
    int lanes = 0;
    EXPECT_EQ(room.assign_track_lanes(kTitleRow, lanes), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(lanes, 1);
    EXPECT_TRUE(room.is_in_item_lane(kTitleRow, 2, 95));
}

TEST_F(TimelineView, TransitionSelectionFollowsItsPrimaryBoundary) {
    editor.transition_rows = {{0, 0}, {1, 0}, {2, 0}};
    editor.selection.transition_boundary = 1;
    editor.selection.multi_transitions = {1, 2};
    EXPECT_TRUE(room.is_transition_selected(1));
    EXPECT_TRUE(room.is_transition_selected(2));
    EXPECT_FALSE(room.is_transition_selected(0));
    EXPECT_FALSE(room.is_transition_selected(-1));
    editor.selection.multi_transitions = {0, 2, 9}; // the primary's row is not among them
    EXPECT_FALSE(room.is_transition_selected(2));

    editor.selection.clip = 3;
    editor.selection.multi_clips = {1, 2};
    EXPECT_FALSE(room.is_clip_selected(1));
    editor.selection.multi_clips = {1, 2, 3};
    EXPECT_TRUE(room.is_clip_selected(1));
}

TEST_F(TimelineView, RulerRangeNeedsHalfAFrameAndEndsAtItsStart) {
    ASSERT_TRUE(room.start_range_selection(5.0));
    room.drag_range_selection(5.01); // snaps back onto the anchor
    EXPECT_FALSE(room.range.active);
    const int before = editor.status_changes;
    room.finish_range_selection();
    EXPECT_EQ(editor.status_changes, before); // no range, no text

    ASSERT_TRUE(room.start_range_selection(5.0));
    room.drag_range_selection(1.0);
    EXPECT_TRUE(room.range.active);
    EXPECT_DOUBLE_EQ(room.range.start, 1);
    EXPECT_DOUBLE_EQ(room.range.end, 5);
    EXPECT_DOUBLE_EQ(editor.playhead, 1);
    room.set_playhead(3);
    room.finish_range_selection();
    EXPECT_DOUBLE_EQ(editor.playhead, 1);
    EXPECT_EQ(editor.status_text_id, TextId::range_selected_hint);

    editor.project = MontageProject(); // 0 s: the ruler takes no press
    room.clear_range();
    EXPECT_FALSE(room.start_range_selection(0));
    EXPECT_DOUBLE_EQ(room.timeline_total_seconds(), 0.01);
}

} // namespace
} // namespace vemo::gui
