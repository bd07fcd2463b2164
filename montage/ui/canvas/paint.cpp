// The canvas picture: the frame at the playhead with the clips' live effects, the graphics, the
// selected overlay's frame, the clip framing knob, titles with their paths and selection
// frames, the level meter, the drawing hint and the trim bar. Painting changes nothing but the
// image cache and never throws.
#include "montage/graphics/graphic_drawing.h"
#include "montage/graphics/live_effects.h"
#include "montage/graphics/text_layout.h"
#include "montage/graphics/text_path.h"
#include "montage/model/graphic_animation.h"
#include "montage/model/keyframes.h"
#include "montage/model/motion_path.h"
#include "montage/model/timeline.h"
#include "montage/model/title_animation.h"
#include "montage/ui/canvas/geometry.h"
#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/timeline/geometry.h"
#include "shell/draw.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Turns the editor's state at the playhead into one canvas image. paint_canvas builds a
// CanvasPainter for a single pass, and its paint method takes one of three routes: a blank canvas,
// a picture with its layers, or a message. The geometry methods of CanvasRoom first turn fractions
// of the project frame into canvas pixels, and the painters then draw with those rectangles. Later
// calls cover earlier ones, so the order of calls is the stacking order. The layers share one
// QPainter, so most of them save and restore its state around their own changes.
constexpr QRgb kAccent = qRgb(47, 129, 247);
constexpr QRgb kDarkLine = qRgb(16, 18, 22);

// Lets callers index straight after the check: a negative selection index or one past the end
// gives false.
template <typename List> bool valid_at(const List& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

// Rounds to the nearest pixel with halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The
// value must be finite and fit in an int.
int round_int(double v) {
    return static_cast<int>(std::lround(v));
}

// Half a frame in seconds, the tolerance graphics() uses at both ends of a graphic. The clamp
// keeps a rate of 0 from dividing by zero; 25 fps gives 0.02.
double half_frame(const MontageProject& p) {
    return 0.5 / std::clamp(p.fps, 1.0, 120.0);
}

bool has_effect(const std::vector<int>& effects, int id) {
    return std::find(effects.begin(), effects.end(), id) != effects.end();
}

// An empty face falls back to Segoe UI. Measuring and drawing both resolve the family here, so the
// box fits the letters that are drawn.
QString title_family(const std::string& face) {
    return montage::installed_font_family(face.empty() ? std::string_view("Segoe UI") : face);
}

// The size is set in pixels, not points, so the text follows the frame's size and not the screen's
// resolution. Qt refuses a pixel size below 1, hence the lower limit.
QFont title_font(const QString& family, int em) {
    QFont font = family.isEmpty() ? QFont() : montage::text_font(family, 0, em);
    font.setPixelSize(std::max(1, em));
    return font;
}

// Strokes of a path as index ranges; starts that do not increase or lie outside are ignored.
template <typename Starts>
std::vector<std::pair<std::size_t, std::size_t>> stroke_ranges(std::size_t count,
                                                               const Starts& starts) {
    // Ranges are half open. With 10 points and starts 0, 4, 4, 12 the result is [0, 4) and [4,
    // 10): the 0 and the second 4 do not advance, and 12 lies outside. No range is ever empty, so
    // callers may compute b - a - 1 without wrapping round.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t from = 0;
    for (const auto s : starts) {
        // A negative start, where the list's type allows one, becomes a huge number here and is
        // dropped by the check against count.
        const auto start = static_cast<std::size_t>(s);
        if (start <= from || start >= count)
            continue;
        out.emplace_back(from, start);
        from = start;
    }
    if (from < count)
        out.emplace_back(from, count);
    return out;
}

// Leaves its pen and brush on the painter, so callers wrap it in save and restore. Building the
// QColor from a QRgb ignores the alpha, so these lines are opaque.
void draw_gdi_polylines(QPainter& g, const std::vector<QPolygon>& lines, int width, QRgb colour) {
    QPen pen{QColor(colour)};
    pen.setWidth(std::max(1, width));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    for (const QPolygon& line : lines)
        g.drawPolyline(line);
}

} // namespace

// ---- geometry ----

QSize CanvasRoom::canvas_client_size() const {
    // The live widget's size wins; the stored rectangle serves while there is no widget or it has
    // no area yet.
    if (editor.canvas && editor.canvas->width() > 0 && editor.canvas->height() > 0)
        return editor.canvas->size();
    return editor.canvas_rect.size();
}

// Where the preview bitmap is drawn. overlay_frame maps the overlay's box, held in picture pixels,
// through this same rectangle so the two stay aligned.
QRect CanvasRoom::preview_fit_rect() const {
    return canvas_fit_rect(canvas_client_size(), editor.canvas_picture.size);
}

// The base for positions held as fractions: graphics, titles and paths are placed inside this
// rectangle, not inside the bitmap's.
QRect CanvasRoom::project_frame_rect() const {
    return canvas_frame_rect(canvas_client_size(), editor.canvas_picture.size, editor.project.width,
                             editor.project.height);
}

// Expects a graphic already evaluated for the moment shown, as draw_graphic_on_canvas passes it.
// An empty frame gives an empty rectangle, which that caller takes as nothing to draw.
QRect CanvasRoom::graphic_rect(const Graphic& state) const {
    const QRect f = project_frame_rect();
    if (f.isEmpty())
        return QRect(0, 0, 0, 0);
    const double fw = f.width(), fh = f.height();
    // The far edges are rounded from position plus size, not by rounding the size alone, so
    // neighbours share an edge. In a frame 1001 wide, x 0.25 and width 0.25 end at 500.5, rounded
    // to 501, which is also where a graphic with x 0.5 begins.
    return rect_ltrb(f.x() + round_int(fw * state.x), f.y() + round_int(fh * state.y),
                     f.x() + round_int((state.x + state.width) * fw),
                     f.y() + round_int((state.y + state.height) * fh));
}

