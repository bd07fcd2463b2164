// The canvas's geometry and drag arithmetic; see canvas/geometry.h.
#include "montage/ui/canvas/geometry.h"

#include "montage/model/motion_path.h"
#include "montage/model/timeline.h"
#include "montage/model/title_animation.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/workers/state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo::gui {
namespace {

// std::lround takes halves away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
int round_int(double v) {
    return static_cast<int>(std::lround(v));
}

// The largest w x h rectangle centred in `outer`.
QRect centred_fit(const QRect& outer, int w, int h) {
    // The smaller ratio is the largest scale at which both sides still fit: 1920 x 1080 in an 800
    // x 600 outer takes 800 / 1920 and becomes 800 x 450, 75 pixels down. Both callers make sure
    // that w and h are above zero.
    const double s =
        std::min(static_cast<double>(outer.height()) / h, static_cast<double>(outer.width()) / w);
    const int width = round_int(s * w);
    const int height = round_int(h * s);
    return QRect(outer.x() + (outer.width() - width) / 2, outer.y() + (outer.height() - height) / 2,
                 width, height);
}

} // namespace

QRect canvas_fit_rect(QSize client, QSize preview) {
    const QRect whole(0, 0, std::max(0, client.width()), std::max(0, client.height()));
    if (preview.width() <= 0 || preview.height() <= 0)
        return whole;
    return centred_fit(whole, preview.width(), preview.height());
}

QRect canvas_frame_rect(QSize client, QSize preview, int project_width, int project_height) {
    const QRect fit = canvas_fit_rect(client, preview);
    if (fit.width() <= 0 || fit.height() <= 0 || project_width <= 0 || project_height <= 0)
        return fit;
    return centred_fit(fit, project_width, project_height);
}

QPoint rotate_point(QPoint p, double cx, double cy, double degrees) {
    // As y grows downward, this matrix turns clockwise on screen: at 90 degrees a point 10 to the
    // right of the centre goes 10 below it. Rounding to whole pixels means that turning there and
    // back may end a pixel off.
    const double a = degrees * std::numbers::pi / 180.0;
    const double dx = p.x() - cx, dy = p.y() - cy;
    return {round_int(dx * std::cos(a) - dy * std::sin(a) + cx),
            round_int(dx * std::sin(a) + dy * std::cos(a) + cy)};
}

double angle_from_center(QPoint p, const QRect& r) {
    const double cx = (r.x() + rect_right(r)) * 0.5;
    const double cy = (r.y() + rect_bottom(r)) * 0.5;
    // Taking x first and negating y puts zero at the top and makes the angle grow the way
    // rotate_point turns. The result jumps by 360 where the pointer crosses the line straight
    // below the centre.
    return std::atan2(p.x() - cx, -(p.y() - cy)) * 180.0 / std::numbers::pi;
}

QPoint rotation_handle_point(const QRect& r, double degrees) {
    const QPoint knob(static_cast<int>((r.x() + rect_right(r)) * 0.5),
                      r.y() + std::max(18, r.height() / 14));
    return rotate_point(knob, (r.x() + rect_right(r)) * 0.5, (r.y() + rect_bottom(r)) * 0.5,
                        degrees);
}

double snap_angle(double degrees, bool shift) {
    double a = degrees;
    if (shift)
        a = std::round(a / 15.0) * 15.0; // std::round takes halves away from zero
    return std::clamp(a, -36000.0, 36000.0);
}

void cascade_graphic_position(Graphic& graphic, int n) {
    // The shift repeats after eight: n = 3 gives 0.105, n = 8 gives 0 again, and a negative n
    // counts as 0. The inner max below keeps a graphic wider than the frame at 0.
    const double f = (std::max(n, 0) % 8) * 0.035;
    graphic.x = std::clamp(graphic.x + f, 0.0, std::max(1.0 - graphic.width, 0.0));
    graphic.y = std::clamp(graphic.y + f, 0.0, std::max(1.0 - graphic.height, 0.0));
}

