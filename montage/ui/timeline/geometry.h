// timeline/: the timeline view: its geometry, view state, edits, drags, reordering, menu,
// painting and pointer input.
//
// The montage timeline's geometry as pure functions: the fixed row layout scaled to pixels, the
// track area and bottom-strip rectangles, the time/x mapping of the track area in either reading
// direction, the view clamps, the row and lane arithmetic, main-track clip timing and the
// selection tests. Everything here only reads its arguments; safe from any thread.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/controls/editor_selection.h"
#include "shell/text_id.h"

#include <QRect>

#include <array>
#include <cstddef>
#include <set>
#include <vector>

namespace vemo::gui {

// A rectangle with exclusive right and bottom edges, as the timeline's arithmetic counts them:
// a track area from 108 to client width - 10 is (width - 118) pixels wide.
struct TimelineRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect to_qrect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const TimelineRect&) const = default;
};

// Extra heights of the ten track rows and the vertical scroll of the rows, in pixels. One value
// is shared by every montage window of the program (the entry point owns it); only the
// user-interface thread touches it.
struct TimelineRowState {
    std::array<int, 10> extra{}; // only rows 2, 7, 8 and 9 are ever written
    int vertical_scroll = 0;     // 0 or more
};

inline constexpr int kTimelineRowCount = 10;

// v within [lo, hi], the upper bound tested first, so bounds that cross give the upper one (the
// timeline's clamps rely on it where std::clamp would be undefined).
double clamp_high_first(double v, double lo, double hi);

// The ten rows, top to bottom.
enum TrackRow : int {
    kClipRow = 0,
    kTransitionRow = 1,
    kTitleRow = 2,
    kFilterRow = 3,
    kMusicRow = 4,
    kWaveformRow = 5,
    kAudioEffectRow = 6,
    kOverlayRow = 7,
    kSubtitleRow = 8,
    kGraphicRow = 9,
};

struct TrackRowInfo {
    TextId header_text_id{};
    int base_height_dip = 16;
    bool has_lanes = false;
};

// The header text, base height and lane use of a row; row 0's entry for an index outside 0..9.
const TrackRowInfo& track_row_info(int row);

// MulDiv(n, dpi, 96): n device-independent pixels at the window's dpi, rounded to nearest.
int dip_at(int n, int dpi);

// The timeline's DIP constants, each scaled on its own, so sums of them are sums of pixels.
struct TimelineMetrics {
    int header_width = 108;
    int right_margin = 10;
    int ruler_top = 5;
    int ruler_height = 22;
    int tracks_top = 30; // host.dip(22) + host.dip(3) + host.dip(5)
    int bottom_strip = 22;
    int row_gap = 2;
    int row0_height = 42;
    int row_height = 16;
    int row5_height = 28;
    int lane_height = 14;
    int button_left = 8, button_step = 27, button_width = 24, reset_button_width = 40;
    int button_top = 20, button_bottom = 2;     // above the client bottom
    int overview_inset = 150;                   // on both sides of the overview bar
    int overview_top = 17, overview_bottom = 5; // above the client bottom
};
TimelineMetrics timeline_metrics(int dpi);

// {108, tracks top, client width - 10, client height - 22} in pixels.
TimelineRect timeline_track_area(const TimelineMetrics& m, int client_width, int client_height);
// Zoom out (0), zoom in (1), zoom reset (2); never mirrored.
TimelineRect timeline_button_rect(const TimelineMetrics& m, int index, int client_height);
TimelineRect timeline_overview_rect(const TimelineMetrics& m, int client_width, int client_height);

// The length the timeline shows: the largest of 0.01, the project duration and the extent.
double timeline_total_seconds(const MontageProject& project, double extent);

struct TimelineZoom {
    double zoom = 1;
    double scroll = 0;
};
// Zoom within 1..max(total, 1) (not a number: 1), then scroll within 0..total - total / zoom
// (not a number: 0).
TimelineZoom clamp_timeline_zoom(double zoom, double scroll, double total);

// What the time/x mapping of the track area reads.
struct TimelineAxis {
    double zoom = 1;
    double scroll = 0;
    double visible = 0; // total / max(zoom, 1)
    double total = 0.01;
    bool rtl = false; // the time axis runs from right to left
};

// x of time t: beyond the area by at most one track width while zoomed in, inside it otherwise.
int timeline_x_of_time(const TimelineAxis& axis, double t, const TimelineRect& area);
// The time under x; a point beside the area reads as its nearer edge; within 0..total.
double timeline_time_at_x(const TimelineAxis& axis, int x, const TimelineRect& area);

// Where x lies across left..right as a fraction for zooming at the pointer (from the right edge
// when rtl). The caller has checked left <= x <= right.
double timeline_zoom_fraction(int x, int left, int right, bool rtl);

// Row arithmetic; heights and gaps in pixels, the extras and vertical scroll from `rows`.
int track_row_at_y(const TimelineRowState& rows, int y, int tracks_top, int row0_height,
                   int row_height, int row5_height, int gap); // -1 in a gap or outside
int track_row_top(const TimelineRowState& rows, int row, int tracks_top, int row0_height,
                  int row_height, int row5_height, int gap);
int timeline_max_vertical_scroll(const TimelineRowState& rows, int tracks_top, int visible_bottom,
                                 int row0_height, int row_height, int row5_height, int gap);
// The part of a row that lane `lane` of `lanes` takes; the row itself for fewer than two lanes.
TimelineRect lane_rect(const TimelineRect& row_rect, int lane, int lanes);

// One main-track clip's place on the timeline.
struct ClipSpan {
    double start = 0;
    double end = 0;
};
// Every clip's span, in one pass over the clips.
std::vector<ClipSpan> clip_start_times(const MontageProject& project);
// The clip a time belongs to: a time at a clip's end belongs to the next clip, one inside a
// transition overlap to the earlier, one before the first clip to clip 0, one in a gap to the
// clip after it, one past the end to the last clip; 0 without clips.
std::size_t clip_index_at(const MontageProject& project, double t);
// The source time of clip `index` shown at timeline time t, within in..out - 1 ms (the out point
// as the model reads it: to the end of the source when it is not above the in point); 0 for an
// index outside the list.
double clip_source_time(const MontageProject& project, std::size_t index, double t);

// Whether i is selected: it is the primary item, or both it and the primary item belong to the
// multi-selection; false for i < 0.
bool selection_contains(const std::set<int>& multi, int primary, int i);

// 0..count - 1 ascending without `selected`, then `selected` last when it indexes the list: the
// painting order of the lane rows (presses walk it backwards).
std::vector<std::size_t> item_hit_order(std::size_t count, int selected);

// Whether the preview must be asked for a new frame at the playhead: none asked yet (-1) or the
// last request more than 1/60 s away.
bool preview_request_due(double preview_time, double playhead);

} // namespace vemo::gui