// Gives the box of the text before the title's transform; title() adds the shift and scale
// afterwards, and the rotation is applied when drawing.
QRect CanvasRoom::title_text_rect(const Title& title, const TitleKeyframe& state,
                                  double local_time) const {
    const QRect f = project_frame_rect();
    if (f.isEmpty())
        return QRect(0, 0, 0, 0);
    const int fw = f.width(), fh = f.height();
    // Title sizes are in project pixels: size 60 in a project 1080 high gives an em of 30 on a
    // frame 540 high. em_of repeats this formula and must stay in step with it.
    const int em = std::max(
        1, round_int(static_cast<double>(fh) * state.size / std::max(1, editor.project.height)));
    const QString text = from_utf8(state.text);
    // One font for measuring and drawing: the family the text painter resolves.
    const QFontMetrics metrics(title_font(title_family(state.font_face), em));
    // The single-line flag makes Qt treat a line break as a space, so text with a break is
    // measured with word wrap instead, which keeps its lines apart.
    const int flags = Qt::AlignCenter | Qt::TextDontClip |
                      (text.contains(QLatin1Char('\n')) ? Qt::TextWordWrap : Qt::TextSingleLine);
    const QRect measured = metrics.boundingRect(QRect(0, 0, fw, fh), flags, text);
    const int tw = std::max(1, text.isEmpty() ? 0 : measured.width());
    const int th = std::max(1, text.isEmpty() ? 0 : measured.height());
    // The text is measured first because its placement depends on the measured size as well as on
    // the position.
    const QPoint c = title_text_centre(f, editor.project.width, editor.project.height, title, state,
                                       local_time, tw, th, em);
    // The halves are whole numbers: a width of 101 reaches 50 to each side. Empty text has size 1,
    // whose half is 0, so opposite edges coincide and title() stops at its empty check.
    return rect_ltrb(c.x() - tw / 2, c.y() - th / 2, c.x() + tw / 2, c.y() + th / 2);
}

// ---- painters ----

namespace {

// Moves the origin to the box's centre and then rotates, so everything below is written as if the
// box were upright and still turns about its own middle. Positive degrees turn clockwise on
// screen.
void draw_selection_frame(QPainter& g, const QRect& r, double degrees, int handle, int stem) {
    g.save();
    g.setRenderHint(QPainter::Antialiasing, true);
    g.translate((r.x() + rect_right(r)) * 0.5, (r.y() + rect_bottom(r)) * 0.5);
    g.rotate(degrees);
    QPen pen{QColor(kAccent)};
    pen.setWidthF(1.5);
    g.setPen(pen);
    const double hw = r.width() * 0.5, hh = r.height() * 0.5;
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(-hw, -hh, 2 * hw, 2 * hh));
    g.drawLine(QPointF(0, -hh), QPointF(0, -hh - stem));
    g.setBrush(Qt::white);
    // The white-filled corner squares come after the outline so that they cover the lines running
    // under them.
    for (const QPointF c : {QPointF(-hw, -hh), QPointF(hw, -hh), QPointF(-hw, hh), QPointF(hw, hh)})
        g.drawRect(QRectF(c.x() - handle / 2.0, c.y() - handle / 2.0, handle, handle));
    // The round handle is centred on the stem's far end and a little larger than the corners: a
    // handle of 10 gives a circle 12 across.
    const double d = 1.2 * handle;
    g.drawEllipse(QRectF(-d / 2, -hh - stem - d / 2, d, d));
    g.restore();
}

// The hint bar of hand drawing and the banner of a title being traced: they keep the font the
// painter holds.
void draw_text_bar(QPainter& g, const QRect& bar, const QString& text, QRgb colour, bool rtl,
                   bool centred) {
    g.fillRect(bar, QColor(32, 32, 32));
    g.setPen(QColor(colour));
    // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout. The side is
    // already chosen from rtl below, and a second swap would put the text on the wrong edge.
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignAbsolute;
    if (centred)
        flags |= Qt::AlignHCenter;
    else
        flags |= rtl ? Qt::AlignRight : Qt::AlignLeft;
    // Only the layout direction is undone here; the pen colour set above stays on the painter
    // after the call.
    g.save();
    g.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    g.drawText(bar, flags, text);
    g.restore();
}

} // namespace

namespace {

// Lives for one paint and holds references to the room and the painter, so it must not outlast
// either. client is the whole canvas and frame is the project's frame within it, both in canvas
// pixels. paint_canvas fills the members by position, so their order matters.
struct CanvasPainter {
    CanvasRoom& w;
    QPainter& g;
    QRect client;
    QRect frame;
    bool rtl = ui_is_rtl();

    // Fixed interface sizes go through here to follow the screen's dpi, while sizes that belong to
    // the picture are scaled from the frame's height instead.
    int dip(int n) const { return dip_at(n, w.editor.dpi); }

    void path_hint() {
        if (!w.path_drawing)
            return;
        const QRect bar = rect_ltrb(client.x() + dip(12), client.y() + dip(12),
                                    rect_right(client) - dip(12), client.y() + dip(44));
        const QString text = rtl ? QStringLiteral("لإنهاء الرسم اضغط زر الماوس الأيمن")
                                 : QStringLiteral("Press the right mouse button to finish");
        draw_text_bar(g, bar, text, qRgb(255, 69, 69), rtl, false);
    }