GraphicBox graphic_moved_box(const GraphicBox& start, double dx, double dy) {
    GraphicBox box = start;
    // Works from the box at the press plus the whole travel, so a box held at an edge loses
    // nothing when the pointer comes back. With x 0.7, width 0.2 and dx 0.3 it stops at 0.8.
    box.x = std::clamp(dx + start.x, 0.0, std::max(0.0, 1.0 - start.width));
    box.y = std::clamp(dy + start.y, 0.0, std::max(0.0, 1.0 - start.height));
    return box;
}

GraphicBox graphic_corner_box(const GraphicBox& start, int handle, double px, double py) {
    px = std::clamp(px, 0.0, 1.0);
    py = std::clamp(py, 0.0, 1.0);
    // Edges are moved rather than place and size, so the corner opposite the handle stays put. The
    // moved edge stops 0.02 short of the other one and the box cannot flip: with r at 0.5 and px
    // at 0.6, handle 0 leaves l at 0.48.
    double l = start.x, t = start.y, r = start.x + start.width, b = start.y + start.height;
    const double lo = 0.02;
    switch (handle) {
    case 0:
        l = std::min(px, r - lo);
        t = std::min(py, b - lo);
        break;
    case 1:
        t = std::min(py, b - lo);
        r = std::max(px, l + lo);
        break;
    case 2:
        b = std::max(py, t + lo);
        l = std::min(px, r - lo);
        break;
    case 3:
        b = std::max(py, t + lo);
        r = std::max(px, l + lo);
        break;
    default:
        break;
    }
    // Left and top are bounded first because right and bottom take their lower limits from them;
    // 0.98 leaves room for the smallest box inside the frame.
    l = std::clamp(l, 0.0, 0.98);
    t = std::clamp(t, 0.0, 0.98);
    r = std::clamp(r, l + lo, 1.0);
    b = std::clamp(b, t + lo, 1.0);
    return {l, t, r - l, b - t};
}

GraphicBox clamped_graphic_box(const GraphicBox& current, double x, double y, double width,
                               double height) {
    GraphicBox box;
    // The size is settled before the place, whose upper limit depends on it: x = 0.9 asked for
    // with width 0.3 is stored as 0.7. A size of at most 1 keeps that limit from going below zero.
    box.width = std::clamp(std::isnan(width) ? current.width : width, 0.02, 1.0);
    box.height = std::clamp(std::isnan(height) ? current.height : height, 0.02, 1.0);
    box.x = std::clamp(std::isnan(x) ? current.x : x, 0.0, 1.0 - box.width);
    box.y = std::clamp(std::isnan(y) ? current.y : y, 0.0, 1.0 - box.height);
    return box;
}

int title_resize_size(const QRect& start_rect, QPoint origin, QPoint mouse, int start_size) {
    const double cx = (start_rect.x() + rect_right(start_rect)) * 0.5;
    const double cy = (start_rect.y() + rect_bottom(start_rect)) * 0.5;
    const double now = std::hypot(mouse.x() - cx, mouse.y() - cy);
    // A press close to the centre counts as 8 pixels away, which avoids a division by zero and
    // wild growth. Pressed 50 pixels out and dragged to 75, size 40 becomes 60.
    const double then = std::max(std::hypot(origin.x() - cx, origin.y() - cy), 8.0);
    const double ratio = std::clamp(now / then, 0.05, 8.0);
    return std::clamp(round_int(start_size * ratio), 8, 400);
}

namespace {

// The project frame's size inside the preview picture, each side at least 1.
QSize frame_box(QSize preview, double project_aspect) {
    const QRect b = fit_aspect(preview.width(), preview.height(), project_aspect);
    return {std::max(1, b.width()), std::max(1, b.height())};
}

} // namespace

