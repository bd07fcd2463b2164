#include "montage/graphics/live_effect_painters.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace vemo::montage {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

// The rectangle and the shorthands every painter uses.
struct Frame {
    // Held by reference from *c.graphics, so the context needs a non-null painter that outlives
    // the Frame.
    QPainter& g;
    float L, T, W, H, R, B, CX, CY, k, t, I;
    // Masked to the low 24 bits, so a value carried in the top byte never reaches the colour
    // arithmetic.
    std::uint32_t C;
    bool custom;

    explicit Frame(const LiveEffectContext& c)
        : g(*c.graphics), L(c.x), T(c.y), W(c.width), H(c.height), R(c.x + c.width),
          B(c.y + c.height), CX(c.x + c.width / 2), CY(c.y + c.height / 2), k(c.scale), t(c.time),
          I(c.intensity), C(c.colour & 0xFFFFFFu), custom(c.custom) {}
};

// The salt separates the draws made for one item: the same n and salt ask for the same number
// again, so a new property needs a salt its painter does not use yet, or it will move in step with
// the other one.
float rnd(int n, int salt) {
    return effect_random(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(salt));
}

// Turns a computed opacity into an alpha from 0 to 255, dropping the fraction. The negated test
// also sends NaN to 0, which a plain x <= 0 would let through to the integer cast.
int A(float x) {
    if (!(x > 0))
        return 0;
    return static_cast<int>(std::min(x, 255.0f));
}

// Remainder that stays non-negative, which lets items drift in either direction: wrap(7, 5) is 2
// and wrap(-1, 5) is 4. An empty or NaN range gives 0, so fmod is never asked to divide by zero.
float wrap(float v, float m) {
    if (!(m > 0))
        return 0;
    float r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

// Even items get +1 and odd items -1, so neighbours drift or spin in opposite directions.
float dir(int i) {
    return (i % 2 == 0) ? 1.0f : -1.0f;
}

// The product is cut, not rounded: count(2, 2, 0.5) is 3, and count(2, 2, 0.4) is still 2.
int count(int a, float b, float I) {
    return a + static_cast<int>(b * I);
}

// Takes 0xRRGGBB and a separate alpha. The clamp matters because QColor treats a component outside
// 0 to 255 as an invalid colour.
QColor colour(std::uint32_t rgb, int alpha) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, std::clamp(alpha, 0, 255));
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float f) {
    return lerp_rgb(a, b, f);
}

// The floor of 1 keeps lines visible at small scales and avoids width 0, which Qt draws as a
// cosmetic hairline that ignores the transform. Flat caps end a line exactly at its end points.
QPen pen_of(const QBrush& brush, float width) {
    QPen pen(brush, std::max(width, 1.0f));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QPen pen_of(const QColor& c, float width) {
    return pen_of(QBrush(c), width);
}

void glow(QPainter& g, float x, float y, float r, std::uint32_t rgb, float alpha) {
    fill_radial_glow(g, x, y, r, rgb, alpha);
}

void disc(QPainter& g, float x, float y, float radius, const QColor& c) {
    QPainterPath p;
    p.addEllipse(QPointF(x, y), radius, radius);
    g.fillPath(p, c);
}

// A line whose colour fades from `from` at its start to clear at its end.
void fading_line(QPainter& g, QPointF start, QPointF end, QPointF fade_end, std::uint32_t rgb,
                 int alpha, float width) {
    // The fade runs to fade_end, not to end, so a caller can place the fully clear point slightly
    // past the drawn line. The pen stays set on the painter afterwards.
    QLinearGradient gradient(start, fade_end);
    gradient.setColorAt(0, colour(rgb, alpha));
    gradient.setColorAt(1, colour(rgb, 0));
    g.setPen(pen_of(QBrush(gradient), width));
    g.drawLine(start, end);
}

// The closest form of a path-gradient brush on an ellipse: centre colour at `centre`, rim
// colour on the ellipse's outline.
QBrush ellipse_gradient(const QRectF& ellipse, QPointF centre, const QColor& inner,
                        const QColor& rim) {
    // A flat or empty ellipse would divide by zero below, so it gets a plain brush in the rim
    // colour instead.
    const float rx = static_cast<float>(ellipse.width() / 2);
    const float ry = static_cast<float>(ellipse.height() / 2);
    if (!(rx > 0) || !(ry > 0))
        return QBrush(rim);
    // Drawn as a circle of radius rx, squashed vertically by ry / rx about the centre.
    const QPointF middle = ellipse.center();
    // The focal point is given in the space of the circle, before the squash, so its vertical
    // offset is multiplied by rx / ry. For rx 85, ry 100 and an offset of -40 it is stored as -34,
    // and the later scale by 100 / 85 brings it back to -40.
    QRadialGradient gradient(
        QPointF(0, 0), rx, QPointF((centre.x() - middle.x()), (centre.y() - middle.y()) * rx / ry));
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, rim);
    QBrush brush(gradient);
    QTransform transform;
    // QTransform applies the last call first: the circle is squashed about the origin and then
    // moved to the middle. With the two calls swapped, the move itself would be squashed as well.
    transform.translate(middle.x(), middle.y());
    transform.scale(1, ry / rx);
    brush.setTransform(transform);
    return brush;
}

void fill_ellipse_gradient(QPainter& g, const QRectF& ellipse, QPointF centre, const QColor& inner,
                           const QColor& rim) {
    QPainterPath p;
    p.addEllipse(ellipse);
    g.fillPath(p, ellipse_gradient(ellipse, centre, inner, rim));
}

// A cardinal spline through the points (tension 0.5) as cubic Beziers.
QPainterPath cardinal_spline(const std::vector<QPointF>& pts, float tension = 0.5f) {
    QPainterPath path;
    if (pts.empty())
        return path;
    path.moveTo(pts[0]);
    const float f = tension / 3.0f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        // The first and last segments have no outer neighbour, so the end point stands in for it;
        // this also keeps both indexes inside the vector.
        const QPointF p0 = pts[i == 0 ? 0 : i - 1];
        const QPointF p1 = pts[i];
        const QPointF p2 = pts[i + 1];
        const QPointF p3 = pts[std::min(i + 2, pts.size() - 1)];
        path.cubicTo(p1 + (p2 - p0) * f, p2 - (p3 - p1) * f, p2);
    }
    return path;
}

} // namespace

// Number of items for the effects whose population grows with intensity: the first argument of
// count is the fixed base, the second the amount added at intensity 1. Effects with a fixed or
// size-dependent number fall to 0. The ids must agree with live_effect_paint_for, since painters
// ask with their own id written as a literal.
int live_effect_item_count(int id, float I) {
    switch (id) {
    case 2:
        return count(0, 55, I);
    case 5:
        return count(0, 150, I);
    case 6:
        return count(0, 170, I);
    case 7:
        return count(4, 16, I);
    case 8:
        return count(0, 120, I);
    case 9:
        return count(4, 26, I);
    case 12:
        return count(0, 100, I);
    case 13:
        return count(2, 2, I);
    case 14:
        return count(3, 7, I);
    case 15:
        return count(4, 18, I);
    case 16:
        return count(5, 12, I);
    case 17:
        return count(10, 34, I);
    case 22:
        return count(6, 16, I);
    default:
        return 0;
    }
}