    // Begins at the same corner as path_hint but is 8 units taller, 12 to 52 against 12 to 44, so
    // when it is drawn after the hint it covers it completely.
    void busy_banner() {
        if (!w.editor.title_path_busy)
            return;
        const QRect bar = rect_ltrb(client.x() + dip(12), client.y() + dip(12),
                                    rect_right(client) - dip(12), client.y() + dip(52));
        draw_text_bar(g, bar, ui_text(TextId::processing_title_path), qRgb(255, 168, 69), rtl,
                      true);
    }

    // Points come in two units. Centred paths count in ems from the frame's middle; others are
    // fractions of the frame from its top left corner. Both are shifted by how far the position
    // lies from 0.5. In a frame 800 wide at x 0 with pos_x 0.6 the shift is 80: a centred x of 2
    // with em 40 lands at 400 + 80 + 80 = 560, and a plain x of 0.25 at 200 + 80 = 280.
    QPoint path_point_to_canvas(const TitleKeyframe& state, double x, double y) const {
        const int fw = frame.width(), fh = frame.height();
        const int ox = round_int(fw * (state.pos_x - 0.5));
        const int oy = round_int(fh * (state.pos_y - 0.5));
        if (state.path_centered) {
            const int e = em_of(state);
            return {frame.x() + fw / 2 + ox + round_int(e * x),
                    frame.y() + fh / 2 + oy + round_int(e * y)};
        }
        return {frame.x() + round_int(fw * x) + ox, frame.y() + round_int(fh * y) + oy};
    }

    int em_of(const TitleKeyframe& state) const {
        return std::max(1, round_int(static_cast<double>(frame.height()) * state.size /
                                     std::max(1, w.editor.project.height)));
    }

