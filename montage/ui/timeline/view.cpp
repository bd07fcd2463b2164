// The timeline room's view: size, zoom, scroll, the time/x mapping, lanes, the playhead, clip
// timing, the selection tests and the ruler's range selection. The arithmetic itself lives in
// timeline_geometry.
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/room.h"
#include "shell/ui_text.h"

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

constexpr TextId kZoomHintText = TextId::timeline_zoom_hint;
constexpr TextId kRangeSelectedText = TextId::range_selected_hint;

// The title row and the subtitle row both count project.titles, so an item index on either row is
// an index into that one vector. Rows outside the switch hold no lane items and give 0.
std::size_t lane_row_items(const MontageProject& project, int row) {
    switch (row) {
    case kTitleRow:
    case kSubtitleRow:
        return project.titles.size();
    case kOverlayRow:
        return project.video_overlays.size();
    case kGraphicRow:
        return project.graphics.size();
    default:
        return 0;
    }
}

} // namespace

// The widget's own size wins once it has one. While the widget is missing or still empty, the
// planned timeline_rect stands in, so geometry can be asked for before the first layout.
QSize TimelineRoom::timeline_client_size() const {
    if (editor.timeline && !editor.timeline->size().isEmpty())
        return editor.timeline->size();
    return editor.timeline_rect.size();
}

TimelineMetrics TimelineRoom::timeline_layout() const {
    return timeline_metrics(editor.dpi);
}

TimelineRect TimelineRoom::timeline_track_area() const {
    const QSize size = timeline_client_size();
    return gui::timeline_track_area(timeline_layout(), size.width(), size.height());
}

TimelineAxis TimelineRoom::timeline_axis() const {
    TimelineAxis axis;
    axis.zoom = timeline_zoom;
    axis.scroll = timeline_scroll;
    axis.total = timeline_total_seconds();
    axis.visible = timeline_visible_seconds();
    axis.rtl = ui_is_rtl();
    return axis;
}

double TimelineRoom::timeline_total_seconds() const {
    return gui::timeline_total_seconds(editor.project, editor.timeline_extent);
}

// Zoom divides the total: 60 seconds at zoom 4 leave 15 visible. A zoom of 1 or less, or NaN,
// fails the comparison and shows the whole length.
double TimelineRoom::timeline_visible_seconds() const {
    return timeline_total_seconds() / (timeline_zoom > 1 ? timeline_zoom : 1.0);
}

void TimelineRoom::clamp_timeline_view() {
    const TimelineZoom view =
        clamp_timeline_zoom(timeline_zoom, timeline_scroll, timeline_total_seconds());
    timeline_zoom = view.zoom;
    timeline_scroll = view.scroll;
}

// Changes the zoom while anchor_time stays at anchor_fraction of the visible span. With 60 seconds
// in total, zoom 4, anchor time 30 and fraction 0.5, the span is 15 and the scroll becomes 30 -
// 7.5 = 22.5.
void TimelineRoom::set_timeline_zoom(double zoom, double anchor_time, double anchor_fraction) {
    timeline_zoom = std::isfinite(zoom) ? zoom : 1.0;
    // The zoom must have its final value before timeline_visible_seconds is read below. The second
    // clamp then corrects the scroll computed from it.
    clamp_timeline_view();
    const double fraction = clamp_high_first(anchor_fraction, 0, 1);
    timeline_scroll = anchor_time - timeline_visible_seconds() * fraction;
    clamp_timeline_view();
    repaint_timeline(*this);
    // Zooming comes in bursts, so the hint is set only when it is not already the status text.
    if (editor.status_text_id != kZoomHintText)
        host.set_status(kZoomHintText, false);
}

// Turns a pixel into an anchor for set_timeline_zoom. The visible span and the scroll are read
// before the zoom changes, because the time under x has to come from the old view.
void TimelineRoom::zoom_timeline_at(double zoom, int x) {
    const TimelineRect area = timeline_track_area();
    const double visible = timeline_visible_seconds();
    // Outside the track area no time lies under x, so the playhead becomes the anchor and keeps
    // its place on screen, or moves to the middle if it was out of view.
    if (x < area.left || x > area.right) {
        double fraction = (editor.playhead - timeline_scroll) / visible;
        if (!(fraction >= 0 && fraction <= 1)) // the playhead is out of view
            fraction = 0.5;
        set_timeline_zoom(zoom, editor.playhead, fraction);
        return;
    }
    const double fraction = timeline_zoom_fraction(x, area.left, area.right, ui_is_rtl());
    set_timeline_zoom(zoom, timeline_scroll + visible * fraction, fraction);
}