void draw_effect_gradient(const LiveEffectContext& ctx) {
    Frame f(ctx);
    // d is half the diagonal, so the gradient's axis is as long as the rectangle's diagonal at
    // every angle a. No point of the rectangle projects beyond its ends, and the corners keep
    // their colour while the axis turns.
    const float d = std::hypot(f.W, f.H) / 2, a = 0.35f * f.t;
    const std::uint32_t c2 = mix(f.C, f.custom ? kWhite : 0xFF7AB6, 0.5f);
    QLinearGradient gradient(f.CX - d * std::cos(a), f.CY - d * std::sin(a), f.CX + d * std::cos(a),
                             f.CY + d * std::sin(a));
    gradient.setColorAt(0, colour(f.C, A(105 * f.I)));
    // The middle stop is clear but keeps the effect's colour, so the tint thins out towards the
    // centre without shifting to another hue.
    gradient.setColorAt(0.5, colour(f.C, 0));
    gradient.setColorAt(1, colour(c2, A(90 * f.I)));
    gradient.setSpread(QGradient::ReflectSpread);
    f.g.fillRect(QRectF(f.L, f.T, f.W, f.H), gradient);
}

void draw_effect_particles(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(2, f.I);
    const std::uint32_t core = mix(f.C, kWhite, 0.7f);
    for (int i = 0; i < n; ++i) {
        const float x = f.L + rnd(i, 1) * f.W + 0.015f * f.W * std::sin(0.7f * f.t + i);
        // Subtracting the wrapped distance makes particles rise, from 1.05 H below the top edge to
        // 0.05 H above it. The 1.1 H range puts the jump back to the start outside the rectangle,
        // where the particle's centre is hidden.
        const float y =
            f.T + 1.05f * f.H -
            wrap((0.04f + 0.06f * rnd(i, 3)) * f.H * f.t + 1.1f * f.H * rnd(i, 2), 1.1f * f.H);
        const float m = (3 + 6 * rnd(i, 4)) * f.k;
        // Opacity swings between 0.1 and 1, with 1.7 * i keeping neighbours out of step. Intensity
        // dims only the wide halo; the core stays at full strength and grows in number instead.
        const float o = 0.55f + 0.45f * std::sin(2 * f.t + 1.7f * i);
        glow(f.g, x, y, 3.2f * m, f.C, 150 * f.I * o);
        glow(f.g, x, y, 0.9f * m, core, 255 * o);
    }
}

void draw_effect_waves(const LiveEffectContext& ctx) {
    Frame f(ctx);
    // The wave phase below divides by W.
    if (!(f.W > 0))
        return;
    for (int j = 0; j < 3; ++j) {
        // The direction alternates, so the middle wave runs against the other two, and the 1.3 * j
        // offset stops their crests from lining up.
        const float p = (0.8f + 0.3f * j) * f.t * dir(j) + 1.3f * j;
        const float yb = f.T + (0.74f + 0.07f * j) * f.H;
        // The square root softens the effect of intensity on height: at intensity 0.25 the waves
        // are still half as tall as at 1.
        const float a = (0.022f + 0.01f * j) * f.H * std::sqrt(f.I);
        std::vector<QPointF> pts;
        pts.reserve(65);
        for (int i = 0; i <= 64; ++i) {
            const float x = f.L + i * f.W / 64;
            const float u = (x - f.L) * (1.1f + 0.35f * j) * 2 * kPi / f.W;
            // The second, weaker sine runs at 2.3 times the frequency and with the opposite sign
            // of p, so the outline keeps changing shape instead of sliding along rigidly.
            pts.emplace_back(x,
                             yb + a * std::sin(u + p) + 0.3f * a * std::sin(2.3f * u - 0.7f * p));
        }
        // drawPath would also fill the open curve with whatever brush an earlier call left behind.
        f.g.setBrush(Qt::NoBrush);
        f.g.setPen(pen_of(colour(mix(f.C, kWhite, 0.5f), A((90 + 40 * j) * f.I)), 2 * f.k));
        f.g.drawPath(cardinal_spline(pts));

        // The water body reuses the same 65 points, joined by straight segments, and is closed
        // through the two bottom corners. It is painted after the crest line, so it tints the
        // lower half of that stroke.
        QPolygonF body(QList<QPointF>(pts.begin(), pts.end()));
        body << QPointF(f.R, f.B) << QPointF(f.L, f.B);
        QLinearGradient gradient(0, yb - a, 0, f.B + 1);
        gradient.setColorAt(0, colour(mix(f.C, kWhite, 0.35f - 0.15f * j), A((55 + 30 * j) * f.I)));
        gradient.setColorAt(1, colour(f.C, A((25 + 20 * j) * f.I)));
        QPainterPath path;
        path.addPolygon(body);
        path.closeSubpath();
        f.g.fillPath(path, gradient);
    }
}

void draw_effect_light_sweep(const LiveEffectContext& ctx) {
    Frame f(ctx);
    // One pass lasts 4.5. The band's centre goes from 0.35 W left of the rectangle to 0.35 W right
    // of it, and at c = 2.25 it stands on the middle. On a rectangle at least as wide as it is
    // high, the tilted band is outside at both ends, so the restart does not show.
    const float c = wrap(f.t, 4.5f);
    const float b = 0.2f * f.W;
    if (!(b > 0))
        return;
    const std::uint32_t s = mix(f.C, kWhite, 0.8f);
    f.g.save();
    // Moving before rotating puts the origin on the band's centre, so the 20 degrees tilt the band
    // in place. The fill is 2 H tall so that the tilted band still covers the full height.
    f.g.translate(f.L - 0.35f * f.W + 1.7f * f.W * c / 4.5f, f.CY);
    f.g.rotate(20);
    QLinearGradient gradient(-b / 2, 0, b / 2, 0);
    gradient.setColorAt(0, colour(s, 0));
    gradient.setColorAt(0.35, colour(s, A(70 * f.I)));
    gradient.setColorAt(0.5, colour(s, A(150 * f.I)));
    gradient.setColorAt(0.65, colour(s, A(70 * f.I)));
    gradient.setColorAt(1, colour(s, 0));
    f.g.fillRect(QRectF(-b / 2, -f.H, b, 2 * f.H), gradient);
    f.g.restore();
}

void draw_effect_snow(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::uint32_t s = f.custom ? f.C : kWhite;
    const int n = live_effect_item_count(5, f.I);
    for (int i = 0; i < n; ++i) {
        // One random number stands for nearness: it sets size, fall speed and opacity together, so
        // big flakes are also the fast and bright ones. Squaring it in the size keeps most of the
        // range small: 0.5 gives 2.75 k, 1 gives 6.5 k.
        const float g = rnd(i, 1);
        const float size = (1.5f + 5 * g * g) * f.k;
        const float y = f.T - 0.05f * f.H +
                        wrap(1.1f * f.H * rnd(i, 2) + (0.04f + 0.1f * g) * f.H * f.t, 1.1f * f.H);
        const float x = f.L + wrap(0.02f * f.W * std::sin((g + 0.6f) * f.t + i) + rnd(i, 3) * f.W +
                                       0.012f * f.W * f.t,
                                   f.W);
        // Opacity stops growing at intensity 1; above that only the number of flakes rises. The
        // same cap is used in several painters below.
        const float a = (120 + 120 * g) * std::min(f.I, 1.0f);
        // Near flakes are drawn as soft glows, the rest as plain discs, for which size is the
        // diameter.
        if (g > 0.55f)
            glow(f.g, x, y, 2.2f * size, s, a);
        else
            disc(f.g, x, y, size / 2, colour(s, A(a)));
    }
}