    // Builds the visible part of the path as pixel polylines, then draws them in one of two
    // styles. A path that is not centred becomes a plain line with a dark edge, ignoring effects
    // and transform; a centred one is drawn like lettering, with effects, opacity and transform.
    // With full set, progress is ignored.
    void motion_path(const TitleKeyframe& state, double progress, bool full,
                     const TitleTransform& t) {
        const bool centred = state.path_centered;
        if (centred && t.opacity <= 0.001)
            return;
        const auto strokes = stroke_ranges(state.path.size(), state.path_stroke);
        // A stroke of n points has n - 1 segments, and the jump between strokes counts for
        // nothing. Single points alone give 0, and then there is nothing to draw.
        double total = 0;
        for (const auto& [a, b] : strokes)
            total += static_cast<double>(b - a - 1);
        if (total <= 0)
            return;
        double budget = total;
        if (!full) {
            // Em units are equally long across and down, so the ratio is 1. Fractions of the frame
            // are not: in a 16:9 frame 0.1 across is about 1.78 times as long as 0.1 down, which
            // matters when progress is measured along the path.
            const double aspect = centred ? 1.0
                                          : static_cast<double>(w.editor.project.width) /
                                                std::max(1, w.editor.project.height);
            // The result is used as a number of segments, possibly fractional, and no longer as a
            // length.
            budget = motion_path_index_at(
                motion_path_arc_lengths(state.path, state.path_stroke, aspect), progress);
        }
        std::vector<QPolygon> lines;
        double consumed = 0;
        for (const auto& [a, b] : strokes) {
            const double segments = static_cast<double>(b - a - 1);
            // Spends the budget stroke by stroke. With strokes of 4 and 3 points and a budget of
            // 3.5, the first uses its 3 segments and shows all 4 points; the second has 0.5 left,
            // so it shows its first point and one halfway to the next.
            if (budget > consumed) {
                const double avail = std::clamp(budget - consumed, 0.0, segments);
                const auto whole = static_cast<std::size_t>(std::floor(avail));
                const std::size_t taken = std::min(whole + 1, b - a);
                QPolygon line;
                for (std::size_t i = a; i < a + taken; ++i)
                    line << path_point_to_canvas(state, state.path[i].x, state.path[i].y);
                const double frac = avail - std::floor(avail);
                // The bound keeps the next point inside the same stroke; without it a partial
                // segment could run across the gap into the following stroke.
                if (a + taken < b && frac > 0) {
                    const Point& p0 = state.path[a + taken - 1];
                    const Point& p1 = state.path[a + taken];
                    line << path_point_to_canvas(state, p0.x + (p1.x - p0.x) * frac,
                                                 p0.y + (p1.y - p0.y) * frac);
                }
                // A stroke the progress has only just reached may hold a single point, which makes
                // no line.
                if (line.size() >= 2)
                    lines.push_back(line);
            }
            consumed += segments;
        }
        if (lines.empty())
            return;
        const int e = em_of(state);
        const std::vector<int> effects(state.effects.begin(), state.effects.end());
        const bool outline = has_effect(effects, montage::kEffectThickOutline) ||
                             has_effect(effects, montage::kEffectOutline) ||
                             has_effect(effects, montage::kEffectOutlineShadow);
        const bool neon = has_effect(effects, montage::kEffectNeon);
        const bool glow = has_effect(effects, montage::kEffectGlow);
        const int base = std::clamp(round_int(std::max(e * 0.035, 1.0)), dip(1), dip(8));
        // The contour's margin on each side of the line. Outline is tested first here, whereas the
        // contour's colour below tests neon first, so a title with both gets the outline's margin
        // in neon's colour.
        int extra = outline ? base + dip(4) : (neon || glow) ? base + dip(6) : base;
        const QRgb colour = static_cast<QRgb>(state.color) & 0xFFFFFF;
        if (!centred) {
            // The dark line is dip(4) wider than the coloured one over it, leaving an edge of
            // dip(2) on each side that stands out against bright pictures.
            const int width = std::max(dip(2), base);
            g.save();
            g.setRenderHint(QPainter::Antialiasing, false);
            draw_gdi_polylines(g, lines, width + dip(4), kDarkLine);
            draw_gdi_polylines(g, lines, width, 0xFF000000u | colour);
            g.restore();
            return;
        }
        // The line grows with the title's em but stays between dip(1) and dip(12), so tiny titles
        // keep a visible path and huge ones do not fill in.
        const int stroke = std::clamp(round_int(std::max(e * 0.07, 1.5)), dip(1), dip(12));
        const int alpha = round_int(std::clamp(t.opacity, 0.0, 1.0) * 255);
        QRgb contour = kDarkLine;
        if (neon) {
            contour = colour;
        } else if (glow) {
            contour = qRgb(232, 244, 255);
        } else if (!outline) {
            extra = dip(1);
            // Brightness on a scale of 0 to 255, as the weights add up to 1000. Pure red gives 76
            // and gets the light contour; pure green gives 149 and gets the dark one.
            const int luma =
                (299 * qRed(colour) + 587 * qGreen(colour) + 114 * qBlue(colour)) / 1000;
            contour = luma < 140 ? qRgb(242, 245, 250) : kDarkLine;
        }
        g.save();
        g.setRenderHint(QPainter::Antialiasing, true);
        const double fw = frame.width(), fh = frame.height();
        // Qt applies the last transform first: points are scaled and rotated about the pivot and
        // only then moved by the offset, which is a fraction of the frame. The pen's width scales
        // along with the points.
        g.translate(fw * t.offset_x, fh * t.offset_y);
        // The pivot uses the same rounded shift as path_point_to_canvas, so it stays within a
        // pixel of where a centred path has its origin.
        const double px = frame.x() + fw * 0.5 + round_int(fw * (state.pos_x - 0.5));
        const double py = frame.y() + fh * 0.5 + round_int(fh * (state.pos_y - 0.5));
        g.translate(px, py);
        if (std::abs(t.rotation) > 0.001)
            g.rotate(t.rotation);
        // The floor of 0.01 keeps the matrix from collapsing when an animation starts or ends at
        // scale 0.
        if (std::abs(t.scale - 1) > 0.0005)
            g.scale(std::max(t.scale, 0.01), std::max(t.scale, 0.01));
        g.translate(-px, -py);
        const auto pass = [&](QRgb rgb, int width, int offset) {
            QPen pen{QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha)};
            pen.setWidth(std::max(1, width));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            g.setPen(pen);
            g.setBrush(Qt::NoBrush);
            // Each line is copied on purpose: the shift for the shadow must not reach the shared
            // lines that the next passes draw unshifted.
            for (QPolygon line : lines) {
                line.translate(offset, offset);
                g.drawPolyline(line);
            }
        };
        // The shadow is drawn only when no outline, neon or glow is set, and before the other
        // passes so that it lies beneath them. When both shadows are set, the soft one decides the
        // distance.
        if (!outline && !neon && !glow &&
            (has_effect(effects, montage::kEffectShadow) ||
             has_effect(effects, montage::kEffectSoftShadow))) {
            const int d = has_effect(effects, montage::kEffectSoftShadow) ? dip(2) : dip(3);
            pass(qRgb(24, 27, 34), stroke + dip(2), d);
        }
        // Contour first, line over it. With em 120, where dip(n) equals n, the line is 8 wide and
        // base is 4; an outline then has a margin of 8, giving a contour 24 wide.
        pass(contour, stroke + 2 * extra, 0);
        pass(colour, stroke, 0);
        g.restore();
    }

    // Shows the selected title's path for editing. While drawing it uses the room's live points,
    // otherwise the stored path. title() calls it when there is a picture, and paint() calls it
    // directly when there is none.
    void path_handles() {
        if (w.editor.page != kTitlesPage ||
            !valid_at(w.editor.project.titles, w.editor.selection.title))
            return;
        const Title& title =
            w.editor.project.titles[static_cast<std::size_t>(w.editor.selection.title)];
        const double t = w.editor.playhead - title.start;
        // Time is counted from the title's start, with both ends included. Written as a negation
        // so that a NaN time also returns.
        if (!(t >= 0 && t <= title.end - title.start))
            return;
        if (w.path_drawing) {
            if (w.path_points.size() < 2 || frame.isEmpty())
                return;
            std::vector<QPolygon> lines;
            for (const auto& [a, b] : stroke_ranges(w.path_points.size(), w.path_stroke_starts)) {
                if (b - a < 2)
                    continue;
                QPolygon line;
                // Live points are plain fractions of the frame and get no shift from the title's
                // position, unlike stored points.
                for (std::size_t i = a; i < b; ++i)
                    line << QPoint(frame.x() + round_int(frame.width() * w.path_points[i].x()),
                                   frame.y() + round_int(frame.height() * w.path_points[i].y()));
                lines.push_back(line);
            }
            g.save();
            g.setRenderHint(QPainter::Antialiasing, false);
            draw_gdi_polylines(g, lines, dip(5), kDarkLine);
            draw_gdi_polylines(g, lines, dip(2), qRgb(87, 199, 255));
            // The newest point gets a dot even when its stroke has no second point yet and so has
            // no line.
            const QPointF last = w.path_points.back();
            const QPoint c(frame.x() + round_int(frame.width() * last.x()),
                           frame.y() + round_int(frame.height() * last.y()));
            QPen pen{QColor(kDarkLine)};
            pen.setWidth(dip(1));
            g.setPen(pen);
            g.setBrush(QColor(87, 199, 255));
            g.drawEllipse(c, dip(4), dip(4));
            g.restore();
            return;
        }
        const TitleKeyframe state = title_state_at(title, t);
        // Paused, the whole path is shown whatever the progress; playing, it stops at the progress
        // reached. The title's animated transform is not applied here, unlike in title().
        if (state.path.size() >= 2 && state.path_trace)
            motion_path(state, title_path_progress_at(title, t), !w.editor.playing,
                        TitleTransform{});
    }