OverlayPlace overlay_resized(QSize preview, double project_aspect, double dx,
                             const QRect& start_rect, const OverlayPlace& start) {
    const QSize b = frame_box(preview, project_aspect);
    const double bw = b.width(), bh = b.height();
    OverlayPlace out;
    out.width = std::clamp(dx / bw + start.width, 0.05, 1.0);
    const double sw = std::max(1, start_rect.width()), sh = std::max(1, start_rect.height());
    double pw = out.width * bw;
    double ph = pw * sh / sw;
    // Only the pixel size used for the place is cut to the frame's height; out.width keeps the
    // dragged value.
    if (ph > bh) {
        pw *= bh / ph;
        ph = bh;
    }
    // x and y are fractions of the free room, so a new size needs new fractions to hold the
    // corner. In a frame 1000 wide, a 200 wide overlay at 0.5 starts at 400; at 500 wide it needs
    // 400 / 500 = 0.8. The floor of 1 covers an overlay that fills the frame.
    out.x = std::clamp(std::max(bw - sw, 0.0) * start.x / std::max(bw - pw, 1.0), 0.0, 1.0);
    out.y = std::clamp(std::max(bh - sh, 0.0) * start.y / std::max(bh - ph, 1.0), 0.0, 1.0);
    return out;
}

OverlayPlace overlay_moved(QSize preview, double project_aspect, const QRect& current_rect,
                           double dx, double dy, const OverlayPlace& current) {
    const QSize b = frame_box(preview, project_aspect);
    const double fx = std::max(1, b.width() - current_rect.width());
    const double fy = std::max(1, b.height() - current_rect.height());
    OverlayPlace out = current;
    out.x = std::clamp(dx / fx + current.x, 0.0, 1.0);
    out.y = std::clamp(dy / fy + current.y, 0.0, 1.0);
    return out;
}

FramingPan framing_panned(QSize client, double source_aspect, double frame_aspect, bool fill,
                          double zoom, FramingPan pan, int dx, int dy) {
    const double cw = std::max(1, client.width()), ch = std::max(1, client.height());
    const double sa = std::max(0.01, source_aspect), pa = std::max(0.01, frame_aspect);
    double fw = cw, fh = cw / pa;
    if (cw / ch > pa) {
        fh = ch;
        fw = pa * ch;
    }
    // s is the height at which the source is exactly as wide as the frame. Filling takes the
    // larger height so the frame is covered, fitting the smaller so the whole picture shows.
    const double s = fw / sa;
    const double h = fill ? std::max(fh, s) : std::min(fh, s);
    // ex and ey are the pixels from the centred picture to its edge, the travel that a pan of 1
    // stands for. A 4:3 source filling a 1600 x 900 frame at zoom 1 is 1200 high, so ey is 150 and
    // 30 pixels down add 0.2.
    const double ex = std::max((sa * h * zoom - fw) * 0.5, 0.0);
    const double ey = std::max((h * zoom - fh) * 0.5, 0.0);
    FramingPan out = pan;
    if (ex > 0)
        out.pan_x = std::clamp(dx / ex + pan.pan_x, -1.0, 1.0);
    if (ey > 0)
        out.pan_y = std::clamp(dy / ey + pan.pan_y, -1.0, 1.0);
    return out;
}

QRect inline_edit_rect(const QRect& graphic, const QRect& client, int dpi) {
    const int d4 = dip_at(4, dpi);
    const int left = std::clamp(graphic.x() + d4, client.x(), rect_right(client));
    const int top = std::clamp(graphic.y() + d4, client.y(), rect_bottom(client));
    // The client's edge is applied after the minimum width, so it wins where the two conflict; the
    // height below is settled in the same order.
    int right = std::max(rect_right(graphic) - d4, left + dip_at(20, dpi));
    right = std::min(right, rect_right(client));
    int bottom = std::min(top + dip_at(28, dpi), rect_bottom(graphic) - d4);
    bottom = std::max(bottom, top + dip_at(18, dpi));
    bottom = std::min(bottom, rect_bottom(client));
    return rect_ltrb(left, top, right, bottom);
}