void draw_effect_rain(const LiveEffectContext& ctx) {
    Frame f(ctx);
    // A faint dark veil over the whole rectangle comes first, so the drops stand out against it.
    f.g.fillRect(QRectF(f.L, f.T, f.W, f.H),
                 colour(0x080E18, static_cast<int>(std::min(28 * f.I, 255.0f))));
    const std::uint32_t d = f.custom ? f.C : 0xD6E6FF;
    const int n = live_effect_item_count(6, f.I);
    for (int i = 0; i < n; ++i) {
        const float o = rnd(i, 1);
        const float r = (16 + 34 * o) * f.k;
        // y1 is the lower end of the drop. It starts r above the top edge, and after 1.2 H the
        // whole streak has left the bottom as long as r is below 0.1 H.
        const float y1 =
            f.T - r + wrap((1.1f + 0.9f * o) * f.H * f.t + 1.2f * f.H * rnd(i, 2), 1.2f * f.H);
        // The 0.18 here matches the slant of the streak below, so a drop travels along its own
        // line. Change both together, or the rain will appear to slide sideways.
        const float x =
            f.L - 0.05f * f.W + wrap(1.1f * f.W * rnd(i, 3) + 0.18f * (y1 - f.T), 1.1f * f.W);
        const QPointF top(x - 0.18f * r, y1 - r);
        fading_line(f.g, QPointF(x, y1), top, top, d, A((70 + 110 * o) * std::min(f.I, 1.0f)),
                    (0.8f + o) * f.k);
    }
}

void draw_effect_leaves(const LiveEffectContext& ctx) {
    static constexpr std::array<std::uint32_t, 5> kPalette = {0xD9822B, 0xC0392B, 0xE3B23C,
                                                              0x9C5A2B, 0xE86A33};
    Frame f(ctx);
    const int n = live_effect_item_count(7, f.I);
    for (int i = 0; i < n; ++i) {
        const float h = (18 + 18 * rnd(i, 1)) * f.k;
        const float y =
            f.T - 0.12f * f.H +
            wrap((0.06f + 0.05f * rnd(i, 3)) * f.H * f.t + 1.3f * f.H * rnd(i, 2), 1.3f * f.H);
        const float v = std::sin((0.9f + rnd(i, 5)) * f.t + i);
        // The sway is added outside the wrap, so a leaf near an edge swings across it instead of
        // jumping to the other side.
        const float x = f.L + wrap(rnd(i, 4) * f.W + 0.03f * f.W * f.t, f.W) + 0.05f * f.W * v;
        const float flutter = std::cos(1.3f * f.t + i);
        const float spin = (40 + 60 * rnd(i, 6)) * f.t * dir(i) + 37.0f * i;
        const float b = rnd(i, 7);
        const std::uint32_t K =
            f.custom ? mix(f.C, kBlack, 0.3f * b) : kPalette[static_cast<int>(4.999f * b)];
        f.g.save();
        f.g.translate(x, y);
        f.g.rotate(spin);
        // Applied after the rotation call, so the squash acts along the leaf's own short axis,
        // whatever its spin. The height stays between 0.3 and 1 of full size, so the leaf looks as
        // if it tumbles but never collapses to a line.
        f.g.scale(1, 0.3f + 0.7f * std::fabs(flutter));
        QPainterPath leaf;
        leaf.moveTo(-h, 0);
        leaf.cubicTo(-0.3f * h, -0.62f * h, 0.45f * h, -0.5f * h, h, 0);
        leaf.cubicTo(0.45f * h, 0.5f * h, -0.3f * h, 0.62f * h, -h, 0);
        leaf.closeSubpath();
        QLinearGradient gradient(0, -h / 2, 0, h / 2);
        gradient.setColorAt(0, colour(mix(K, kWhite, 0.25f), 235));
        gradient.setColorAt(1, colour(mix(K, kBlack, 0.25f), 235));
        f.g.fillPath(leaf, gradient);
        f.g.setPen(pen_of(colour(mix(K, kBlack, 0.45f), 200), 1.2f * f.k));
        // The vein starts 0.15 h behind the leaf's base, which forms the stem, and stops short of
        // the tip.
        f.g.drawLine(QPointF(-1.15f * h, 0), QPointF(0.85f * h, 0));
        f.g.restore();
    }
}

void draw_effect_stars(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::uint32_t s = f.custom ? f.C : kWhite;
    const int n = live_effect_item_count(8, f.I);
    for (int i = 0; i < n; ++i) {
        const float v = 0.5f + 0.5f * std::sin((1.2f + 2.5f * rnd(i, 3)) * f.t + 2.1f * i);
        const float x = f.L + rnd(i, 1) * f.W, y = f.T + rnd(i, 2) * f.H;
        const float e = rnd(i, 4);
        // The cube leaves most stars tiny: e = 0.5 gives a radius of 1.05 k and e = 1 gives 2.8 k.
        // Those above 0.88 also get a glow and a cross whose arms lengthen as the star brightens.
        const float w = (0.8f + 2 * e * e * e) * f.k;
        disc(f.g, x, y, w, colour(s, A(235 * v)));
        if (e > 0.88f) {
            glow(f.g, x, y, 6 * w, s, 120 * v);
            f.g.setPen(pen_of(colour(s, A(170 * v)), f.k));
            const float half = (0.6f + 0.4f * v) * 7 * w;
            f.g.drawLine(QPointF(x - half, y), QPointF(x + half, y));
            f.g.drawLine(QPointF(x, y - half), QPointF(x, y + half));
        }
    }
    // A shooting star crosses during the first 1.1 of every 5 time units. At t = 10.55 the cycle
    // is 2 and fr is 0.5, the middle of its flight, where the sine makes it brightest; it fades in
    // and out at both ends.
    const float cycle = std::floor(f.t / 5);
    const float fr = (f.t - 5 * cycle) / 1.1f;
    if (fr < 1) {
        const float o = std::sin(kPi * fr);
        // The cycle number seeds the path, so each shooting star starts elsewhere. Adding 1000
        // keeps these seeds away from the low star indexes, which use the same salts 1 and 2.
        const int m = static_cast<int>(cycle) + 1000;
        const float x = f.L + (0.2f + 0.6f * rnd(m, 1)) * f.W + 0.35f * f.W * fr;
        const float y = f.T + (0.05f + 0.25f * rnd(m, 2)) * f.H + 0.14f * f.W * fr;
        // The tail lies along the flight: 0.048 / 0.12 and 0.14 / 0.35 are both 0.4. The vertical
        // parts also use W, so the angle is the same for every aspect ratio.
        const QPointF tail(x - 0.12f * f.W, y - 0.048f * f.W);
        fading_line(f.g, QPointF(x, y), tail, tail, s, A(230 * o), 2 * f.k);
        glow(f.g, x, y, 9 * f.k, s, 220 * o);
    }
}

void draw_effect_bubbles(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::uint32_t q = f.custom ? f.C : mix(f.C, kWhite, 0.55f);
    const int n = live_effect_item_count(9, f.I);
    for (int i = 0; i < n; ++i) {
        const float l = (8 + 28 * rnd(i, 1)) * f.k;
        // The travel is the height plus 2 l at each end. A bubble of radius l is thus entirely out
        // of sight when it wraps from above the top to below the bottom.
        const float m = f.H + 4 * l;
        const float y =
            f.T + f.H + 2 * l - wrap((0.06f + 0.08f * rnd(i, 3)) * f.t * f.H + rnd(i, 2) * m, m);
        const float x = f.L + rnd(i, 4) * f.W + 1.2f * l * std::sin(1.2f * f.t + i);
        const QRectF body(x - l, y - l, 2 * l, 2 * l);
        // Nearly clear in the middle and stronger at the rim, which makes the disc read as a
        // hollow sphere.
        fill_ellipse_gradient(f.g, body, QPointF(x, y), colour(q, 12), colour(q, A(85 * f.I)));
        f.g.setBrush(Qt::NoBrush);
        f.g.setPen(pen_of(colour(kWhite, A(130 * std::min(f.I, 1.0f))), 1.3f * f.k));
        f.g.drawEllipse(body);
        QPainterPath shine;
        shine.addEllipse(QRectF(x - 0.55f * l, y - 0.6f * l, 0.38f * l, 0.24f * l));
        f.g.fillPath(shine, colour(kWhite, 190));
    }
}

