/*
 * Paints one slide frame with QPainter and builds the text elements that are laid over it.
 * draw_slide_frame is the complete path: without a camera motion the layout goes straight onto the
 * caller's painter, with one it is first rendered to an offscreen image and then drawn zoomed,
 * shifted and turned, and the live effects go on last in both cases. Colours and the decoration's
 * style number come from a constant table of themes. Decoration geometry is given in fractions of
 * the rectangle, so a slide keeps its proportions at other sizes. Texts are not painted here;
 * make_slide_titles only produces their records.
 */
#include "montage/graphics/slide_drawing.h"

#include "montage/graphics/live_effects.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vemo::montage {
namespace {

constexpr const char* kSegoe = "C:\\Windows\\Fonts\\segoeui.ttf";
constexpr const char* kSegoeSemibold = "C:\\Windows\\Fonts\\seguisb.ttf";
constexpr const char* kTimes = "C:\\Windows\\Fonts\\times.ttf";
constexpr const char* kTahoma = "C:\\Windows\\Fonts\\tahoma.ttf";
constexpr const char* kArial = "C:\\Windows\\Fonts\\arial.ttf";

// The position of an entry is what a slide stores, so new themes belong at the end: inserting or
// reordering would change the look of saved slides. The list is built on the first call and stays
// constant, which keeps the references handed out by slide_theme valid.
const std::vector<SlideTheme>& themes() {
    static const std::vector<SlideTheme> list = {
        {"white", "White", 0, 0xFFFFFF, 0xFFFFFF, 0x2B2F36, 0x1D2025, 0x55606E, "Segoe UI", kSegoe},
        {"black", "Black", 0, 0x101114, 0x101114, 0xE6E6E6, 0xF4F4F4, 0xA8ADB5, "Segoe UI", kSegoe},
        {"paper", "Paper", 2, 0xF4F1EA, 0xE9E3D6, 0xB4532A, 0x1F2328, 0x5B5850, "Times New Roman",
         kTimes},
        {"graphite", "Graphite", 1, 0x2A2C31, 0x17181B, 0xE0A43B, 0xF2F2F0, 0xB9BCC2,
         "Segoe UI Semibold", kSegoeSemibold},
        {"harbor", "Harbor", 5, 0x0F2A47, 0x173E63, 0x5FA8D3, 0xF3F7FB, 0xA9C3DA, "Segoe UI",
         kSegoe},
        {"cedar", "Cedar", 4, 0x1F3B2D, 0x2B5240, 0xC9B27C, 0xF1EDE0, 0xB8C7B9, "Times New Roman",
         kTimes},
        {"mint", "Mint", 3, 0xEEF5F1, 0xDCEBE3, 0x2F7A5B, 0x16352A, 0x4C6A5E, "Segoe UI", kSegoe},
        {"night", "Night", 6, 0x0E1020, 0x262A4F, 0x8C9AF8, 0xE8E9F3, 0x9EA3C4, "Segoe UI", kSegoe},
        {"dune", "Dune", 7, 0xEFE6D5, 0xDCC9A7, 0x9C6B30, 0x3F3122, 0x6E5D47, "Tahoma", kTahoma},
        {"atelier", "Atelier", 8, 0xF7F6F2, 0xF7F6F2, 0x2B3A4A, 0x2B3A4A, 0x66717D,
         "Times New Roman", kTimes},
        {"ember", "Ember", 9, 0x5A1C1E, 0x431416, 0xE8A15C, 0xFFF4EC, 0xE4C3B5, "Segoe UI Semibold",
         kSegoeSemibold},
        {"skyline", "Skyline", 1, 0xF8FBFE, 0xD9E8F5, 0x2C6FB3, 0x15324F, 0x4D6680, "Segoe UI",
         kSegoe},
        {"lime", "Lime", 7, 0x1E1F1C, 0x2A2C27, 0xB5D334, 0xF4F6EE, 0xAEB3A4, "Arial", kArial},
        {"plum", "Plum", 5, 0x33203A, 0x48304F, 0xD98CB3, 0xF8EEF5, 0xCBB2C6, "Segoe UI", kSegoe},
        {"studio", "Studio", 9, 0xFAFAF8, 0xECEBE6, 0xD04A35, 0x202124, 0x5F6368, "Arial", kArial},
        {"teal", "Teal", 4, 0x0F4C4C, 0x146060, 0xF2C14E, 0xF2FAF9, 0xA7CFCB, "Tahoma", kTahoma},
    };
    return list;
}

// Splits 0xRRGGBB into channels: 0x0F2A47 becomes (15, 42, 71). Bits above the lowest 24 are
// ignored, so opacity comes from `alpha` alone.
QColor rgb(std::uint32_t c, int alpha = 255) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, alpha);
}

