// The timeline's view state as members of the montage editor: size, zoom, scroll, the time/x
// mapping, lanes, the playhead, clip timing, the selection tests, the ruler's range selection
// and the status line. The arithmetic itself lives in timeline_geometry.
#include "engine/runtime/logger.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

constexpr int kZoomHintText = 506;
constexpr int kRangeSelectedText = 492;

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

int MontageWindow::dip(int n) const {
    return dip_at(n, dpi);
}

QSize MontageWindow::timeline_client_size() const {
    if (timeline && !timeline->size().isEmpty())
        return timeline->size();
    return timeline_rect.size();
}

TimelineMetrics MontageWindow::timeline_layout() const {
    return timeline_metrics(dpi);
}

TimelineRect MontageWindow::timeline_track_area() const {
    const QSize size = timeline_client_size();
    return gui::timeline_track_area(timeline_layout(), size.width(), size.height());
}

TimelineAxis MontageWindow::timeline_axis() const {
    TimelineAxis axis;
    axis.zoom = timeline_zoom;
    axis.scroll = timeline_scroll;
    axis.total = timeline_total_seconds();
    axis.visible = timeline_visible_seconds();
    axis.rtl = ui_is_rtl();
    return axis;
}

double MontageWindow::timeline_total_seconds() const {
    return gui::timeline_total_seconds(project, timeline_extent);
}

double MontageWindow::timeline_visible_seconds() const {
    return timeline_total_seconds() / (timeline_zoom > 1 ? timeline_zoom : 1.0);
}

void MontageWindow::clamp_timeline_view() {
    const TimelineZoom view =
        clamp_timeline_zoom(timeline_zoom, timeline_scroll, timeline_total_seconds());
    timeline_zoom = view.zoom;
    timeline_scroll = view.scroll;
}

void MontageWindow::set_timeline_zoom(double zoom, double anchor_time, double anchor_fraction) {
    timeline_zoom = std::isfinite(zoom) ? zoom : 1.0;
    clamp_timeline_view();
    const double fraction = clamp_high_first(anchor_fraction, 0, 1);
    timeline_scroll = anchor_time - timeline_visible_seconds() * fraction;
    clamp_timeline_view();
    repaint_timeline(*this);
    if (status_text_id != kZoomHintText)
        set_status(kZoomHintText, false);
}

void MontageWindow::zoom_timeline_at(double zoom, int x) {
    const TimelineRect area = timeline_track_area();
    const double visible = timeline_visible_seconds();
    if (x < area.left || x > area.right) {
        double fraction = (playhead - timeline_scroll) / visible;
        if (!(fraction >= 0 && fraction <= 1)) // the playhead is out of view
            fraction = 0.5;
        set_timeline_zoom(zoom, playhead, fraction);
        return;
    }
    const double fraction = timeline_zoom_fraction(x, area.left, area.right, ui_is_rtl());
    set_timeline_zoom(zoom, timeline_scroll + visible * fraction, fraction);
}

int MontageWindow::timeline_x_of_time(double t, const TimelineRect& track_area) const {
    return gui::timeline_x_of_time(timeline_axis(), t, track_area);
}

double MontageWindow::timeline_time_at_x(int x, const TimelineRect& track_area) const {
    return gui::timeline_time_at_x(timeline_axis(), x, track_area);
}

TimelineRect MontageWindow::timeline_button_rect(int i) const {
    return gui::timeline_button_rect(timeline_layout(), i, timeline_client_size().height());
}

TimelineRect MontageWindow::timeline_overview_rect() const {
    const QSize size = timeline_client_size();
    return gui::timeline_overview_rect(timeline_layout(), size.width(), size.height());
}

std::vector<int> MontageWindow::assign_track_lanes(int row, int& lanes) const {
    // Every item of a lane row lies in one lane; the lane operations accept more.
    lanes = 1;
    return std::vector<int>(lane_row_items(project, row), 0);
}

bool MontageWindow::update_track_lane_heights() {
    bool changed = false;
    for (const int row : {kTitleRow, kOverlayRow, kSubtitleRow, kGraphicRow}) {
        int lanes = 1;
        assign_track_lanes(row, lanes);
        const int extra = dip(14) * std::clamp(lanes - 1, 0, 3);
        int& stored = timeline_row_state->extra[static_cast<std::size_t>(row)];
        if (stored != extra) {
            stored = extra;
            changed = true;
        }
    }
    return changed;
}