    void graphics() {
        const double half = half_frame(w.editor.project);
        // On the shapes page, while paused, the selected graphic is left out of the loop and drawn
        // last, so others cannot hide it. During playback the list order holds.
        const bool raise = w.editor.page == kShapesPage && !w.editor.playing &&
                           valid_at(w.editor.project.graphics, w.editor.selection.graphic);
        const auto visible = [&](const Graphic& gr) {
            // The margin of half a frame absorbs rounding of the playhead: at 25 fps a graphic
            // from 2 to 4 seconds shows from 1.98 to 4.02.
            return gr.start - half <= w.editor.playhead && w.editor.playhead <= gr.end + half;
        };
        for (std::size_t i = 0; i < w.editor.project.graphics.size(); ++i) {
            if (raise && static_cast<int>(i) == w.editor.selection.graphic)
                continue;
            if (visible(w.editor.project.graphics[i]))
                w.draw_graphic_on_canvas(g, w.editor.project.graphics[i], false);
        }
        if (raise &&
            visible(
                w.editor.project.graphics[static_cast<std::size_t>(w.editor.selection.graphic)]))
            w.draw_graphic_on_canvas(
                g, w.editor.project.graphics[static_cast<std::size_t>(w.editor.selection.graphic)],
                true);
    }

    void live_effects() {
        for (std::size_t i = 0; i < w.editor.project.clips.size(); ++i) {
            const Clip& clip = w.editor.project.clips[i];
            if (clip.effects.ids.empty())
                continue;
            const double start = clip_timeline_start(w.editor.project, i);
            const double length = clip_length_at(w.editor.project, i);
            // The end is excluded, so exactly on a cut between two adjoining clips only the later
            // clip's effects are drawn.
            if (!(start <= w.editor.playhead && w.editor.playhead < start + length))
                continue;
            montage::draw_live_effects(g, QRectF(frame), clip.effects, w.editor.playhead - start,
                                       length);
        }
    }

    void overlay_frame() {
        // The stored box belongs to the overlay the picture names. If the selection differs, the
        // frame would surround the wrong overlay, so nothing is drawn.
        if (w.editor.canvas_picture.overlay_index != w.editor.selection.overlay ||
            !valid_at(w.editor.project.video_overlays, w.editor.selection.overlay))
            return;
        const VideoOverlay& o =
            w.editor.project.video_overlays[static_cast<std::size_t>(w.editor.selection.overlay)];
        if (!(o.start <= w.editor.playhead && w.editor.playhead < o.start + overlay_length(o)))
            return;
        const QRect fit = w.preview_fit_rect();
        // Scales from picture pixels to canvas pixels: a picture 640 wide shown 1280 wide gives 2,
        // so an edge at 100 lands at 200 plus the fit's left edge. paint() has already checked
        // that the picture's size is above zero.
        const double sx = static_cast<double>(fit.width()) / w.editor.canvas_picture.size.width();
        const double sy = static_cast<double>(fit.height()) / w.editor.canvas_picture.size.height();
        const QRect& r = w.editor.canvas_picture.overlay_rect;
        const QRect on_canvas = rect_ltrb(
            round_int(r.x() * sx + fit.x()), round_int(r.y() * sy + fit.y()),
            round_int(rect_right(r) * sx + fit.x()), round_int(rect_bottom(r) * sy + fit.y()));
        draw_selection_frame(g, on_canvas, o.rotation, dip(10), dip(26));
    }

    void clip_knob() {
        if (w.editor.page != kTimelinePage || w.editor.playing || w.editor.project.clips.empty())
            return;
        const std::size_t index = clip_index_at(w.editor.project, w.editor.playhead);
        // Guards the lookup for a playhead that is on no clip, where the index may lie past the
        // list.
        if (index >= w.editor.project.clips.size())
            return;
        const double tilt = w.editor.project.clips[index].tilt;
        const QPoint h = rotation_handle_point(frame, tilt);
        // The same handle calculation on a frame shortened by dip(14) at top and bottom gives the
        // stem's inner end, so the stem follows the tilt together with the knob.
        const QRect inner = rect_ltrb(frame.x(), frame.y() + dip(14), rect_right(frame),
                                      rect_bottom(frame) - dip(14));
        const QPoint l = rotation_handle_point(inner, tilt);
        g.save();
        g.setRenderHint(QPainter::Antialiasing, true);
        QPen pen{QColor(kAccent)};
        pen.setWidthF(1.5);
        g.setPen(pen);
        g.drawLine(l, h);
        g.setBrush(QColor(255, 255, 255, 230));
        g.drawEllipse(QPointF(h), dip(12) / 2.0, dip(12) / 2.0);
        g.restore();
    }