void append_slide_title(std::vector<vemo::Title>& out, const SlideTheme& theme,
                        const std::string& text, int base_size, double scale, std::uint32_t colour,
                        double pos_y, double start, double end) {
    if (text.empty())
        return;
    vemo::Title t;
    t.text = text;
    t.font_face = theme.font_face;
    t.font_file = theme.font_file;
    // For example, a base size of 48 on a 720-line frame has scale 0.667 and gives 32. At the
    // smallest scale, 0.1, a base of 44 would round to 4, so the floor raises it to 8.
    t.size = std::max(8, static_cast<int>(std::lround(base_size * scale)));
    t.color = static_cast<std::int32_t>(colour & 0xFFFFFF);
    t.pos_x = 0.5;
    t.pos_y = pos_y;
    t.start = start;
    t.end = end;
    out.push_back(std::move(t));
}

bool holds(const vemo::LiveEffectsChoice& e, int id) {
    return std::find(e.ids.begin(), e.ids.end(), id) != e.ids.end();
}

} // namespace

std::span<const SlideTheme> slide_themes() {
    return themes();
}

const SlideTheme& slide_theme(int index) {
    const auto& list = themes();
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return list.front();
    return list[static_cast<size_t>(index)];
}

void make_slide_titles(std::vector<vemo::Title>& out, const SlideTheme& theme, int layout,
                       const std::string& title, const std::string& body, int frame_height,
                       double start, double end) {
    out.clear();
    // The designed sizes count as they are at 1080 lines. Heights of 108 and below, zero and
    // negatives included, all share the scale 0.1.
    double scale = frame_height / 1080.0;
    if (scale <= 0.1)
        scale = 0.1;
    switch (layout) {
    case 1:
        append_slide_title(out, theme, title, 104, scale, theme.title_color, 0.5, start, end);
        break;
    // With both texts present they sit at 0.44 and 0.58 of the height; when one is empty the other
    // moves to the middle.
    case 2:
        append_slide_title(out, theme, title, 96, scale, theme.title_color,
                           body.empty() ? 0.5 : 0.44, start, end);
        append_slide_title(out, theme, body, 48, scale, theme.text_color,
                           title.empty() ? 0.5 : 0.58, start, end);
        break;
    // Unlike layout 2, the positions are fixed: an empty title does not move the body.
    case 3:
        append_slide_title(out, theme, title, 76, scale, theme.title_color, 0.24, start, end);
        append_slide_title(out, theme, body, 44, scale, theme.text_color, 0.56, start, end);
        break;
    default:
        break;
    }
}