bool trim_bar_range(const Clip& clip, double& in, double& out, double& duration) {
    duration = clip.source_duration;
    // Written as a negated comparison so that a NaN duration is refused too. duration is set even
    // then, while in and out stay untouched.
    if (!(duration > 0.05))
        return false;
    in = std::clamp(clip.in, 0.0, duration);
    // A clip that plays to the end keeps out <= in; its kept range still runs to the end.
    out = std::clamp(effective_out(in, clip.out, duration), in, duration);
    return true;
}

int trim_bar_x(double t, double duration, const QRect& bar, bool rtl) {
    // Times outside the source land on an end of the bar. 2.5 s of 10 on a bar 200 wide at x = 20
    // gives 70, or 170 from right to left.
    const double f = duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 0.0;
    const int offset = round_int(bar.width() * f);
    return rtl ? rect_right(bar) - offset : bar.x() + offset;
}

QPoint title_text_centre(const QRect& frame, int project_width, int project_height,
                         const Title& title, const TitleKeyframe& state, double local_time, int tw,
                         int th, int em) {
    const int fw = frame.width(), fh = frame.height();
    const int ox = round_int((state.pos_x - 0.5) * fw);
    const int oy = round_int((state.pos_y - 0.5) * fh);
    const QPoint centre(frame.x() + fw / 2 + ox, frame.y() + fh / 2 + oy);
    // Lettering that is both traced and centred does not travel: its box stays at the centre,
    // whatever the title's kind.
    const bool traced_lettering = state.path_trace && state.path_centered;
    if (state.path.size() >= 2 && !traced_lettering) {
        const double duration = std::max(title.end - title.start, 0.001);
        const double u = title_path_progress_at(title, std::clamp(local_time, 0.0, duration));
        // A centred path is scaled by em on both axes, so its aspect is 1; another path is scaled
        // by the frame's unequal sides.
        const double aspect =
            state.path_centered ? 1.0
                                : static_cast<double>(project_width) / std::max(1, project_height);
        const Point p = motion_path_point_at(state.path, state.path_stroke, u, aspect);
        if (state.path_centered)
            return {centre.x() + round_int(p.x * em), centre.y() + round_int(p.y * em)};
        return {frame.x() + ox + round_int(p.x * fw), frame.y() + oy + round_int(p.y * fh)};
    }
    if (!state.path.empty() && traced_lettering)
        return centre;
    // A lower third or a subtitle moved by its position rests inside the frame, as the export
    // draws it.
    const auto inside = [](int centre, int extent, int start, int length, double pos) {
        // A position left at 0.5 returns the laid-out centre even if the text overruns the frame.
        if (std::fabs(pos - 0.5) <= 1e-9)
            return centre;
        // The start edge is applied last, so it wins when the text is longer than the frame. A
        // text 300 wide centred at 900 in 0..1000 is pulled back to 850.
        return std::max(start, std::min(centre - extent / 2, start + length - extent)) + extent / 2;
    };
    switch (title.kind) {
    case TitleKind::lower_third:
        return {
            inside(frame.x() + round_int(fw * 0.05) + tw / 2 + ox, tw, frame.x(), fw, state.pos_x),
            inside(frame.y() + fh + oy - th / 2 - round_int(fh * 0.12), th, frame.y(), fh,
                   state.pos_y)};
    case TitleKind::credits: {
        const double duration = std::max(title.end - title.start, 0.1);
        const double t = std::clamp(local_time, 0.0, duration);
        // The text begins just under the frame and ends just above it: with fh 500 and th 100 its
        // centre runs from 550 to -50 below the frame's top.
        return {centre.x(), frame.y() + oy + round_int(fh - (fh + th) * t / duration + th * 0.5)};
    }
    case TitleKind::subtitle:
        return {inside(centre.x(), tw, frame.x(), fw, state.pos_x),
                inside(frame.y() + fh + oy - th / 2 - round_int(fh * 0.08), th, frame.y(), fh,
                       state.pos_y)};
    default:
        return centre;
    }
}

} // namespace vemo::gui
