// What one paint of the timeline shares between its steps: the room, the painter, the fixed
// view of this paint (track area, axis, spans) and the drawing steps of the rows. Lives for one
// paint on the user-interface thread.
#pragma once

#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/room.h"
#include "preview/waveform.h"

#include <QColor>
#include <QFont>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

#include <vector>

namespace vemo::gui {

struct TlPaint {
    TlPaint(TimelineRoom& window, QPainter& painter)
        : w(window), p(painter), project(window.editor.project) {}

    TimelineRoom& w;
    QPainter& p;
    const MontageProject& project;
    int width = 0, height = 0;
    TimelineMetrics m;
    TimelineRect area; // the track area: 108 .. width - 10, tracks top .. track bottom
    TimelineAxis axis;
    double total_for_blocks = 0.01, scroll = 0, view_end = 0;
    double fps = 30;
    bool rtl = false;
    int rows_bottom = 0;
    std::vector<ClipSpan> spans;
    std::vector<ThumbnailRequest> thumbnail_requests;
    // What this paint must draw (the whole client by default): a playback frame repaints a few
    // strips 30 times a second, and what lies wholly outside them is not drawn at all.
    QRegion dirty;
    // Reused by every waveform and polyline of one paint, so no column allocates.
    std::vector<QLine> lines, played_lines;
    std::vector<QPoint> points;

    int dip(int n) const { return w.host.dip(n); }
    bool shows(const QRect& r) const { return dirty.intersects(r); }
    int x(double t) const { return timeline_x_of_time(axis, t, area); }
    double time_at(int x) const { return timeline_time_at_x(axis, x, area); }
    // The rectangle of row r across the track area (extra height included).
    TimelineRect row_rect(int r) const;
    // The row's rectangle with its header and background painted.
    TimelineRect draw_track_header(int r);
    void draw_track_block(const TimelineRect& row, double start, double end, const QString& caption,
                          const QColor& fill, bool selected);
    void draw_edge_handles(const TimelineRect& row, double start, double end, bool selected);
    void draw_keyframe_diamond(const TimelineRect& row, double t, int kind, int item);
    void draw_diamond(int x, int y, int half, const QColor& fill, const QColor& outline);
    void draw_timeline_label(const TimelineRect& row, double start, double length,
                             const QString& text, const QColor& fill);
    // One line of text in `rect`: `align` is the horizontal alignment (always absolute), elided
    // at the end when `elide`.
    void text(const QRect& rect, const QString& s, const QColor& colour, const QFont& font,
              Qt::Alignment align, bool elide = true);
    bool key_highlighted(int kind, int item, double t) const;
};

void paint_clip_row(TlPaint& c);
void paint_transition_row(TlPaint& c);
void paint_title_rows(TlPaint& c);
void paint_summary_rows(TlPaint& c);
void paint_waveform_row(TlPaint& c);
void paint_lane_rows(TlPaint& c);
// The parts that read the workers' caches and the playback meter.
// Draws clip i's thumbnails into `rect`; false when it has none to show (the caller fills).
const Waveform* find_waveform(const TlPaint& c, const std::filesystem::path& source);
bool paint_clip_thumbnails(TlPaint& c, std::size_t i, const QRect& rect);
void paint_live_level(TlPaint& c);
void flush_thumbnail_requests(TlPaint& c);
// The transition being dragged: its source boundary and the boundary under the pointer; false
// while no transition is dragged.
bool dragged_transition(const TlPaint& c, int& from, int& to);

inline QColor rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

} // namespace vemo::gui