bool MontageWindow::is_in_item_lane(int row, std::size_t item, int y) const {
    int lanes = 1;
    const std::vector<int> assigned = assign_track_lanes(row, lanes);
    if (lanes <= 1 || item >= assigned.size() || row < 0 || row >= kTimelineRowCount)
        return true;
    const TimelineMetrics m = timeline_layout();
    const int top = track_row_top(*timeline_row_state, row, m.tracks_top, m.row0_height,
                                  m.row_height, m.row5_height, m.row_gap);
    const int height =
        std::max(dip(16) + timeline_row_state->extra[static_cast<std::size_t>(row)], 1);
    const int lane = std::clamp(lanes * (y - top) / height, 0, lanes - 1);
    return lane == assigned[item];
}

void MontageWindow::set_playhead(double t) {
    if (playing)
        stop_playback();
    if (!std::isnan(t))
        playhead = clamp_high_first(t, 0, project_duration(project));
    update_time_label();
    refresh_keyframe_controls();
    if (page == kTitlesPage)
        refresh_title_inspector();
    else if (page == kShapesPage)
        refresh_graphic_inspector();
    if (preview_request_due(canvas_picture.time, playhead))
        request_preview_frame();
    repaint_timeline(*this);
}

void MontageWindow::seek_snapped(double t) {
    const double duration = project_duration(project);
    set_playhead(snap_to_frame(clamp_high_first(t, 0, duration), project.fps));
    const double visible = timeline_visible_seconds();
    if (timeline_zoom > 1 && (playhead < timeline_scroll || playhead > timeline_scroll + visible)) {
        timeline_scroll = playhead - visible * 0.5;
        clamp_timeline_view();
        repaint_timeline(*this);
    }
}

double MontageWindow::clip_start_time(std::size_t i) const {
    return clip_timeline_start(project, i);
}

std::size_t MontageWindow::clip_index_at(double t) const {
    return gui::clip_index_at(project, t);
}

double MontageWindow::clip_source_time(std::size_t i, double t) const {
    return gui::clip_source_time(project, i, t);
}

bool MontageWindow::is_clip_selected(int i) const {
    return selection_contains(multi_clips, sel_clip, i);
}

bool MontageWindow::is_title_selected(int i) const {
    return selection_contains(multi_titles, sel_title, i);
}

bool MontageWindow::is_audio_selected(int i) const {
    return selection_contains(multi_audio, sel_audio, i);
}

bool MontageWindow::is_overlay_selected(int i) const {
    return selection_contains(multi_overlays, sel_overlay, i);
}

bool MontageWindow::is_graphic_selected(int i) const {
    return selection_contains(multi_graphics, sel_graphic, i);
}

bool MontageWindow::is_transition_selected(int boundary) const {
    if (boundary < 0)
        return false;
    if (boundary == sel_transition_boundary)
        return true;
    bool primary_in = false, boundary_in = false;
    for (const int row : multi_transitions) {
        if (row < 0 || static_cast<std::size_t>(row) >= transition_rows.size())
            continue;
        const int b = transition_rows[static_cast<std::size_t>(row)].boundary;
        primary_in = primary_in || b == sel_transition_boundary;
        boundary_in = boundary_in || b == boundary;
    }
    return primary_in && boundary_in;
}

bool MontageWindow::start_range_selection(double t) {
    if (!(project_duration(project) > 0))
        return false;
    const double a = clamp_high_first(snap_to_frame(t, project.fps), 0, timeline_total_seconds());
    drag_item = -1;
    drag_start_time = a;
    range.active = false;
    range.start = range.end = a;
    sync_delete_selection_button(*this);
    set_playhead(a);
    return true;
}

void MontageWindow::drag_range_selection(double t) {
    const double f = clamp_high_first(snap_to_frame(t, project.fps), 0, timeline_total_seconds());
    range.start = std::min(f, drag_start_time);
    range.end = std::max(f, drag_start_time);
    // A range shorter than half a frame is no range.
    range.active = range.end - range.start >= 0.5 * frame_length(*this);
    sync_delete_selection_button(*this);
    set_playhead(f);
}

void MontageWindow::finish_range_selection() {
    if (!range.active)
        return;
    set_playhead(range.start);
    set_status(kRangeSelectedText, false);
}

void MontageWindow::set_status(int text_id, bool is_warning) {
    status_text_id = text_id;
    status_is_warning = is_warning;
    ++status_changes;
    if (status_label) {
        status_label->setText(ui_text(text_id));
        apply_status_colour(*status_label, is_warning);
    }
    log_info("montage", "ui: {}", ui_text_utf8(text_id));
}

} // namespace vemo::gui