// save and restore enclose everything, so the hints, pens and brushes set here do not leak into
// the caller's painter.
void draw_slide_layout(QPainter& g, const SlideTheme& theme, const QRectF& rect,
                       const QImage* picture) {
    const double x = rect.x(), y = rect.y(), W = rect.width(), H = rect.height();
    g.save();
    g.setRenderHint(QPainter::Antialiasing);
    g.fillRect(rect, rgb(theme.background));
    const bool with_picture = picture && !picture->isNull();
    if (with_picture) {
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        const double w = picture->width(), h = picture->height();
        if (w > 0 && h > 0) {
            // The larger ratio makes the picture cover the rectangle, and the surplus is cut
            // equally from both sides. A 400 x 300 picture in 160 x 90 has ratios 0.4 and 0.3; s =
            // 0.4 selects a source of 400 x 225 starting at y = 37.5.
            const double s = std::max(H / h, W / w);
            const QRectF source((w - W / s) / 2, (h - H / s) / 2, W / s, H / s);
            g.drawImage(rect, *picture, source);
        }
        // The veil must follow the picture: at 150 of 255 it lets about 41% of the picture
        // through.
        g.fillRect(rect, rgb(theme.background, 150));
    }
    // Over a picture the secondary colour turns translucent, so large shapes do not hide it; the
    // accent stays opaque.
    const QColor B = rgb(theme.secondary, with_picture ? 170 : 255);
    const QColor A = rgb(theme.accent);
    const double l = std::max(1.0, 0.008 * H);
    const double dot = std::max(1.0, 0.005 * H);
    const double bar = std::max(1.0, 0.006 * H);
    switch (theme.style) {
    case 1: {
        // The gradient ends one pixel below the rectangle, so the repeat, which would jump back to
        // the first colour, starts outside the filled area.
        QLinearGradient gradient(x, y, x, y + H + 1);
        const int a = with_picture ? 140 : 255;
        gradient.setColorAt(0, rgb(theme.background, a));
        gradient.setColorAt(1, rgb(theme.secondary, a));
        gradient.setSpread(QGradient::RepeatSpread);
        g.fillRect(rect, gradient);
        g.fillRect(QRectF(x + 0.44 * W, y + 0.9 * H, 0.12 * W, bar), A);
        break;
    }
    case 2:
        g.fillRect(QRectF(x, y + 0.94 * H, W, 0.06 * H), B);
        g.fillRect(QRectF(x + 0.42 * W, y + 0.66 * H, 0.16 * W, l), A);
        break;
    case 3:
        g.fillRect(QRectF(x + 0.94 * W, y, 0.06 * W, H), B);
        g.fillRect(QRectF(x, y, 0.05 * W, H), A);
        break;
    case 4: {
        // The two large circles are centred on the top right and bottom left corners, so only a
        // quarter of each falls inside the rectangle.
        QPainterPath b;
        b.addEllipse(QRectF(x + W - 0.42 * H, y - 0.42 * H, 0.84 * H, 0.84 * H));
        b.addEllipse(QRectF(x - 0.28 * H, y + H - 0.28 * H, 0.56 * H, 0.56 * H));
        b.setFillRule(Qt::WindingFill);
        g.fillPath(b, B);
        QPainterPath a;
        a.addEllipse(QRectF(x + W - 0.5 * H, y + 0.34 * H, 0.05 * H, 0.05 * H));
        g.fillPath(a, A);
        break;
    }
    case 5: {
        // The area is closed along the bottom edge to be filled, whereas the wave below stays an
        // open curve because it is only stroked.
        QPainterPath area(QPointF(x, y + 0.78 * H));
        area.cubicTo(x + 0.3 * W, y + 0.66 * H, x + 0.62 * W, y + 0.94 * H, x + W, y + 0.76 * H);
        area.lineTo(x + W, y + H);
        area.lineTo(x, y + H);
        area.closeSubpath();
        g.fillPath(area, B);
        QPainterPath wave(QPointF(x, y + 0.84 * H));
        wave.cubicTo(x + 0.35 * W, y + 0.74 * H, x + 0.65 * W, y + 0.98 * H, x + W, y + 0.82 * H);
        g.strokePath(wave, QPen(A, bar));
        break;
    }
    case 6: {
        // The grid starts half a step in from the edges. At 1920 x 1080 the step is 54, giving 36
        // columns and 20 rows; the minimum of 4 limits the number of dots on small frames.
        const double step = std::max(4.0, 0.05 * H);
        QPainterPath dots;
        for (double cy = step / 2; cy < H; cy += step)
            for (double cx = step / 2; cx < W; cx += step)
                dots.addEllipse(QPointF(x + cx, y + cy), dot, dot);
        g.fillPath(dots, B);
        g.fillRect(QRectF(x + 0.46 * W, y + 0.88 * H, 0.08 * W, bar), A);
        break;
    }
    case 7: {
        QPolygonF band, stripe;
        band << QPointF(x + 0.8 * W, y) << QPointF(x + W, y) << QPointF(x + W, y + H)
             << QPointF(x + 0.66 * W, y + H);
        // Top and bottom of the stripe differ by 0.14 W, the same slant as the band's left edge,
        // so the two run parallel with a gap of 0.015 W.
        stripe << QPointF(x + 0.765 * W, y) << QPointF(x + 0.785 * W, y)
               << QPointF(x + 0.645 * W, y + H) << QPointF(x + 0.625 * W, y + H);
        QPainterPath b, a;
        b.addPolygon(band);
        a.addPolygon(stripe);
        g.fillPath(b, B);
        g.fillPath(a, A);
        break;
    }
    case 8: {
        // drawRect fills with the current brush, so a brush inherited from the caller would cover
        // the background without this.
        g.setBrush(Qt::NoBrush);
        const double outer = 0.045 * H, inner = 0.06 * H;
        QPen pen(A, dot);
        pen.setJoinStyle(Qt::MiterJoin);
        g.setPen(pen);
        g.drawRect(QRectF(x + outer, y + outer, W - 2 * outer, H - 2 * outer));
        QPen faint(rgb(theme.accent, 90), std::max(1.0, 0.002 * H));
        faint.setJoinStyle(Qt::MiterJoin);
        g.setPen(faint);
        g.drawRect(QRectF(x + inner, y + inner, W - 2 * inner, H - 2 * inner));
        break;
    }
    case 9:
        // The accent line shares the band's top edge and is drawn second to stay visible on it.
        g.fillRect(QRectF(x, y + 0.8 * H, W, 0.2 * H), B);
        g.fillRect(QRectF(x, y + 0.8 * H, W, l), A);
        break;
    default:
        break;
    }
    g.restore();
}

