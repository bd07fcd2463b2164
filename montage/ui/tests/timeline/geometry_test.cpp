// The timeline's pure geometry: totals and clamps, the time/x mapping in both reading directions,
// rows, lanes, the bottom strip, clip timing and the selection rules.
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/timeline/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo::gui {
namespace {

using timeline_test::clip_of;
using timeline_test::project_of;
using timeline_test::transition_of;

const TimelineMetrics kMetrics = timeline_metrics(96);
// A 1000 x 260 timeline: the track area is 108..990 (882 pixels) by 30..238.
const TimelineRect kArea = timeline_track_area(kMetrics, 1000, 260);

TimelineAxis axis_of(double zoom, double scroll, double total, bool rtl = false) {
    TimelineAxis axis;
    axis.zoom = zoom;
    axis.scroll = scroll;
    axis.total = total;
    axis.visible = total / std::max(zoom, 1.0);
    axis.rtl = rtl;
    return axis;
}

TEST(TimelineGeometry, LayoutScalesEachConstantOnItsOwn) {
    EXPECT_EQ(kArea, (TimelineRect{108, 30, 990, 238}));
    const TimelineMetrics big = timeline_metrics(144);
    // dip(22) + dip(3) + dip(5) = 33 + 5 + 8, a pixel more than dip(30).
    EXPECT_EQ(big.tracks_top, 46);
    EXPECT_EQ(dip_at(30, 144), 45);
    EXPECT_EQ(dip_at(7, 96), 7);
    EXPECT_EQ(track_row_info(5).base_height_dip, 28);
    EXPECT_EQ(track_row_info(8).header_text_id, TextId::subtitle_track);
    EXPECT_TRUE(track_row_info(9).has_lanes);
    EXPECT_FALSE(track_row_info(3).has_lanes);
}

TEST(TimelineGeometry, TotalAndZoomClamps) {
    const MontageProject empty;
    EXPECT_DOUBLE_EQ(timeline_total_seconds(empty, 0), 0.01);
    EXPECT_DOUBLE_EQ(timeline_total_seconds(empty, 7), 7);
    EXPECT_DOUBLE_EQ(timeline_total_seconds(project_of({20}), 7), 20);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double zoom, scroll, total, want_zoom, want_scroll;
    } cases[] = {
        {1, 0, 0.01, 1, 0},    // an empty project stays at zoom 1
        {5, 0, 0.01, 1, 0},    // below a second of timeline nothing zooms
        {1000, 0, 20, 20, 0},  // the visible span never falls below a second
        {0.3, 0, 20, 1, 0},    //
        {nan, nan, 20, 1, 0},  //
        {4, 100, 20, 4, 15},   // scroll at most total - visible
        {4, -3, 20, 4, 0},     //
        {1, 5, 20, 1, 0},      // nothing to scroll at zoom 1
        {1e300, 3, 20, 20, 3}, //
    };
    for (const Case& c : cases) {
        const TimelineZoom view = clamp_timeline_zoom(c.zoom, c.scroll, c.total);
        EXPECT_DOUBLE_EQ(view.zoom, c.want_zoom) << c.zoom << " " << c.total;
        EXPECT_DOUBLE_EQ(view.scroll, c.want_scroll) << c.zoom << " " << c.scroll;
    }
}

TEST(TimelineGeometry, TimeToXStaysWithinOneTrackWidthOfTheArea) {
    struct Case {
        TimelineAxis axis;
        double t;
        int want_x;
    } cases[] = {
        {axis_of(1, 0, 20), 5, 108 + 220}, // 882 / 4 = 220.5, truncated
        {axis_of(1, 0, 20), -5, 108},      // not zoomed: clamped to the area
        {axis_of(1, 0, 20), 50, 990},
        // Zoom 4, visible 5 s from 10: 1.5 spans before the scroll is one track width left.
        {axis_of(4, 10, 20), 10 - 7.5, 108 - 882},
        {axis_of(4, 10, 20), 30, 108 + 2 * 882},
        {axis_of(4, 10, 20), 12.5, 108 + 441},
        // Right to left: time 0 at the right edge, the end at the left.
        {axis_of(1, 0, 20, true), 0, 990},
        {axis_of(1, 0, 20, true), 20, 108},
        {axis_of(4, 10, 20, true), 2.5, 990 + 882},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeline_x_of_time(c.axis, c.t, kArea), c.want_x)
            << "t " << c.t << " zoom " << c.axis.zoom << " rtl " << c.axis.rtl;
}

TEST(TimelineGeometry, XToTimeReadsTheNearerEdgeBesideTheArea) {
    struct Case {
        TimelineAxis axis;
        int x;
        double want_t;
    } cases[] = {
        {axis_of(1, 0, 20), 108, 0},
        {axis_of(1, 0, 20), 50, 0}, // left of the area: its left edge
        {axis_of(1, 0, 20), 2000, 20},
        {axis_of(1, 0, 20), 108 + 441, 10},
        {axis_of(4, 10, 20), 108, 10},
        {axis_of(4, 10, 20), 990, 15},
        // Right to left: a click at the right edge reads as the scroll position.
        {axis_of(4, 10, 20, true), 990, 10},
        {axis_of(4, 10, 20, true), 108, 15},
        {axis_of(1, 0, 20, true), 108, 20},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(timeline_time_at_x(c.axis, c.x, kArea), c.want_t, 1e-9)
            << "x " << c.x << " rtl " << c.axis.rtl;

    // A track area narrower than 2 pixels counts as one pixel wide.
    const TimelineRect thin{108, 30, 108, 238};
    EXPECT_DOUBLE_EQ(timeline_time_at_x(axis_of(1, 0, 20), 109, thin), 20);
    EXPECT_DOUBLE_EQ(timeline_zoom_fraction(990, 108, 990, false), 1);
    EXPECT_DOUBLE_EQ(timeline_zoom_fraction(990, 108, 990, true), 0);
}

TEST(TimelineGeometry, RowsAtYWithExtraHeightsAndVerticalScroll) {
    const auto row_at = [](const TimelineRowState& rows, int y) {
        return track_row_at_y(rows, y, 30, 42, 16, 28, 2);
    };
    const auto top_of = [](const TimelineRowState& rows, int row) {
        return track_row_top(rows, row, 30, 42, 16, 28, 2);
    };
    TimelineRowState plain;
    // Rows: 0 30..72, 1 74..90, 2 92..108, ..., 5 146..174, ..., 9 230..246.
    const int tops[] = {30, 74, 92, 110, 128, 146, 176, 194, 212, 230};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(top_of(plain, row), tops[row]) << row;
        EXPECT_EQ(row_at(plain, tops[row]), row) << row;
    }
    EXPECT_EQ(row_at(plain, 71), 0);
    EXPECT_EQ(row_at(plain, 72), -1); // the gap between rows
    EXPECT_EQ(row_at(plain, 173), 5);
    EXPECT_EQ(row_at(plain, 29), -1);
    EXPECT_EQ(row_at(plain, 246), -1);

    TimelineRowState grown;
    grown.extra[2] = 14;
    grown.extra[0] = 5; // never added to the row tops
    EXPECT_EQ(top_of(grown, 2), 92);
    EXPECT_EQ(top_of(grown, 3), 124);
    EXPECT_EQ(row_at(grown, 121), 2);
    EXPECT_EQ(row_at(grown, 122), -1);

    TimelineRowState scrolled;
    scrolled.vertical_scroll = 10;
    EXPECT_EQ(top_of(scrolled, 0), 20);
    EXPECT_EQ(row_at(scrolled, 25), 0);
    EXPECT_EQ(row_at(scrolled, 64), 1);

    // 246 is the bottom of row 9; the visible bottom of a 260-high timeline is 238.
    EXPECT_EQ(timeline_max_vertical_scroll(plain, 30, 238, 42, 16, 28, 2), 8);
    EXPECT_EQ(timeline_max_vertical_scroll(grown, 30, 238, 42, 16, 28, 2), 22);
    EXPECT_EQ(timeline_max_vertical_scroll(plain, 30, 400, 42, 16, 28, 2), 0);
}

TEST(TimelineGeometry, LanesAndBottomStripRectangles) {
    const TimelineRect row{0, 10, 100, 40};
    EXPECT_EQ(lane_rect(row, 0, 1), row);
    EXPECT_EQ(lane_rect(row, -1, 3), row);
    EXPECT_EQ(lane_rect(row, 1, 3), (TimelineRect{0, 20, 100, 30}));
    EXPECT_EQ(lane_rect({0, 10, 100, 21}, 1, 2), (TimelineRect{0, 15, 100, 21}));

    EXPECT_EQ(timeline_button_rect(kMetrics, 0, 260), (TimelineRect{8, 240, 32, 258}));
    EXPECT_EQ(timeline_button_rect(kMetrics, 1, 260), (TimelineRect{35, 240, 59, 258}));
    EXPECT_EQ(timeline_button_rect(kMetrics, 2, 260), (TimelineRect{62, 240, 102, 258}));
    EXPECT_EQ(timeline_overview_rect(kMetrics, 1000, 260), (TimelineRect{258, 243, 840, 255}));
    // A narrow timeline leaves an empty bar rather than a reversed one.
    EXPECT_EQ(timeline_overview_rect(kMetrics, 300, 260), (TimelineRect{258, 243, 258, 255}));
    EXPECT_TRUE(kArea.contains(108, 30));
    EXPECT_FALSE(kArea.contains(990, 100));
}

TEST(TimelineGeometry, ClipIndexAtEndsOverlapsGapsAndBeyond) {
    // A 0..4, B 3..6 (a 1 s transition overlaps A's end), C 6..9.
    MontageProject project = project_of({4, 3, 3});
    project.transitions[0] = {transition_of(1, 1.0)};
    normalise_project(project);
    const std::vector<ClipSpan> spans = clip_start_times(project);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_DOUBLE_EQ(spans[1].start, 3);
    EXPECT_DOUBLE_EQ(spans[1].end, 6);

    MontageProject gapped = project_of({2, 2});
    gapped.timeline_gap[0] = 2;
    gapped.timeline_leading_gap = 1; // A 1..3, B 5..7

    struct Case {
        const MontageProject* project;
        double t;
        std::size_t want;
    } cases[] = {
        {&project, 3.5, 0}, // inside the overlap: the earlier clip
        {&project, 4.0, 1}, // exactly at A's end: the next clip
        {&project, 6.0, 2}, //
        {&project, 100, 2}, // past the end: the last clip
        {&project, -1, 0},  //
        {&gapped, 0.5, 0},  // before the first clip
        {&gapped, 3.0, 1},  // at A's end, in the gap: the clip after it
        {&gapped, 4.0, 1},  //
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip_index_at(*c.project, c.t), c.want) << c.t;
    EXPECT_EQ(clip_index_at(MontageProject(), 3), 0u);
}

TEST(TimelineGeometry, ClipSourceTimeStaysWithinInToOneMillisecondBeforeOut) {
    MontageProject project;
    project.clips.push_back(clip_of("A", 4, 2));      // source 2..6 at 0..4
    project.clips.push_back(clip_of("B", 2, 2, 2.0)); // source 2..6 at double speed, 4..6
    Clip to_end = clip_of("C", 0, 3);                 // out = in: to the end of a 5 s source
    to_end.source_duration = 5;
    project.clips.push_back(to_end); // 6..8
    normalise_project(project);
    struct Case {
        std::size_t clip;
        double t, want;
    } cases[] = {
        {0, 1, 3}, {0, 10, 5.999}, {0, -1, 2}, {1, 5, 4}, {1, 6.5, 5.999}, {2, 7, 4}, {2, 9, 4.999},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(clip_source_time(project, c.clip, c.t), c.want, 1e-9)
            << "clip " << c.clip << " t " << c.t;
    EXPECT_DOUBLE_EQ(clip_source_time(project, 7, 1), 0);
}

TEST(TimelineGeometry, SelectionCountsTheMultiSelectionOnlyWithItsPrimary) {
    EXPECT_FALSE(selection_contains({1, 2}, 3, 1)); // the primary is not in the set
    EXPECT_TRUE(selection_contains({1, 2, 3}, 3, 1));
    EXPECT_TRUE(selection_contains({}, 3, 3));
    EXPECT_FALSE(selection_contains({-1, 3}, 3, -1));
    EXPECT_FALSE(selection_contains({1, 2}, -1, 2));

    EXPECT_EQ(item_hit_order(4, 1), (std::vector<std::size_t>{0, 2, 3, 1}));
    EXPECT_EQ(item_hit_order(3, -1), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(item_hit_order(3, 5), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(item_hit_order(0, 0).empty());
}

TEST(TimelineGeometry, PreviewIsRequestedOnlyForMovesOverASixtiethOfASecond) {
    EXPECT_TRUE(preview_request_due(-1, 5));
    EXPECT_FALSE(preview_request_due(1.0, 1.01));
    EXPECT_FALSE(preview_request_due(1.0, 1.0));
    EXPECT_TRUE(preview_request_due(1.0, 1.02));
    EXPECT_TRUE(preview_request_due(1.0, 0.98));
}

} // namespace
} // namespace vemo::gui