int TimelineRoom::timeline_x_of_time(double t, const TimelineRect& track_area) const {
    return gui::timeline_x_of_time(timeline_axis(), t, track_area);
}

double TimelineRoom::timeline_time_at_x(int x, const TimelineRect& track_area) const {
    return gui::timeline_time_at_x(timeline_axis(), x, track_area);
}

TimelineRect TimelineRoom::timeline_button_rect(int i) const {
    return gui::timeline_button_rect(timeline_layout(), i, timeline_client_size().height());
}

TimelineRect TimelineRoom::timeline_overview_rect() const {
    const QSize size = timeline_client_size();
    return gui::timeline_overview_rect(timeline_layout(), size.width(), size.height());
}

// Gives one lane number for each item of the row, 0 throughout, and sets lanes to 1. A row without
// lane items gives an empty vector.
std::vector<int> TimelineRoom::assign_track_lanes(int row, int& lanes) const {
    // Every item of a lane row lies in one lane; the lane operations accept more.
    lanes = 1;
    return std::vector<int>(lane_row_items(editor.project, row), 0);
}

// Stores the additional height of each lane row and tells whether a stored value changed. Each
// lane after the first adds 14 DIP, up to three of them; with the single lane that
// assign_track_lanes reports, the extra is 0.
bool TimelineRoom::update_track_lane_heights() {
    bool changed = false;
    for (const int row : {kTitleRow, kOverlayRow, kSubtitleRow, kGraphicRow}) {
        int lanes = 1;
        assign_track_lanes(row, lanes);
        const int extra = host.dip(14) * std::clamp(lanes - 1, 0, 3);
        int& stored = timeline_row_state->extra[static_cast<std::size_t>(row)];
        if (stored != extra) {
            stored = extra;
            changed = true;
        }
    }
    return changed;
}

bool TimelineRoom::is_in_item_lane(int row, std::size_t item, int y) const {
    int lanes = 1;
    const std::vector<int> assigned = assign_track_lanes(row, lanes);
    // With one lane the height of y does not matter and each item matches. The row check also
    // protects the index into extra below.
    if (lanes <= 1 || item >= assigned.size() || row < 0 || row >= kTimelineRowCount)
        return true;
    const TimelineMetrics m = timeline_layout();
    const int top = track_row_top(*timeline_row_state, row, m.tracks_top, m.row0_height,
                                  m.row_height, m.row5_height, m.row_gap);
    const int height =
        std::max(host.dip(16) + timeline_row_state->extra[static_cast<std::size_t>(row)], 1);
    // Multiplying before the integer division keeps the lane exact: with 3 lanes, a height of 44
    // and y 20 below the top, 60 / 44 gives lane 1. The clamp sends a y outside the row to the
    // nearest lane.
    const int lane = std::clamp(lanes * (y - top) / height, 0, lanes - 1);
    return lane == assigned[item];
}

// Moving the playhead ends playback first. A NaN time leaves the playhead where it is, but the
// labels, inspectors and view are still refreshed.
void TimelineRoom::set_playhead(double t) {
    if (editor.playing)
        host.stop_playback();
    if (!std::isnan(t))
        editor.playhead = clamp_high_first(t, 0, project_duration(editor.project));
    pages.update_time_label();
    pages.refresh_keyframe_controls();
    if (editor.page == kTitlesPage)
        pages.refresh_title_inspector();
    else if (editor.page == kShapesPage)
        pages.refresh_graphic_inspector();
    // The comparison is with the time of the picture now on the canvas, not with the previous
    // playhead position.
    if (preview_request_due(editor.canvas_picture.time, editor.playhead))
        host.request_preview_frame();
    repaint_timeline(*this);
}