    // Draws one title in the order path, text, selection frame. While playing, only the path can
    // come from here; the text and the selection frame are left to the paused state.
    void title(std::size_t index) {
        const Title& title = w.editor.project.titles[index];
        const double t = w.editor.playhead - title.start;
        if (!(t >= 0 && t <= title.end - title.start))
            return;
        const bool selected =
            w.editor.page == kTitlesPage && w.editor.selection.title == static_cast<int>(index);
        const TitleKeyframe state = title_state_at(title, t);
        // While a path is being drawn, the selected title counts as having points by the room's
        // live list, not by its stored path.
        const bool drawn_points = selected && w.path_drawing;
        const bool pts_empty = drawn_points ? w.path_points.empty() : state.path.empty();
        // A traced, centred path takes the place of the letters, so the text itself is not drawn.
        const bool text_hidden =
            !w.path_drawing && state.path_trace && state.path_centered && !state.path.empty();
        // A selected title with points, when paused, goes to the editing view of its path; the
        // other branch draws the animated view, with progress and transform.
        if (selected && !w.editor.playing && !pts_empty)
            path_handles();
        else if (!w.path_drawing && state.path_trace && state.path.size() >= 2)
            motion_path(state, title_path_progress_at(title, t), false,
                        title_transform_at(title, t));
        if (pts_empty && state.text.empty())
            return;
        QRect r = w.title_text_rect(title, state, t);
        const TitleTransform tr = title_transform_at(title, t);
        r.translate(round_int(frame.width() * tr.offset_x),
                    round_int(frame.height() * tr.offset_y));
        if (r.isEmpty() || tr.opacity <= 0.001)
            return;
        // Scales about the centre so the box grows evenly: a width of 200 at scale 1.5 gives
        // halves of 150 and a width of 300.
        if (std::abs(tr.scale - 1) > 0.0005) {
            const int cx = (r.x() + rect_right(r)) / 2, cy = (r.y() + rect_bottom(r)) / 2;
            const int hw = round_int(r.width() * tr.scale * 0.5);
            const int hh = round_int(r.height() * tr.scale * 0.5);
            r = rect_ltrb(cx - hw, cy - hh, cx + hw, cy + hh);
        }
        if (!w.editor.playing && !w.path_drawing && !text_hidden && !state.text.empty())
            title_text(title, state, r, tr);
        // The frame turns by the title's own rotation, while title_text turns the letters by the
        // transform's.
        if (selected && !w.editor.playing && !w.path_drawing)
            draw_selection_frame(g, r, title.rotation, dip(10), dip(26));
    }