CameraMotion camera_motion_at(const vemo::LiveEffectsChoice& effects, double W, double H, double t,
                              double d) {
    const double f = live_effect_intensity(effects.strength);
    const double v = live_effect_time_factor(effects.speed);
    // A time that is not finite counts as the start, and the duration is kept at 0.01 or more so
    // that the division is defined.
    const double since = std::isfinite(t) ? t : 0.0;
    const double p = std::clamp(since / std::max(std::isfinite(d) ? d : 0.01, 0.01), 0.0, 1.0);
    // Smoothstep easing: the motion starts and ends at rest, and p = 0.25 gives e = 0.156. Only
    // tau carries the speed setting; the eased motions always span the slide's duration.
    const double e = p * p * (3 - 2 * p);
    const double tau = since * v;
    CameraMotion m;
    // This block assigns while the later ones multiply the zoom and add to the offsets, so it has
    // to stay first for the motions to combine.
    if (holds(effects, 0)) {
        m.zoom = 1 + 0.12 * f * e;
        m.dx = 0.025 * W * f * e;
        m.dy = -0.018 * H * f * e;
    }
    if (holds(effects, 28))
        m.zoom *= 1 + 0.15 * f * (1 - e);
    if (holds(effects, 27)) {
        // The extra zoom makes room for the pan: at W = 1920 and f = 1 the offset runs from 86.4
        // to -86.4 pixels, while the overhang is 96 on each side.
        m.zoom *= 1 + 0.1 * f;
        m.dx += (1 - 2 * e) * 0.045 * W * f;
    }
    if (holds(effects, 29)) {
        m.zoom *= 1 + 0.07 * f;
        m.dx += std::sin(0.6 * tau) * 0.012 * W * f;
        m.angle = std::sin(0.9 * tau) * 1.2 * f;
    }
    if (holds(effects, kLiveEffectParallax)) {
        m.zoom *= 1 + 0.06 * f;
        m.dx += std::sin(0.45 * tau) * 0.022 * W * f;
        m.dy += std::cos(0.35 * tau) * 0.015 * H * f;
    }
    // A picture zoomed about its centre overhangs by (zoom - 1) / 2 of its size per side; a larger
    // offset would uncover an edge. Without zoom the room is zero and no shift remains. The angle
    // is not part of this limit.
    const double room_x = (m.zoom - 1) * W / 2, room_y = (m.zoom - 1) * H / 2;
    m.dx = std::clamp(m.dx, -room_x, room_x);
    m.dy = std::clamp(m.dy, -room_y, room_y);
    return m;
}

void draw_picture_with_camera_motion(QPainter& g, const QImage& layout, const QRectF& rect,
                                     const vemo::LiveEffectsChoice& effects, double t, double d) {
    const double W = rect.width(), H = rect.height();
    const CameraMotion m = camera_motion_at(effects, W, H, t, d);
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    // Qt applies the last transform to the coordinates first: the centred picture is scaled, then
    // turned, then moved. The offsets therefore stay in pixels of the target and are not
    // multiplied by the zoom.
    g.translate(rect.x() + W / 2 + m.dx, rect.y() + H / 2 + m.dy);
    g.rotate(m.angle);
    g.scale(m.zoom, m.zoom);
    g.drawImage(QRectF(-W / 2, -H / 2, W, H), layout);
    g.restore();
}

void draw_slide_live_effects(QPainter& g, const QRectF& rect,
                             const vemo::LiveEffectsChoice& effects, std::uint32_t accent, double t,
                             double d) {
    draw_live_effects(g, rect, effects, t, d, live_effect_painters(),
                      LiveEffectWalk{true, accent & 0xFFFFFF});
}

void draw_slide_frame(QPainter& g, const SlideTheme& theme, const QRectF& rect,
                      const QImage* picture, const vemo::LiveEffectsChoice& effects, double t,
                      double d) {
    if (!has_camera_motion(effects)) {
        draw_slide_layout(g, theme, rect, picture);
    } else {
        // The offscreen image needs whole pixels, so a fractional rectangle is rounded here and
        // the picture is stretched back to the exact `rect` when drawn. If the image cannot be
        // allocated, the layout is skipped and the live effects are still drawn.
        const int w = std::max(1, static_cast<int>(std::lround(rect.width())));
        const int h = std::max(1, static_cast<int>(std::lround(rect.height())));
        QImage layout(w, h, QImage::Format_ARGB32_Premultiplied);
        if (!layout.isNull()) {
            // A new QImage holds uninitialised memory, so it is cleared before painting.
            layout.fill(Qt::transparent);
            {
                // The inner block ends this painter before the image is read as a source below.
                QPainter lg(&layout);
                draw_slide_layout(lg, theme, QRectF(0, 0, w, h), picture);
            }
            draw_picture_with_camera_motion(g, layout, rect, effects, t, d);
        }
    }
    draw_slide_live_effects(g, rect, effects, theme.accent, t, d);
}

} // namespace vemo::montage