void draw_effect_fog(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::uint32_t c = f.custom ? f.C : 0xF2F4F7;
    QLinearGradient haze(0, f.T + 0.55f * f.H, 0, f.B + 1);
    haze.setColorAt(0, colour(c, 0));
    haze.setColorAt(1, colour(c, A(80 * f.I)));
    f.g.fillRect(QRectF(f.L, f.T + 0.55f * f.H, f.W, 0.45f * f.H + 1), haze);
    for (int i = 0; i < 8; ++i) {
        const float radius = (0.3f + 0.25f * rnd(i, 1)) * f.H;
        // Odd patches drift left, and wrap turns their negative distance into a place within the
        // 1.6 W range. There are always 8 patches; intensity changes only their opacity.
        const float x =
            f.L - 0.3f * f.W +
            wrap((0.02f + 0.02f * rnd(i, 3)) * dir(i) * f.t * f.W + 1.6f * f.W * rnd(i, 2),
                 1.6f * f.W);
        const float y = f.T + (0.4f + 0.55f * rnd(i, 4)) * f.H;
        glow(f.g, x, y, radius, c, 70 * f.I);
    }
}

void draw_effect_aurora(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::array<std::uint32_t, 3> ribbons =
        f.custom
            ? std::array<std::uint32_t, 3>{f.C, mix(f.C, kWhite, 0.35f), mix(f.C, 0x8E6BFF, 0.5f)}
            : std::array<std::uint32_t, 3>{0x3DDC97, 0x2BB3C0, 0x8E6BFF};
    for (int j = 0; j < 3; ++j) {
        // Two sines of different frequency and opposite time sign bend the ribbon's middle line.
        // It lies at 0.2, 0.28 and 0.36 of the height for the three ribbons before the bending.
        auto centre = [&](float u) {
            return f.T + (0.2f + 0.08f * j) * f.H +
                   0.06f * f.H * std::sin(2 * kPi * u * 1.1f + 0.5f * f.t + 1.7f * j) +
                   0.025f * f.H * std::sin(2 * kPi * u * 2.7f - 0.33f * f.t + j);
        };
        auto thickness = [&](float u) {
            return (0.09f + 0.06f * (0.5f + 0.5f * std::sin(6 * u + 0.7f * f.t + j))) * f.H;
        };
        auto top = [&](float u) { return centre(u) - thickness(u); };
        auto bottom = [&](float u) { return centre(u) + 0.6f * thickness(u); };
        // The ribbon is cut into 72 upright slices because a linear gradient cannot follow a
        // curve: each slice gets its own vertical fade and its own brightness.
        for (int s = 0; s < 72; ++s) {
            const float u0 = s / 72.0f, u1 = (s + 1) / 72.0f;
            const float t0 = top(u0), t1 = top(u1), b0 = bottom(u0), b1 = bottom(u1);
            QPolygonF slice;
            // The right edge reaches 0.6 past the next slice's start, so anti-aliased borders
            // overlap and leave no thin gaps between slices.
            slice << QPointF(f.L + u0 * f.W, t0) << QPointF(f.L + u1 * f.W + 0.6f, t1)
                  << QPointF(f.L + u1 * f.W + 0.6f, b1) << QPointF(f.L + u0 * f.W, b0);
            QLinearGradient gradient(0, std::min(t0, t1) - 1, 0, std::max(b0, b1) + 1);
            const float a = 125 * f.I * (0.55f + 0.45f * std::sin(18 * u0 - 1.4f * f.t + 2.0f * j));
            gradient.setColorAt(0, colour(ribbons[j], 0));
            // The band extends one thickness above the middle line and 0.6 below it, so the middle
            // is at about 0.62; a peak at 0.72 puts the brightest light in the lower part, with a
            // long fade upwards.
            gradient.setColorAt(0.72, colour(ribbons[j], A(a)));
            gradient.setColorAt(1, colour(ribbons[j], 0));
            gradient.setSpread(QGradient::ReflectSpread);
            QPainterPath path;
            path.addPolygon(slice);
            path.closeSubpath();
            f.g.fillPath(path, gradient);
        }
    }
}

void draw_effect_confetti(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(12, f.I);
    for (int i = 0; i < n; ++i) {
        const float w = (6 + 6 * rnd(i, 1)) * f.k, h = (10 + 8 * rnd(i, 2)) * f.k;
        const float y =
            f.T - 0.05f * f.H +
            wrap((0.12f + 0.1f * rnd(i, 4)) * f.H * f.t + 1.1f * f.H * rnd(i, 3), 1.1f * f.H);
        const float x = f.L + rnd(i, 5) * f.W + 0.03f * f.W * std::sin((1 + rnd(i, 6)) * f.t + i);
        // The cosine is the piece's turn about its own axis. Its sign tells which face shows, with
        // the back darkened, and its size squashes the piece; the 0.08 minimum below keeps it
        // visible edge-on.
        const float v = std::cos((3 + 3 * rnd(i, 7)) * f.t + i);
        std::uint32_t c = pick_effect_colour(ctx, static_cast<std::uint32_t>(i), 8);
        if (v <= 0)
            c = mix(c, kBlack, 0.2f);
        f.g.save();
        f.g.translate(x, y);
        f.g.rotate((90 + 200 * rnd(i, 9)) * f.t + 50.0f * i);
        f.g.scale(1, std::max(std::fabs(v), 0.08f));
        QPainterPath piece;
        if (i % 5 == 0)
            piece.addEllipse(QRectF(-w / 2, -w / 2, w, w));
        else
            piece.addRect(QRectF(-w / 2, -h / 2, w, h));
        f.g.fillPath(piece, colour(c, 240));
        f.g.restore();
    }
}

// Works out where each rocket is in its 2.8 cycle, with the starts spread evenly over it. With n =
// 4, rocket 1 at time 5 has q = 5.7, so e is 2, the phase 0.1 and the seed 131 + 14 + 3 = 148. The
// seed holds for one whole cycle and then changes, which gives each launch a new place and colour.
std::vector<FireworkRocket> firework_rockets(const LiveEffectContext& ctx) {
    const int n = live_effect_item_count(13, ctx.intensity);
    std::vector<FireworkRocket> rockets;
    rockets.reserve(n);
    for (int r = 0; r < n; ++r) {
        const float q = ctx.time + 2.8f * r / n;
        const float e = std::floor(q / 2.8f);
        FireworkRocket rocket;
        rocket.phase = q - 2.8f * e;
        rocket.seed = 131 * r + 7 * static_cast<int>(e) + 3;
        rocket.x = ctx.x + (0.12f + 0.76f * rnd(rocket.seed, 1)) * ctx.width;
        rocket.y = ctx.y + (0.14f + 0.36f * rnd(rocket.seed, 2)) * ctx.height;
        rockets.push_back(rocket);
    }
    return rockets;
}