    // Renders the text into a transparent bitmap and places that on the canvas. The given box
    // already contains the transform's shift and scale, so here the scale only enlarges the em;
    // rotation and opacity are still to be applied.
    void title_text(const Title& title, const TitleKeyframe& state, const QRect& r,
                    const TitleTransform& tr) {
        const double fh = frame.height();
        const float ratio = static_cast<float>(fh / std::max(1, w.editor.project.height));
        const int em = std::max(
            1, round_int(state.size * tr.scale * fh / std::max(1, w.editor.project.height)));
        std::vector<int> effects(state.effects.begin(), state.effects.end());
        // Titles without effects of their own get a default by kind: openings a shadow, lower
        // thirds a background box. The list is a local copy, so the project is not changed.
        if (effects.empty() && title.kind == TitleKind::opening)
            effects = {montage::kEffectShadow};
        else if (effects.empty() && title.kind == TitleKind::lower_third)
            effects = {montage::kEffectBackgroundBox};
        // Effects reach beyond the letters and need room inside the bitmap. For a canvas at half
        // the project's size the margin is 13 + 2 = 15.
        int pad = effects.empty() ? 2 : static_cast<int>(std::ceil(ratio * 26)) + 2;
        // Turned text needs room in the other direction as well. A box of 400 by 50 gets a margin
        // of 200 and becomes 800 by 450, enough for the 400 it needs upright.
        if (std::abs(tr.rotation) > 0.01)
            pad = std::max(pad, round_int(std::max(r.width(), r.height()) * 0.5));
        const QRect box(r.x() - pad, r.y() - pad, 2 * pad + std::max(1, r.width()),
                        2 * pad + std::max(1, r.height()));
        // Only the part on the canvas is rendered: a huge title must not ask for a huge bitmap.
        const QRect shown = box.intersected(client);
        if (shown.isEmpty())
            return;
        QImage bitmap(shown.size(), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        {
            QPainter bg(&bitmap);
            bg.setRenderHint(QPainter::TextAntialiasing, true);
            bg.setRenderHint(QPainter::Antialiasing, true);
            // Keeps drawing in the full box's coordinates although the bitmap holds only a part. A
            // box starting at -300 with its visible part at 0 shifts by -300, so the right piece
            // of the text lands in the bitmap.
            bg.translate(box.x() - shown.x(), box.y() - shown.y());
            if (std::abs(tr.rotation) > 0.01) {
                bg.translate(box.width() / 2.0, box.height() / 2.0);
                bg.rotate(tr.rotation);
                bg.translate(-box.width() / 2.0, -box.height() / 2.0);
            }
            const QString family = title_family(state.font_face);
            montage::TextFormat format;
            format.alignment = Qt::AlignCenter;
            format.wrap = false;
            // The opacity goes into the top byte, 0.5 becoming 128, and the title's colour keeps
            // only its lower three bytes. An opacity of at most 1 is expected.
            const QRgb colour = (static_cast<QRgb>(round_int(tr.opacity * 255)) << 24) |
                                (static_cast<QRgb>(state.color) & 0xFFFFFF);
            montage::draw_text_path(bg, from_utf8(state.text), family, 0, static_cast<float>(em),
                                    QRectF(0, 0, box.width(), box.height()), &format, colour,
                                    effects, ratio);
        }
        g.drawImage(shown.topLeft(), bitmap);
    }

    void meter() {
        if (client.width() <= dip(150) || client.height() <= dip(70))
            return;
        const int width = std::min(client.width() - dip(20), dip(270));
        const int left = rtl ? rect_right(client) - width - dip(10) : client.x() + dip(10);
        const int bottom = rect_bottom(client) - dip(10);
        const QRect panel(left, bottom - dip(42), width, dip(42));
        fill_round_rect(g, panel, QColor(24, 27, 32), w.editor.dpi);
        frame_round_rect(g, panel, QColor(84, 92, 104), w.editor.dpi);
        const double peak = std::clamp(w.editor.meter.peak, 0.0, 1.0);
        const double level = std::clamp(w.editor.meter.level, 0.0, 1.0);
        // Full scale 1.0 gives 0 dB and 0.5 about -6. Silence has no logarithm, so it is set to
        // -60, the left end of the bar.
        const auto db = [](double v) { return v > 0 ? 20 * std::log10(v) : -60.0; };
        QString reading = QString::asprintf("%+.1f dB", db(peak));
        // Right to left the signed number keeps its own order ("-0.3 dB", not "dB 0.3-").
        if (rtl)
            reading = QChar(0x2066) + reading + QChar(0x2069);
        QString label = ui_text(TextId::peak) + QStringLiteral("  ") + reading;
        // The clipped flag decides the wording even when the peak has since fallen; without it a
        // peak from 0.95, about -0.4 dB, gives the milder warning.
        if (w.editor.meter.clipped || peak >= 0.95)
            label += QStringLiteral("  \u00B7  ") +
                     ui_text(w.editor.meter.clipped ? TextId::digital_clip : TextId::near_clipping);
        const QRect text_rect = rect_ltrb(panel.x() + dip(8), panel.y() + dip(1),
                                          rect_right(panel) - dip(8), panel.y() + dip(19));
        g.save();
        g.setFont(w.editor.font_normal);
        g.setPen(w.editor.meter.clipped ? QColor(255, 107, 101) : QColor(232, 234, 237));
        const QFontMetrics fm(g.font());
        g.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        g.drawText(text_rect,
                   Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignAbsolute |
                       (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fm.elidedText(label, Qt::ElideRight, text_rect.width()));
        g.restore();
        const QRect bar = rect_ltrb(panel.x() + dip(8), rect_bottom(panel) - dip(12),
                                    rect_right(panel) - dip(8), rect_bottom(panel) - dip(5));
        fill_round_rect(g, bar, QColor(58, 63, 71), w.editor.dpi);
        const double level_db = db(level);
        // The bar spans -60 to 0 dB: a level of -12 fills 48 / 60, which is 160 of 200 pixels.
        // Quieter levels fill nothing.
        const int fill = round_int(bar.width() * std::clamp((level_db + 60) / 60, 0.0, 1.0));
        if (fill > 0) {
            // The colour goes by the level, not the peak, and applies to the whole filled part.
            const QColor colour = level_db >= -1    ? QColor(255, 107, 101)
                                  : level_db >= -12 ? QColor(240, 196, 88)
                                                    : QColor(96, 200, 138);
            fill_round_rect(g, QRect(bar.x(), bar.y(), fill, bar.height()), colour, w.editor.dpi);
        }
        // Uses the same scale as the fill, so a tick stands exactly where a fill of that value
        // would end.
        const auto tick = [&](double v, int grow, QColor colour) {
            const int x =
                round_int(bar.width() * std::clamp((db(v) + 60) / 60, 0.0, 1.0) + bar.x());
            g.fillRect(QRect(x, bar.y() - grow, 1, bar.height() + 2 * grow), colour);
        };
        tick(peak, dip(2), QColor(245, 246, 248));
        // A fixed mark at the value where the near-clipping text begins; change the two together.
        tick(0.95, dip(1), QColor(255, 107, 101));
    }

    // Shows the selected clip's in and out points within its source, wherever the playhead is.
    // Only the playhead line needs the playhead to be inside the clip.
    void trim_bar() {
        if (!valid_at(w.editor.project.clips, w.editor.selection.clip))
            return;
        const Clip& clip =
            w.editor.project.clips[static_cast<std::size_t>(w.editor.selection.clip)];
        double in = 0, out = 0, dur = 0;
        if (!trim_bar_range(clip, in, out, dur))
            return;
        if (frame.width() < dip(160) || frame.height() < dip(90))
            return;
        const QRect bar = rect_ltrb(frame.x() + dip(12), rect_bottom(frame) - dip(16),
                                    rect_right(frame) - dip(12), rect_bottom(frame) - dip(12));
        const QRect panel = rect_ltrb(bar.x() - dip(6), bar.y() - dip(13), rect_right(bar) + dip(6),
                                      rect_bottom(bar) + dip(6));
        g.fillRect(panel, QColor(17, 20, 25));
        g.fillRect(bar, QColor(57, 64, 74));
        const int xin = trim_bar_x(in, dur, bar, rtl), xout = trim_bar_x(out, dur, bar, rtl);
        // In a right-to-left layout the in point can lie to the right of the out point, so the
        // edges are ordered before filling.
        g.fillRect(rect_ltrb(std::min(xin, xout), bar.y(), std::max(xin, xout), rect_bottom(bar)),
                   QColor(kAccent));
        const auto marker = [&](int x, QColor colour) {
            g.fillRect(
                rect_ltrb(x - dip(1), bar.y() - dip(4), x + dip(1), rect_bottom(bar) + dip(1)),
                colour);
            QPainterPath triangle;
            triangle.moveTo(x, bar.y() - dip(10));
            triangle.lineTo(x - dip(4), bar.y() - dip(4));
            triangle.lineTo(x + dip(4), bar.y() - dip(4));
            triangle.closeSubpath();
            g.fillPath(triangle, colour);
        };
        marker(xin, QColor(255, 168, 69));
        marker(xout, QColor(76, 212, 255));
        const double start = clip_timeline_start(w.editor.project,
                                                 static_cast<std::size_t>(w.editor.selection.clip));
        if (start <= w.editor.playhead && w.editor.playhead <= start + clip_length(clip)) {
            // The bar measures source time, so the playhead's timeline position is converted
            // before it is placed.
            const int x =
                trim_bar_x(clip_source_time(w.editor.project,
                                            static_cast<std::size_t>(w.editor.selection.clip),
                                            w.editor.playhead),
                           dur, bar, rtl);
            g.fillRect(
                rect_ltrb(x - dip(1), bar.y() - dip(2), x + dip(1), rect_bottom(bar) + dip(2)),
                QColor(242, 245, 250));
        }
    }

    void message() {
        const QString text = w.editor.canvas_picture.message.isEmpty()
                                 ? ui_text(TextId::select_clip_on_timeline)
                                 : w.editor.canvas_picture.message;
        g.save();
        g.setFont(w.editor.font_normal);
        g.setPen(QColor(155, 163, 173));
        const QFontMetrics fm(g.font());
        g.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        g.drawText(client, Qt::AlignCenter | Qt::TextSingleLine,
                   fm.elidedText(text, Qt::ElideRight, client.width()));
        g.restore();
    }

    // A blank canvas takes precedence over any bitmap. Without a picture the title's path and the
    // drawing hint are still shown, so drawing can go on.
    void paint() {
        g.fillRect(client, Qt::black);
        if (w.editor.canvas_picture.blank) {
            path_handles();
            path_hint();
            busy_banner();
            return;
        }
        // Also protects overlay_frame, which divides by the picture's width and height.
        if (!w.editor.canvas_picture.bitmap.isNull() && w.editor.canvas_picture.size.width() > 0 &&
            w.editor.canvas_picture.size.height() > 0) {
            g.save();
            g.setRenderHint(QPainter::SmoothPixmapTransform, true);
            g.drawImage(w.preview_fit_rect(), w.editor.canvas_picture.bitmap);
            g.restore();
            live_effects();
            graphics();
            overlay_frame();
            clip_knob();
            // Titles come after the clips, graphics and overlay frame and so lie on top of them;
            // among titles, later ones cover earlier ones.
            for (std::size_t i = 0; i < w.editor.project.titles.size(); ++i)
                title(i);
            if (w.editor.playing && w.editor.meter.has_audio)
                meter();
            path_hint();
            trim_bar();
            return;
        }
        path_handles();
        path_hint();
        message();
        busy_banner();
    }
};

} // namespace

void CanvasRoom::draw_graphic_on_canvas(QPainter& painter, const Graphic& graphic, bool selected) {
    const Graphic state = graphic_state_at(graphic, editor.playhead - graphic.start);
    // A selected graphic is handled even when fully transparent, so its selection frame remains
    // visible. The negated test also stops on a NaN opacity.
    if (!selected && !(state.opacity > 0.001))
        return;
    const QRect r = graphic_rect(state);
    if (r.isEmpty())
        return;
    const QImage* picture = nullptr;
    if (state.kind == GraphicKind::picture && !state.image.empty()) {
        auto found = image_cache.find(state.image);
        // Only pictures that loaded are stored, so a file that fails is tried again on the next
        // paint, and one that appears later shows up then. The first load decodes inside the
        // paint.
        if (found == image_cache.end() || found->second.isNull()) {
            QImage loaded(QString::fromStdString(state.image.string()));
            if (!loaded.isNull())
                found = image_cache.insert_or_assign(state.image, std::move(loaded)).first;
        }
        // The pointer refers to the cache's own entry, which must stay in place until draw_graphic
        // returns. It stays null when nothing could be loaded.
        if (found != image_cache.end() && !found->second.isNull())
            picture = &found->second;
    }
    const QRect f = project_frame_rect();
    // Canvas pixels per project pixel: a frame 540 high in a project 1080 high gives 0.5. Both
    // heights are held to at least 1.
    const float scale = static_cast<float>(std::max(1, f.height())) /
                        static_cast<float>(std::max(1, editor.project.height));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    montage::draw_graphic(painter, state, QRectF(r), picture, scale);
    painter.restore();
    if (selected)
        draw_selection_frame(painter, r, state.rotation, dip_at(10, editor.dpi),
                             dip_at(26, editor.dpi));
}

// The frame is worked out from the canvas's own size, not from the size given, so the two must
// agree for the layers to line up with the background.
void CanvasRoom::paint_canvas(QPainter& painter, QSize size) {
    CanvasPainter p{*this, painter, QRect(QPoint(0, 0), size), project_frame_rect()};
    p.paint();
}

} // namespace vemo::gui
