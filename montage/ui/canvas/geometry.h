// The preview canvas's geometry and drag arithmetic: where the project frame sits on the
// canvas, turning points and angles (positive clockwise on screen), snapping, and the new boxes
// of graphics, titles, overlays and the clip framing while they are dragged. Rectangles are
// QRects read with an exclusive right and bottom edge (x + width, y + height).
// Pure functions; safe from any thread.
#pragma once

#include "montage/model/montage_project.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vemo::gui {

// Exclusive right and bottom edges, and a rectangle from its four edges.
inline int rect_right(const QRect& r) {
    return r.x() + r.width();
}
inline int rect_bottom(const QRect& r) {
    return r.y() + r.height();
}
inline QRect rect_ltrb(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// The whole client, or the largest rectangle of the preview's proportions centred in it.
QRect canvas_fit_rect(QSize client, QSize preview);
// The largest rectangle of the project's proportions centred in the fit rectangle; the fit
// rectangle itself when it is empty or the project has no size.
QRect canvas_frame_rect(QSize client, QSize preview, int project_width, int project_height);

QPoint rotate_point(QPoint p, double cx, double cy, double degrees);
// Degrees of the point about the rectangle's centre: 0 straight above, 90 to the right.
double angle_from_center(QPoint p, const QRect& r);
// The clip framing knob: 18 pixels (or a fourteenth of the height) below the top centre, turned.
QPoint rotation_handle_point(const QRect& r, double degrees);
// Rounded to 15-degree steps when shift is held (halves away from zero), then kept in
// -36000..36000.
double snap_angle(double degrees, bool shift);

// Moves a new graphic down and right by its place among the first eight, inside the frame.
void cascade_graphic_position(Graphic& graphic, int n);

// A graphic's box in frame fractions.
struct GraphicBox {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GraphicBox&) const = default;
};
// The box a body drag gives: moved by the fractions, kept inside the frame.
GraphicBox graphic_moved_box(const GraphicBox& start, double dx, double dy);
// The box a corner drag (handle 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) gives
// with the pointer at (px, py) in frame fractions, never under 0.02 either way.
GraphicBox graphic_corner_box(const GraphicBox& start, int handle, double px, double py);
// The box set_graphic_rect stores: sizes in 0.02..1, the place inside the frame; a NaN keeps
// the current value.
GraphicBox clamped_graphic_box(const GraphicBox& current, double x, double y, double width,
                               double height);

// A title's size while a corner is dragged: the start size grown by how much farther the
// pointer lies from the box's centre than at the press, in 8..400.
int title_resize_size(const QRect& start_rect, QPoint origin, QPoint mouse, int start_size);

// An overlay's width and place (fractions) as its drags write them.
struct OverlayPlace {
    double width = 0.35, x = 0.65, y = 0.65;
};
// The bottom-right corner dragged by dx preview pixels: proportions and top-left corner kept.
OverlayPlace overlay_resized(QSize preview, double project_aspect, double dx,
                             const QRect& start_rect, const OverlayPlace& start);
// The overlay moved by (dx, dy) preview pixels from its current place and rectangle.
OverlayPlace overlay_moved(QSize preview, double project_aspect, const QRect& current_rect,
                           double dx, double dy, const OverlayPlace& current);

// The clip's pan after the pointer moved (dx, dy) client pixels over a client of that size;
// an axis without overflow keeps its pan.
struct FramingPan {
    double pan_x = 0, pan_y = 0;
};
FramingPan framing_panned(QSize client, double source_aspect, double frame_aspect, bool fill,
                          double zoom, FramingPan pan, int dx, int dy);

// The in-place editor's rectangle over a graphic's rectangle, inside the client, at least
// 20 x 18 DIP.
QRect inline_edit_rect(const QRect& graphic, const QRect& client, int dpi);

// The kept source range the trim bar shows; false when the clip's source is 0.05 s or shorter.
bool trim_bar_range(const Clip& clip, double& in, double& out, double& duration);
// x of source time t on the bar, from its left (from its right in right-to-left layout).
int trim_bar_x(double t, double duration, const QRect& bar, bool rtl);

// Where a title's text box is centred on the frame rectangle for a measured text of tw x th
// pixels at em pixels, local_time seconds into the title.
QPoint title_text_centre(const QRect& frame, int project_width, int project_height,
                         const Title& title, const TitleKeyframe& state, double local_time, int tw,
                         int th, int em);

} // namespace vemo::gui