void draw_effect_fireworks(const LiveEffectContext& ctx) {
    Frame f(ctx);
    for (const FireworkRocket& rocket : firework_rockets(ctx)) {
        const float x = rocket.x, y = rocket.y, d = rocket.phase;
        const int h = rocket.seed;
        const std::uint32_t K = pick_effect_colour(ctx, static_cast<std::uint32_t>(h), 3);
        if (rocket.rising()) {
            // The climb takes the first 0.6 of the phase and slows towards the top: at d = 0.3, u
            // is 0.5 and the rocket has covered 0.75 of the way from the bottom edge to its burst
            // point.
            const float u = 1 - d / 0.6f;
            const float yr = f.B + (1 - u * u) * (y - f.B);
            const QPointF end(x, yr + 0.08f * f.H);
            fading_line(f.g, QPointF(x, yr), end, end, 0xFFE9B0, 200, 2.5f * f.k);
            glow(f.g, x, yr, 8 * f.k, 0xFFE9B0, 230);
            continue;
        }
        // The burst fills the remaining 2.2 of the cycle, so s runs from 0 to 1. Changing the 0.6
        // or the 2.2 means changing the 2.8 in firework_rockets too.
        const float s = (d - 0.6f) / 2.2f;
        const float b = 1 - s;
        // Sparks shoot out fast and then hang: halfway through, the radius is already 1 - 0.125 =
        // 0.875 of its final size.
        const float v = (1 - b * b * b) * (0.14f + 0.1f * rnd(h, 4)) * f.H;
        // A negative base with a fractional exponent gives NaN, so b is held at 0 or more in case
        // rounding carries s past 1.
        const float w = 240 * std::pow(std::max(b, 0.0f), 1.4f);
        if (s < 0.15f)
            glow(f.g, x, y, 1.4f * v + 20 * f.k, mix(K, kWhite, 0.6f), 160 * (1 - s / 0.15f));
        // Grows with the square of s, like a fall under gravity, and is added to every spark alike
        // so the whole burst sinks.
        const float droop = 0.07f * f.H * s * s;
        for (int i = 0; i < 46; ++i) {
            const int m = h + i;
            const float angle = 2 * kPi * i / 46 + 0.12f * rnd(m, 5);
            const float dist = (0.82f + 0.18f * rnd(m, 6)) * v;
            const float cs = std::cos(angle), sn = std::sin(angle);
            const QPointF head(x + dist * cs, y + dist * sn + droop);
            const float tail_len = 2 * f.k + 0.22f * v * b;
            const QPointF tail(head.x() - tail_len * cs, head.y() - tail_len * sn - 0.15f * droop);
            // Puts the gradient's clear end 0.01 past the tail, along the same line. The 1e-6
            // floor prevents a division by zero when head and tail coincide.
            const QPointF beyond =
                tail + (tail - head) * (0.01 / std::max(1e-6, std::hypot(tail.x() - head.x(),
                                                                         tail.y() - head.y())));
            const std::uint32_t c = (i % 3 == 0) ? mix(K, kWhite, 0.55f) : K;
            fading_line(f.g, head, tail, beyond, c, A(w), 3 * f.k);
            // In the second half of the burst the glowing heads flicker, each in its own phase;
            // before that they burn steadily.
            const float z = s > 0.5f ? 0.5f + 0.5f * std::sin(30 * f.t + i) : 1.0f;
            glow(f.g, head.x(), head.y(), 7 * f.k, c, w * z);
        }
    }
}

void draw_effect_balloons(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(14, f.I);
    for (int i = 0; i < n; ++i) {
        const float l = (30 + 20 * rnd(i, 1)) * f.k;
        // The extra 7 l makes room for the string, which ends 4.2 l below the balloon's centre. At
        // the end of the rise the centre is 5.8 l above the top edge, so the string's end is 1.6 l
        // above it before the balloon starts again below.
        const float m = f.H + 7 * l;
        const float y =
            f.T + f.H + 1.2f * l - wrap((0.07f + 0.05f * rnd(i, 3)) * f.t * f.H + rnd(i, 2) * m, m);
        const float s = std::sin(0.8f * f.t + i);
        const float x = f.L + (0.05f + 0.9f * rnd(i, 4)) * f.W + 24 * f.k * s;
        const std::uint32_t K = pick_effect_colour(ctx, static_cast<std::uint32_t>(i), 5);
        const float yb = y + l;
        QPainterPath string;
        string.moveTo(x, yb + 0.12f * l);
        // The string's bends scale with s, the same sine that moves the balloon sideways, so it
        // swings with the motion and hangs straight when s is 0.
        string.cubicTo(x - 0.6f * s * l, yb + 1.2f * l, x + 0.6f * s * l, yb + 2.2f * l,
                       x - 0.3f * s * l, yb + 3.2f * l);
        f.g.setBrush(Qt::NoBrush);
        f.g.setPen(pen_of(colour(0xEEEEEE, 150), 1.2f * f.k));
        f.g.drawPath(string);
        QPainterPath knot;
        // The knot's tip reaches slightly into the balloon, and the body painted next covers it,
        // so no gap shows between them.
        knot.moveTo(x, yb - 0.04f * l);
        knot.lineTo(x - 0.14f * l, yb + 0.16f * l);
        knot.lineTo(x + 0.14f * l, yb + 0.16f * l);
        knot.closeSubpath();
        f.g.fillPath(knot, colour(mix(K, kBlack, 0.25f), 245));
        // The gradient's bright centre is moved up and left to suggest light from that side; the
        // small white glow afterwards sits near the same spot.
        fill_ellipse_gradient(f.g, QRectF(x - 0.85f * l, y - l, 1.7f * l, 2 * l),
                              QPointF(x - 0.306f * l, y - 0.4f * l),
                              colour(mix(K, kWhite, 0.45f), 248),
                              colour(mix(K, kBlack, 0.18f), 248));
        glow(f.g, x - 0.34f * l, y - 0.48f * l, 0.28f * l, kWhite, 200);
    }
}

void draw_effect_hearts(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(15, f.I);
    for (int i = 0; i < n; ++i) {
        const float c = (12 + 20 * rnd(i, 1)) * f.k * (1 + 0.08f * std::sin(4 * f.t + i));
        const float g = f.H + 4 * c;
        const float y =
            f.T + f.H + 2 * c - wrap((0.06f + 0.06f * rnd(i, 3)) * f.t * f.H + rnd(i, 2) * g, g);
        // Hearts fade out over the top 35 percent of the rectangle: at 0.07 H below the top edge
        // the factor is 0.2. The test on H avoids dividing by zero.
        const float a = f.H > 0 ? std::clamp((y - f.T) / (0.35f * f.H), 0.0f, 1.0f) : 0.0f;
        const float x = f.L + rnd(i, 4) * f.W + 30 * f.k * std::sin(1.1f * f.t + i);
        const std::uint32_t K =
            f.custom ? mix(f.C, kWhite, 0.3f * rnd(i, 5)) : mix(0xFF4D6D, 0xFF9FB2, rnd(i, 5));
        glow(f.g, x, y, 1.9f * c, K, 70 * a);
        QPainterPath heart;
        // Two mirrored curves: from the lower tip up the left lobe to the notch at 0.3 c above the
        // centre, then down the right lobe to the tip.
        heart.moveTo(x, y + c);
        heart.cubicTo(x - 1.25f * c, y + 0.2f * c, x - 0.65f * c, y - 0.85f * c, x, y - 0.3f * c);
        heart.cubicTo(x + 0.65f * c, y - 0.85f * c, x + 1.25f * c, y + 0.2f * c, x, y + c);
        heart.closeSubpath();
        QLinearGradient gradient(x, y - c, x, y + c);
        gradient.setColorAt(0, colour(mix(K, kWhite, 0.3f), A(235 * a)));
        gradient.setColorAt(1, colour(mix(K, kBlack, 0.1f), A(235 * a)));
        f.g.fillPath(heart, gradient);
    }
}

