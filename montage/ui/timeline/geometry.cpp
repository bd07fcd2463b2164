/*
 * Scales the timeline's fixed layout to pixels and converts between pixels and project time.
 * Window code turns a dpi into metrics with timeline_metrics, builds the area, button and overview
 * rectangles from them, and passes a rectangle with an axis to the time and x mappings. The row
 * functions share one stacking rule: the clip row, then rows of base height plus extra, with a gap
 * between neighbours and the vertical scroll taken off the top. The clip functions build spans
 * from the model's start times and lengths. Results depend on the arguments alone, so callers pass
 * fresh metrics and view values after a change.
 */
#include "montage/ui/timeline/geometry.h"

#include "montage/model/timeline.h"
#include "shell/text_id.h"

#include <algorithm>
#include <cmath>

namespace vemo::gui {

// With crossed bounds the side v lies on matters: for lo 3 and hi 1, 5 gives 1 and 0 gives 3. A
// value that is not a number fails both tests and comes back unchanged, so callers here replace it
// themselves.
double clamp_high_first(double v, double lo, double hi) {
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

namespace {

int row_height_of(int row, int row0_height, int row_height, int row5_height) {
    if (row == kClipRow)
        return row0_height;
    if (row == kWaveformRow)
        return row5_height;
    return row_height;
}

int extra_of(const TimelineRowState& rows, int row) {
    return row >= 0 && row < kTimelineRowCount ? rows.extra[static_cast<std::size_t>(row)] : 0;
}

} // namespace

// The table's order must follow TrackRow, and its base heights repeat the 42, 16 and 28 that
// timeline_metrics scales, so a change to one belongs in both.
const TrackRowInfo& track_row_info(int row) {
    static const std::array<TrackRowInfo, kTimelineRowCount> rows = {{
        {TextId::clips, 42, false},
        {TextId::transition, 16, false},
        {TextId::titles, 16, true},
        {TextId::filters, 16, false},
        {TextId::music_file, 16, false},
        {TextId::waveform, 28, false},
        {TextId::audio_effects, 16, false},
        {TextId::video_overlays, 16, true},
        {TextId::subtitle_track, 16, true},
        {TextId::shapes_and_images, 16, true},
    }};
    return rows[row >= 0 && row < kTimelineRowCount ? static_cast<std::size_t>(row) : 0];
}

// Halves round away from zero: 3 at 144 dpi is 4.5 and gives 5.
int dip_at(int n, int dpi) {
    return static_cast<int>(std::llround(static_cast<double>(n) * dpi / 96.0));
}

TimelineMetrics timeline_metrics(int dpi) {
    const auto d = [dpi](int n) { return dip_at(n, dpi); };
    TimelineMetrics m;
    m.header_width = d(108);
    m.right_margin = d(10);
    m.ruler_top = d(5);
    m.ruler_height = d(22);
    // Rounded part by part, not as 30 at once: at 144 dpi this is 33 + 5 + 8 = 46, where d(30)
    // would be 45.
    m.tracks_top = d(22) + d(3) + d(5);
    m.bottom_strip = d(22);
    m.row_gap = d(2);
    m.row0_height = d(42);
    m.row_height = d(16);
    m.row5_height = d(28);
    m.lane_height = d(14);
    m.button_left = d(8);
    m.button_step = d(27);
    m.button_width = d(24);
    m.reset_button_width = d(40);
    m.button_top = d(20);
    m.button_bottom = d(2);
    m.overview_inset = d(150);
    m.overview_top = d(17);
    m.overview_bottom = d(5);
    return m;
}

TimelineRect timeline_track_area(const TimelineMetrics& m, int client_width, int client_height) {
    return {m.header_width, m.tracks_top, client_width - m.right_margin,
            client_height - m.bottom_strip};
}

TimelineRect timeline_button_rect(const TimelineMetrics& m, int index, int client_height) {
    const int left = m.button_left + index * m.button_step;
    const int width = index == 2 ? m.reset_button_width : m.button_width;
    return {left, client_height - m.button_top, left + width, client_height - m.button_bottom};
}

TimelineRect timeline_overview_rect(const TimelineMetrics& m, int client_width, int client_height) {
    const int left = m.header_width + m.overview_inset;
    // Keeps the bar from turning inside out in a narrow window: at 96 dpi left is 258, so any
    // client width below 418 gives an empty bar.
    const int right = std::max(left, client_width - m.overview_inset - m.right_margin);
    return {left, client_height - m.overview_top, right, client_height - m.overview_bottom};
}

double timeline_total_seconds(const MontageProject& project, double extent) {
    // The 0.01 floor keeps an empty project from giving a zero length, which the mappings would
    // divide by.
    double total = std::max(0.01, project_duration(project));
    if (extent > total)
        total = extent;
    return total;
}

TimelineZoom clamp_timeline_zoom(double zoom, double scroll, double total) {
    TimelineZoom view;
    // The test for not a number has to come first, because std::max would hand such a zoom
    // straight back.
    view.zoom = std::isnan(zoom) ? 1 : std::max(zoom, 1.0);
    view.zoom = std::min(view.zoom, std::max(total, 1.0));
    view.scroll = std::isnan(scroll) ? 0 : scroll;
    // Needs the final zoom: with a total of 60 and zoom 4 the view shows 15 seconds, so scroll may
    // reach 45.
    view.scroll = clamp_high_first(view.scroll, 0, std::max(total - total / view.zoom, 0.0));
    return view;
}

int timeline_x_of_time(const TimelineAxis& axis, double t, const TimelineRect& area) {
    double f = (t - axis.scroll) / axis.visible;
    if (std::isnan(f))
        f = 0;
    // While zoomed in, items off screen keep an x outside the area, yet the limit of one width
    // each way keeps the conversion to int in range.
    f = axis.zoom > 1 ? clamp_high_first(f, -1, 2) : clamp_high_first(f, 0, 1);
    // For an area of 108..1108, scroll 10 and visible 20, time 15 gives f 0.25 and p 250, so x is
    // 358, or 858 from right to left.
    const int p = static_cast<int>(static_cast<double>(area.right - area.left) * f);
    return axis.rtl ? area.right - p : area.left + p;
}

double timeline_time_at_x(const TimelineAxis& axis, int x, const TimelineRect& area) {
    // At least 1, since a window narrower than the header and margin gives an area with no width
    // or a negative one.
    const int w = std::max(area.right - area.left, 1);
    const int offset = axis.rtl ? area.right - x : x - area.left;
    const double f = clamp_high_first(static_cast<double>(offset) / w, 0, 1);
    const double t = axis.scroll + f * axis.visible;
    return clamp_high_first(std::isnan(t) ? 0 : t, 0, axis.total);
}

double timeline_zoom_fraction(int x, int left, int right, bool rtl) {
    const double width = std::max(right - left, 1);
    return (rtl ? right - x : x - left) / width;
}

int track_row_at_y(const TimelineRowState& rows, int y, int tracks_top, int row0_height,
                   int row_height, int row5_height, int gap) {
    int y0 = tracks_top - rows.vertical_scroll;
    for (int i = 0; i < kTimelineRowCount; ++i) {
        // Row 0 never grows, as in track_row_top, so both agree on every row.
        const int h = row_height_of(i, row0_height, row_height, row5_height) +
                      (i == kClipRow ? 0 : extra_of(rows, i));
        // The lower edge is exclusive, so a y in a gap matches no row and falls through to -1. At
        // 96 dpi, unscrolled, row 0 takes 30..71, 72 and 73 are gap and row 1 starts at 74.
        if (y >= y0 && y < y0 + h)
            return i;
        y0 += h + gap;
    }
    return -1;
}

int track_row_top(const TimelineRowState& rows, int row, int tracks_top, int row0_height,
                  int row_height, int row5_height, int gap) {
    int y = tracks_top - rows.vertical_scroll;
    if (row <= 0)
        return y;
    // Row 0's extra height is never added: the clip row does not grow.
    y += row0_height + gap;
    // A row of 10 or more gives the y just past the last row and its gap.
    for (int j = 1; j < std::min(row, kTimelineRowCount); ++j)
        y += extra_of(rows, j) + row_height_of(j, row0_height, row_height, row5_height) + gap;
    return y;
}

int timeline_max_vertical_scroll(const TimelineRowState& rows, int tracks_top, int visible_bottom,
                                 int row0_height, int row_height, int row5_height, int gap) {
    // Measured without the current scroll: at 96 dpi the rows end at 30 + 42 + 128 + 28 + 18 = 246
    // before extras, so a visible bottom of 200 allows a scroll of 46.
    int bottom = tracks_top + row0_height + 8 * row_height + row5_height + 9 * gap;
    for (int j = 1; j < kTimelineRowCount; ++j)
        bottom += extra_of(rows, j);
    return std::max(0, bottom - visible_bottom);
}

TimelineRect lane_rect(const TimelineRect& row_rect, int lane, int lanes) {
    if (lanes < 2 || lane < 0)
        return row_rect;
    const int h = row_rect.bottom - row_rect.top;
    TimelineRect r = row_rect;
    // Multiplying before dividing makes each lane's bottom equal the next lane's top: 16 pixels in
    // 3 lanes split at 5 and 10, with no pixel lost.
    r.top = row_rect.top + h * lane / lanes;
    r.bottom = row_rect.top + (lane + 1) * h / lanes;
    return r;
}

std::vector<ClipSpan> clip_start_times(const MontageProject& project) {
    const std::vector<double> starts = clip_timeline_starts(project);
    std::vector<ClipSpan> spans;
    spans.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        spans.push_back({starts[i], starts[i] + clip_length_at(project, i)});
    return spans;
}

std::size_t clip_index_at(const MontageProject& project, double t) {
    const std::vector<ClipSpan> spans = clip_start_times(project);
    // The microsecond taken off the end lets a time that rounding left just short of a cut count
    // as the next clip. The last clip takes whatever no earlier one claimed.
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (t < spans[i].end - 0.000001 || i + 1 == spans.size())
            return i;
    return 0;
}

double clip_source_time(const MontageProject& project, std::size_t index, double t) {
    if (index >= project.clips.size())
        return 0;
    const Clip& clip = project.clips[index];
    const double speed = clip.speed > 0 ? clip.speed : 1;
    // Reversed points (out not above in) play to the end of the source, as everywhere else.
    const double out = effective_out(clip.in, clip.out, clip.source_duration);
    // A clip placed at 10 with in 2 and speed 2 shows source time 3 * 2 + 2 = 8 at t 13. Times
    // before the clip's start read as its in point.
    double s = std::max(t - clip_timeline_start(project, index), 0.0) * speed + clip.in;
    if (std::isnan(s))
        s = clip.in;
    // The inner max keeps the bounds from crossing when the clip is shorter than a millisecond.
    return clamp_high_first(s, clip.in, std::max(clip.in, out - 0.001));
}

bool selection_contains(const std::set<int>& multi, int primary, int i) {
    if (i < 0)
        return false;
    if (i == primary)
        return true;
    // A primary item outside the set switches the set off: with {1, 2} and primary 5, only 5 is
    // selected.
    return multi.count(primary) > 0 && multi.count(i) > 0;
}

std::vector<std::size_t> item_hit_order(std::size_t count, int selected) {
    std::vector<std::size_t> order;
    order.reserve(count);
    const bool valid = selected >= 0 && static_cast<std::size_t>(selected) < count;
    for (std::size_t i = 0; i < count; ++i)
        if (!valid || i != static_cast<std::size_t>(selected))
            order.push_back(i);
    if (valid)
        order.push_back(static_cast<std::size_t>(selected));
    return order;
}

bool preview_request_due(double preview_time, double playhead) {
    // The distance counts in both directions, so stepping back from 2.00 to 1.98 also asks for a
    // frame.
    return preview_time < 0 || std::fabs(playhead - preview_time) > 1.0 / 60.0;
}

} // namespace vemo::gui