void TimelineRoom::seek_snapped(double t) {
    const double duration = project_duration(editor.project);
    // set_playhead clamps again, so a snapped time beyond the project's end is pulled back.
    set_playhead(snap_to_frame(clamp_high_first(t, 0, duration), editor.project.fps));
    const double visible = timeline_visible_seconds();
    if (timeline_zoom > 1 &&
        (editor.playhead < timeline_scroll || editor.playhead > timeline_scroll + visible)) {
        // A playhead outside the zoomed view is centred: at 42 seconds with 10 visible, the scroll
        // becomes 37 before clamping. set_playhead has already requested a repaint with the old
        // scroll, hence the second one.
        timeline_scroll = editor.playhead - visible * 0.5;
        clamp_timeline_view();
        repaint_timeline(*this);
    }
}

double TimelineRoom::clip_start_time(std::size_t i) const {
    return clip_timeline_start(editor.project, i);
}

std::size_t TimelineRoom::clip_index_at(double t) const {
    return gui::clip_index_at(editor.project, t);
}

double TimelineRoom::clip_source_time(std::size_t i, double t) const {
    return gui::clip_source_time(editor.project, i, t);
}

bool TimelineRoom::is_clip_selected(int i) const {
    return selection_contains(editor.selection.multi_clips, editor.selection.clip, i);
}

bool TimelineRoom::is_title_selected(int i) const {
    return selection_contains(editor.selection.multi_titles, editor.selection.title, i);
}

bool TimelineRoom::is_audio_selected(int i) const {
    return selection_contains(editor.selection.multi_audio, editor.selection.audio, i);
}

bool TimelineRoom::is_overlay_selected(int i) const {
    return selection_contains(editor.selection.multi_overlays, editor.selection.overlay, i);
}

bool TimelineRoom::is_graphic_selected(int i) const {
    return selection_contains(editor.selection.multi_graphics, editor.selection.graphic, i);
}

// multi_transitions holds rows of transition_rows, not boundaries, so each row is translated
// first. The set counts only when it also contains the primary transition's boundary; otherwise
// just the primary is selected.
bool TimelineRoom::is_transition_selected(int boundary) const {
    // Without this, a negative boundary could equal a negative transition_boundary and pass as
    // selected.
    if (boundary < 0)
        return false;
    if (boundary == editor.selection.transition_boundary)
        return true;
    bool primary_in = false, boundary_in = false;
    for (const int row : editor.selection.multi_transitions) {
        // Rows that no longer exist in transition_rows are skipped rather than indexed.
        if (row < 0 || static_cast<std::size_t>(row) >= editor.transition_rows.size())
            continue;
        const int b = editor.transition_rows[static_cast<std::size_t>(row)].boundary;
        primary_in = primary_in || b == editor.selection.transition_boundary;
        boundary_in = boundary_in || b == boundary;
    }
    return primary_in && boundary_in;
}

// Refuses a project without duration. Otherwise it collapses the range to the snapped time and
// keeps that time in drag_start_time as the fixed end for drag_range_selection.
bool TimelineRoom::start_range_selection(double t) {
    if (!(project_duration(editor.project) > 0))
        return false;
    const double a =
        clamp_high_first(snap_to_frame(t, editor.project.fps), 0, timeline_total_seconds());
    drag_item = -1;
    drag_start_time = a;
    range.active = false;
    range.start = range.end = a;
    sync_delete_selection_button(*this);
    set_playhead(a);
    return true;
}

void TimelineRoom::drag_range_selection(double t) {
    const double f =
        clamp_high_first(snap_to_frame(t, editor.project.fps), 0, timeline_total_seconds());
    // Taking the minimum and maximum lets the drag run either way: starting at 5 and dragging to 3
    // gives the range 3 to 5.
    range.start = std::min(f, drag_start_time);
    range.end = std::max(f, drag_start_time);
    // A range shorter than half a frame is no range.
    range.active = range.end - range.start >= 0.5 * frame_length(*this);
    sync_delete_selection_button(*this);
    set_playhead(f);
}

// Puts the playhead at the earlier end, whichever way the drag went. An inactive range leaves the
// playhead and the status alone.
void TimelineRoom::finish_range_selection() {
    if (!range.active)
        return;
    set_playhead(range.start);
    host.set_status(kRangeSelectedText, false);
}

} // namespace vemo::gui