void draw_effect_shapes(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(16, f.I);
    for (int i = 0; i < n; ++i) {
        const float r = (16 + 36 * rnd(i, 1)) * f.k;
        // Shapes wrap over the width plus 2 r, starting r outside, so their centre jumps only when
        // it is a full radius beyond the edge. The height is handled the same way, but with the
        // distance subtracted, so they rise.
        const float x =
            f.L - r +
            wrap((10 + 20 * rnd(i, 3)) * f.k * f.t * dir(i) + rnd(i, 2) * f.W, f.W + 2 * r);
        const float y =
            f.T - r + wrap(rnd(i, 4) * f.H - (8 + 16 * rnd(i, 5)) * f.k * f.t, f.H + 2 * r);
        // Gives 0 to 4: circle, triangle, square, hexagon, and a plus sign that is drawn as two
        // lines with nothing to fill.
        const int form = static_cast<int>(4.999f * rnd(i, 6));
        const std::uint32_t c = (i % 2 == 1) ? mix(f.C, kWhite, 0.5f) : f.C;
        f.g.save();
        f.g.translate(x, y);
        f.g.rotate((10 + 30 * rnd(i, 7)) * dir(i) * f.t + 23.0f * i);
        QPen outline = pen_of(colour(c, A(165 * std::min(f.I, 1.0f))), 2.4f * f.k);
        outline.setJoinStyle(Qt::MiterJoin);
        if (form == 4) {
            f.g.setPen(outline);
            f.g.drawLine(QPointF(-0.6f * r, 0), QPointF(0.6f * r, 0));
            f.g.drawLine(QPointF(0, -0.6f * r), QPointF(0, 0.6f * r));
            // This branch leaves the loop body early, so it has to undo the save itself; otherwise
            // the rotation would carry over to the next shape.
            f.g.restore();
            continue;
        }
        QPainterPath shape;
        if (form == 0) {
            shape.addEllipse(QRectF(-r, -r, 2 * r, 2 * r));
        } else {
            const int corners = form == 1 ? 3 : form == 2 ? 4 : 6;
            QPolygonF polygon;
            for (int j = 0; j < corners; ++j) {
                // Subtracting a quarter turn puts the first corner straight up, before the item's
                // own rotation is applied.
                const float a = 2 * kPi * j / corners - kPi / 2;
                polygon << QPointF(r * std::cos(a), r * std::sin(a));
            }
            shape.addPolygon(polygon);
            shape.closeSubpath();
        }
        if (rnd(i, 8) > 0.5f)
            f.g.fillPath(shape, colour(c, A(34 * f.I)));
        f.g.strokePath(shape, outline);
        f.g.restore();
    }
}

void draw_effect_network(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const int n = live_effect_item_count(17, f.I);
    std::array<QPointF, 64> nodes; // 10 + 34 x 1.5 at most
    // At intensity 1.5 the count is 61, within the array; the limit keeps a higher intensity from
    // writing past its end.
    const int used = std::min<int>(n, nodes.size());
    for (int i = 0; i < used; ++i) {
        // The distance from 1 of a value wrapped at 2 is a zigzag: 0.5 gives 0.5, 1 gives 0, 1.5
        // gives 0.5. Nodes therefore bounce between opposite edges, without ever jumping or
        // leaving the rectangle.
        const float x =
            f.L + f.W * std::fabs(wrap((0.02f + 0.03f * rnd(i, 2)) * f.t + 2 * rnd(i, 1), 2) - 1);
        const float y =
            f.T + f.H * std::fabs(wrap((0.02f + 0.03f * rnd(i, 4)) * f.t + 2 * rnd(i, 3), 2) - 1);
        nodes[i] = QPointF(x, y);
    }
    const float reach = 0.24f * f.H;
    for (int i = 0; i < used; ++i)
        for (int j = i + 1; j < used; ++j) {
            const float d = static_cast<float>(
                std::hypot(nodes[i].x() - nodes[j].x(), nodes[i].y() - nodes[j].y()));
            // Passing this test means reach is above 0, so the division d / reach below is sound
            // even for a rectangle of no height. Links fade from full strength at distance 0 to
            // nothing at reach.
            if (!(d < reach))
                continue;
            f.g.setPen(
                pen_of(colour(f.C, A(150 * std::min(f.I, 1.0f) * (1 - d / reach))), 1.3f * f.k));
            f.g.drawLine(nodes[i], nodes[j]);
        }
    const QColor core = colour(mix(f.C, kWhite, 0.6f), 255);
    // Nodes come after the links so that their dots cover the line ends.
    for (int i = 0; i < used; ++i) {
        glow(f.g, nodes[i].x(), nodes[i].y(), 9 * f.k, f.C, 150);
        disc(f.g, nodes[i].x(), nodes[i].y(), 2.6f * f.k, core);
    }
}

void draw_effect_lines(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const float s = 70 * f.k;
    // With a spacing of 0 the loop below would never advance to its end.
    if (!(s > 0))
        return;
    // Every third line is bold, so the pattern repeats after three spacings. Wrapping the shift at
    // p lets it restart on an identical picture; wrapping at s would make the bold lines jump.
    const float p = 3 * s;
    const float d = wrap(60 * f.k * f.t, p);
    for (int j = 0;; ++j) {
        // Lines run at 45 degrees and therefore lean right by H over their height. Starting H + p
        // to the left makes sure the upper left corner is covered at every shift.
        const float e = -f.H - p + j * s;
        if (!(e < f.W + s))
            break;
        const bool bold = j % 3 == 0;
        f.g.setPen(pen_of(colour(f.C, A((bold ? 85 : 38) * f.I)), (bold ? 3 : 1.6f) * f.k));
        f.g.drawLine(QPointF(f.L + e + d, f.B), QPointF(f.L + e + d + f.H, f.T));
    }
}

void draw_effect_rings(const LiveEffectContext& ctx) {
    Frame f(ctx);
    glow(f.g, f.CX, f.CY, 0.3f * f.H, f.C, (0.7f + 0.3f * std::sin(2 * f.t)) * 60 * f.I);
    f.g.setBrush(Qt::NoBrush);
    for (int j = 0; j < 5; ++j) {
        // The five rings are 0.2 of a cycle apart. Each grows to 0.55 of the diagonal, just beyond
        // the corners, which are at 0.5.
        const float g = wrap(j / 5.0f + 0.18f * f.t, 1);
        const float radius = 0.55f * std::hypot(f.W, f.H) * g;
        // Two factors hide the restart: min(8 g, 1) fades a ring in over the first eighth of its
        // growth, and the power takes it down to nothing at the end.
        const float a = std::pow(1 - g, 1.6f) * 170 * f.I * std::min(8 * g, 1.0f);
        f.g.setPen(pen_of(colour(f.C, A(a)), (2 + 6 * (1 - g)) * f.k));
        f.g.drawEllipse(QPointF(f.CX, f.CY), radius, radius);
    }
}

void draw_effect_mosaic(const LiveEffectContext& ctx) {
    Frame f(ctx);
    if (!(f.W > 0) || !(f.H > 0))
        return;
    const float cw = f.W / 16;
    // Picks the row count that makes cells nearly square: 1920 by 1080 gives 16 columns and 9
    // rows. A very flat strip would round to 0 rows, hence the minimum of 1.
    const int rows = std::max(1L, std::lroundf(16 * f.H / f.W));
    const float ch = f.H / rows;
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < 16; ++b) {
            const int n = 16 * a + b;
            // The term in a + b shifts the phase along the diagonal, so brightness runs across the
            // grid as a ripple on top of each cell's random phase.
            const float g =
                0.5f + 0.5f * std::sin(6.28f * rnd(n, 1) + 1.2f * f.t + 0.35f * (a + b));
            const std::uint32_t c = rnd(n, 2) >= 0.5f ? mix(f.C, kWhite, 0.5f) : f.C;
            // The inset of 1.5 k per side leaves gaps of 3 k between cells. Cubing g keeps most of
            // the swing dim, with short bright peaks: 0.5 becomes 0.125.
            f.g.fillRect(QRectF(f.L + b * cw + 1.5f * f.k, f.T + a * ch + 1.5f * f.k, cw - 3 * f.k,
                                ch - 3 * f.k),
                         colour(c, A(62 * f.I * g * g * g)));
        }
}

void draw_effect_dot_wave(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const float s = 38 * f.k;
    // A step of 0 would keep both loops running forever, and the wave divides by H.
    if (!(s > 0) || !(f.H > 0))
        return;
    for (float y = s / 2; y < f.H; y += s)
        for (float x = s / 2; x < f.W; x += s) {
            const float px = f.L + x, py = f.T + y;
            const float r = std::hypot(px - f.CX, py - f.CY);
            // The wave spreads outwards from the centre, one wavelength being about 0.63 H. The
            // same value moves a dot up to 8 k up or down and sets its size, whiteness and
            // opacity, so these all peak together.
            const float v = std::sin(10 * r / f.H - 2.2f * f.t);
            const float a = 0.5f + 0.5f * v;
            disc(f.g, px, py + 8 * f.k * v, (1.8f + 3.6f * a) * f.k,
                 colour(mix(f.C, kWhite, 0.3f * a), A((50 + 150 * a) * std::min(f.I, 1.0f))));
        }
}

void draw_effect_bokeh(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const std::array<std::uint32_t, 4> colours = {
        f.C, mix(f.C, 0xFFD58A, 0.5f), mix(f.C, kWhite, 0.5f),
        f.custom ? mix(f.C, kBlack, 0.2f) : mix(f.C, 0xFF7AB6, 0.45f)};
    const int n = live_effect_item_count(22, f.I);
    for (int i = 0; i < n; ++i) {
        const float m = (0.03f + 0.07f * rnd(i, 1)) * f.H;
        const float x =
            f.L - m +
            wrap(f.t * dir(i) * f.k * (8 + 14 * rnd(i, 3)) + rnd(i, 2) * f.W, f.W + 2 * m);
        const float y = f.T + rnd(i, 4) * f.H + 20 * f.k * std::sin(0.4f * f.t + i);
        const float v = 0.65f + 0.35f * std::sin((0.8f + rnd(i, 5)) * f.t + 1.3f * i);
        const std::uint32_t c = colours[i % 4];
        const QRectF body(x - m, y - m, 2 * m, 2 * m);
        // The rim is stronger than the middle, 95 against 55, as in an out-of-focus light spot; a
        // thin outline sharpens it further.
        fill_ellipse_gradient(f.g, body, QPointF(x, y), colour(c, A(55 * f.I * v)),
                              colour(c, A(95 * f.I * v)));
        f.g.setBrush(Qt::NoBrush);
        f.g.setPen(pen_of(colour(mix(c, kWhite, 0.4f), A(80 * f.I * v)), 1.5f * f.k));
        f.g.drawEllipse(body);
    }
}

void draw_effect_lens_flare(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const float x = f.L + (0.15f + 0.7f * (0.5f + 0.5f * std::sin(0.25f * f.t))) * f.W;
    const float y = f.T + (0.18f + 0.06f * std::cos(0.3f * f.t)) * f.H;
    const std::uint32_t lc = mix(f.C, 0xFFF2D0, 0.6f);
    glow(f.g, x, y, 0.24f * f.H, lc, 150 * f.I);
    glow(f.g, x, y, 0.05f * f.H, kWhite, 240);
    if (f.W > 0) {
        QLinearGradient streak(x - 0.45f * f.W, 0, x + 0.45f * f.W, 0);
        streak.setColorAt(0, colour(lc, 0));
        streak.setColorAt(0.5, colour(kWhite, A(170 * f.I)));
        streak.setColorAt(1, colour(lc, 0));
        f.g.fillRect(QRectF(x - 0.45f * f.W, y - 2 * f.k, 0.9f * f.W, 4 * f.k), streak);
    }
    // p is the place along the line from the light through the centre of the rectangle, q the
    // radius as a part of the height, and c the tint.
    static constexpr struct {
        float p, q;
        std::uint32_t c;
    } kGhosts[] = {{0.35f, 0.04f, 0x7FD8FF},
                   {0.55f, 0.07f, 0xB28DFF},
                   {0.8f, 0.03f, 0xFFC86B},
                   {1.0f, 0.11f, 0x8BFFB0},
                   {1.25f, 0.05f, 0xFF8FB1}};
    for (const auto& ghost : kGhosts) {
        const std::uint32_t c = f.custom ? mix(f.C, ghost.c, 0.3f) : ghost.c;
        // p = 0.5 falls on the centre and p = 1 on the mirror image of the light. With the light
        // at x = 20 and the centre at 50, p = 0.35 gives 41, p = 1 gives 80 and p = 1.25 gives 95,
        // so ghosts slide opposite to the light.
        const float gx = x + ghost.p * 2 * (f.CX - x), gy = y + ghost.p * 2 * (f.CY - y);
        const float r = ghost.q * f.H;
        disc(f.g, gx, gy, r, colour(c, A(38 * f.I)));
        f.g.setBrush(Qt::NoBrush);
        f.g.setPen(pen_of(colour(c, A(60 * f.I)), 1.5f * f.k));
        f.g.drawEllipse(QPointF(gx, gy), r, r);
    }
}

void draw_effect_vignette(const LiveEffectContext& ctx) {
    Frame f(ctx);
    if (!(f.W > 0) || !(f.H > 0))
        return;
    // Breathes between 0.5 and 1, driving both the darkness and how far it reaches inwards.
    const float b = 0.75f + 0.25f * std::sin(1.1f * f.t);
    const std::uint32_t v = f.custom ? f.C : kBlack;
    // The ellipse is larger than the rectangle but shares its centre. Corners lie at about 0.89 of
    // the way to the rim, so even they stay a little below the full edge alpha.
    const QRectF ellipse(f.L - 0.25f * f.W, f.T - 0.35f * f.H, 1.5f * f.W, 1.7f * f.H);
    const float rx = static_cast<float>(ellipse.width() / 2),
                ry = static_cast<float>(ellipse.height() / 2);
    // The blend factors run from the rim (position 0) to the centre (1): clear from the centre
    // out to 1 - (0.3 + 0.12 b) of the way, then darkening to full at the rim.
    const float edge = std::min(0.55f + 0.3f * f.I, 1.0f) * 255 * b;
    QRadialGradient gradient(QPointF(0, 0), rx);
    gradient.setColorAt(0, colour(v, 0));
    gradient.setColorAt(1 - (0.3f + 0.12f * b), colour(v, 0));
    gradient.setColorAt(1, colour(v, A(edge)));
    gradient.setSpread(QGradient::PadSpread);
    QBrush brush(gradient);
    QTransform transform;
    transform.translate(ellipse.center().x(), ellipse.center().y());
    transform.scale(1, ry / rx);
    brush.setTransform(transform);
    f.g.fillRect(QRectF(f.L, f.T, f.W, f.H), brush);
}

// Takes the time separately as a double, since a float would lose the exact frame number at long
// times. A negative or non-finite time counts as 0.
void draw_effect_old_film(const LiveEffectContext& ctx, double time) {
    Frame f(ctx);
    const double since = std::isfinite(time) ? std::max(time, 0.0) : 0.0;
    // All random draws below are seeded from this step number, so the picture changes 24 times per
    // time unit and stands still in between, however often it is drawn.
    const int fr = static_cast<int>(std::floor(24 * since));
    const QRectF all(f.L, f.T, f.W, f.H);
    const float I1 = std::min(f.I, 1.0f);
    f.g.fillRect(all, colour(f.custom ? f.C : 0x8A5A24, A(48 * f.I)));
    f.g.fillRect(all, colour(kWhite, A(14 * f.I * rnd(fr, 3))));
    // The number of specks follows the area, which keeps their density even: 1920 by 1080 at
    // intensity 1 gives 2200, and a tiny rectangle still gets 200.
    const int specks = 200 + static_cast<int>(2000 * f.I * f.W * f.H / 2073600);
    const QColor light = colour(kWhite, A(50 * I1)), dark = colour(kBlack, A(60 * I1));
    for (int j = 0; j < specks; ++j) {
        // The large stride gives successive steps separate ranges of seeds at that size. With a
        // stride of 1 the next step would reuse nearly all specks, shifted by one index.
        const int m = 7919 * fr + j;
        const float side = (1 + 1.6f * rnd(m, 1)) * f.k;
        f.g.fillRect(QRectF(f.L + rnd(m, 2) * f.W, f.T + rnd(m, 3) * f.H, side, side),
                     j % 2 == 0 ? light : dark);
    }
    const int scratches = rnd(fr, 9) < 0.6f ? 1 : 2;
    f.g.setPen(pen_of(colour(0xF5F0E6, A(75 * I1)), 1.2f * f.k));
    for (int j = 0; j < scratches; ++j) {
        const int m = 3 * fr + j;
        // Each scratch has its own place, but the slant is drawn from fr alone, so two scratches
        // in one step lean the same way.
        const float x = f.L + rnd(m, 10) * f.W;
        f.g.drawLine(QPointF(x, f.T), QPointF(x + 6 * f.k * (rnd(fr, 11) - 0.5f), f.B));
    }
    // Up to three dark blots per step, each kept or dropped by its own draw.
    for (int j = 0; j < 3; ++j) {
        const int m = 5 * fr + j;
        if (!(rnd(m, 12) < 0.5f))
            continue;
        const float w = (2 + 5 * rnd(m, 13)) * f.k;
        const float h = (0.5f + rnd(m, 16)) * w;
        QPainterPath blot;
        blot.addEllipse(QRectF(f.L + rnd(m, 14) * f.W, f.T + rnd(m, 15) * f.H, w, h));
        f.g.fillPath(blot, colour(0x1A1410, 110));
    }
}

void draw_effect_light_rays(const LiveEffectContext& ctx) {
    Frame f(ctx);
    const float x0 = f.L + 0.18f * f.W + 0.04f * f.W * std::sin(0.2f * f.t);
    const float y0 = f.T - 0.1f * f.H;
    const std::uint32_t rc = mix(f.C, 0xFFF4D6, 0.65f);
    // The light sits above the rectangle near its left end; a length of 1.2 diagonals carries the
    // rays past the farthest corner from there.
    const float v = 1.2f * std::hypot(f.W, f.H);
    constexpr float kDeg = kPi / 180;
    for (int i = 0; i < 9; ++i) {
        // Rays fan out from 25 to 105 degrees in steps of 10, each swaying by 3 degrees. Angles
        // grow clockwise because y points down, so 90 is straight down.
        const float a = (25 + 10 * i + 3 * std::sin(1.9f * i + 0.35f * f.t)) * kDeg;
        // This is the half-angle: a ray opens 2.4 to 6.8 degrees in all.
        const float h = (1.2f + 2.2f * rnd(i, 1)) * kDeg;
        QPolygonF ray;
        ray << QPointF(x0, y0) << QPointF(x0 + v * std::cos(a - h), y0 + v * std::sin(a - h))
            << QPointF(x0 + v * std::cos(a + h), y0 + v * std::sin(a + h));
        QLinearGradient gradient(x0, y0, x0 + 0.85f * v * std::cos(a),
                                 y0 + 0.85f * v * std::sin(a));
        gradient.setColorAt(0, colour(rc, A((0.6f + 0.4f * std::sin(0.7f * f.t + i)) *
                                            (28 + 42 * rnd(i, 2)) * f.I)));
        gradient.setColorAt(1, colour(rc, 0));
        gradient.setSpread(QGradient::ReflectSpread);
        QPainterPath path;
        path.addPolygon(ray);
        path.closeSubpath();
        f.g.fillPath(path, gradient);
    }
    // Painted last, to cover the point where all the rays meet.
    glow(f.g, x0, y0 + 0.08f * f.H, 0.3f * f.H, rc, 120 * f.I);
}

void draw_effect_parallax(const LiveEffectContext& ctx) {
    Frame f(ctx);
    for (int i = 0; i < 6; ++i) {
        // The sway has no term that depends on i, so all six glows move together as one group,
        // sideways and vertically at different rates.
        const float x = f.L + rnd(i, 2) * f.W + 0.08f * f.W * std::sin(0.45f * f.t);
        const float y = f.T + rnd(i, 3) * f.H + 0.05f * f.H * std::cos(0.35f * f.t);
        const float radius = (0.08f + 0.1f * rnd(i, 1)) * f.H;
        glow(f.g, x, y, radius, (i % 2 == 1) ? mix(f.C, kWhite, 0.5f) : f.C, 55 * f.I);
    }
}

// Maps an effect id to its painter. An unknown id returns an empty value, so callers must test the
// result before calling it. A new effect with a varying number of items also needs its case in
// live_effect_item_count.
LiveEffectPaint live_effect_paint_for(int id) {
    switch (id) {
    case 1:
        return draw_effect_gradient;
    case 2:
        return draw_effect_particles;
    case 3:
        return draw_effect_waves;
    case 4:
        return draw_effect_light_sweep;
    case 5:
        return draw_effect_snow;
    case 6:
        return draw_effect_rain;
    case 7:
        return draw_effect_leaves;
    case 8:
        return draw_effect_stars;
    case 9:
        return draw_effect_bubbles;
    case 10:
        return draw_effect_fog;
    case 11:
        return draw_effect_aurora;
    case 12:
        return draw_effect_confetti;
    case 13:
        return draw_effect_fireworks;
    case 14:
        return draw_effect_balloons;
    case 15:
        return draw_effect_hearts;
    case 16:
        return draw_effect_shapes;
    case 17:
        return draw_effect_network;
    case 18:
        return draw_effect_lines;
    case 19:
        return draw_effect_rings;
    case 20:
        return draw_effect_mosaic;
    case 21:
        return draw_effect_dot_wave;
    case 22:
        return draw_effect_bokeh;
    case 23:
        return draw_effect_lens_flare;
    case 24:
        return draw_effect_vignette;
    case kLiveEffectOldFilm:
        // The old film painter takes a second argument, so it is wrapped to fit the common
        // signature, with the context's own time passed on.
        return [](const LiveEffectContext& c) { draw_effect_old_film(c, c.time); };
    case 26:
        return draw_effect_light_rays;
    case kLiveEffectParallax:
        return draw_effect_parallax;
    default:
        return {};
    }
}

} // namespace vemo::montage
