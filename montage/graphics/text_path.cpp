/*
 * Paints text as filled and stroked glyph outlines, building the effects up in layers from back to
 * front. draw_text_path resolves the font and lays out the outline, then hands it to
 * draw_text_effects, which can also be given a finished path. The layer order is fixed by the
 * code, not by the order of the effects list: box, shadows, halo, one outline stroke, then the
 * letters.
 */
#include "montage/graphics/text_path.h"

#include "platform/fonts.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace vemo::montage {
namespace {

bool has(const std::vector<int>& effects, int id) {
    return std::find(effects.begin(), effects.end(), id) != effects.end();
}

// A layer colour at alpha x (0..1 of full), truncated as 8 bits.
QColor at_alpha(QRgb rgb, double x) {
    // Truncation means half alpha gives 127, not 128. The alpha byte of rgb itself is ignored, so
    // callers multiply it in through x.
    const int a = static_cast<int>(std::clamp(x * 255.0, 0.0, 255.0));
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), a);
}

QPen round_pen(const QColor& colour, double width) {
    QPen pen(colour, width);
    // Round joins keep wide strokes from growing spikes at the sharp corners of glyphs.
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void draw_text_effects(QPainter& g, const QPainterPath& path, QRgb colour,
                       const std::vector<int>& effects, float scale) {
    if (path.isEmpty())
        return;
    // The colour's own alpha as a fraction; every layer below is multiplied by it, so a fading
    // text takes its effects along.
    const double j = qAlpha(colour) / 255.0;
    const double s = std::max(scale, 0.2f);
    constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
    const bool neon = has(effects, kEffectNeon);
    const bool glow = has(effects, kEffectGlow);
    const bool thick = has(effects, kEffectThickOutline);
    const bool outline = has(effects, kEffectOutline) || has(effects, kEffectOutlineShadow);

    const QPainter::RenderHints hints = g.renderHints();
    g.setRenderHint(QPainter::Antialiasing, true);

    const bool box = has(effects, kEffectBackgroundBox);
    const bool highlight = has(effects, kEffectColourHighlight);
    if (box || highlight) {
        const QRectF b = path.boundingRect();
        const double pad = 18 * s;
        // At scale 1 the box reaches 18 px past the sides and 10.8 px past the top and bottom.
        const QRectF r(b.x() - pad, b.y() - 0.6 * pad, b.width() + 2 * pad, b.height() + 1.2 * pad);
        // One rectangle serves both effects: the highlight takes the text's colour, stronger
        // (0.55) when the box is also asked for than alone (0.35).
        g.fillRect(r, highlight ? at_alpha(colour, (box ? 0.55 : 0.35) * j)
                                : at_alpha(kBlack, 0.55 * j));
    }
    if (has(effects, kEffectSoftShadow)) {
        for (int i = 1; i <= 3; ++i) {
            // Three faint copies at 2.6, 3.2 and 3.8 px for scale 1; where they overlap the shadow
            // is darker, which softens its edge.
            const double d = 2 * s + 0.6 * s * i;
            g.fillPath(path.translated(d, d), at_alpha(kBlack, 0.14 * j));
        }
    }
    if (has(effects, kEffectShadow) || has(effects, kEffectOutlineShadow))
        g.fillPath(path.translated(3 * s, 3 * s), at_alpha(kBlack, 0.65 * j));
    if (neon || glow) {
        const QColor halo = neon ? at_alpha(colour, 0.16 * j) : at_alpha(kWhite, 0.12 * j);
        // Strokes 16, 12, 8 and 4 px wide at scale 1 pile up, so the halo is densest near the
        // outline and fades outwards.
        for (int n = 4; n >= 1; --n)
            g.strokePath(path, round_pen(halo, 4 * n * s));
    }
    // Only one of these strokes is drawn, with neon first, then thick, glow and plain outline. A
    // stroke is centred on the outline, so about half its width shows outside opaque letters.
    if (neon)
        g.strokePath(path, round_pen(at_alpha(colour, 0.95 * j), 8 * s));
    else if (thick)
        g.strokePath(path, round_pen(at_alpha(kBlack, 0.95 * j), 8 * s));
    else if (glow)
        g.strokePath(
            path,
            round_pen(outline ? at_alpha(kBlack, 0.95 * j) : at_alpha(kWhite, 0.75 * j), 6 * s));
    else if (outline)
        g.strokePath(path, round_pen(at_alpha(kBlack, 0.95 * j), 4 * s));

    // Filled last to cover the inner half of the strokes. Neon letters are white, as their halo
    // and stroke carry the colour.
    g.fillPath(path, neon ? at_alpha(kWhite, j) : QColor::fromRgba(colour));
    g.setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
}

void draw_text_path(QPainter& g, const QString& text, const QString& family, int style,
                    float em_size, const QRectF& layout, const TextFormat* format, QRgb colour,
                    const std::vector<int>& effects, float scale) {
    if (text.isEmpty())
        return;
    const std::string stored = family.toStdString();
    const QString installed = installed_font_family(stored);
    if (installed.isEmpty())
        return;
    // Boldness is looked up by the stored name, because the installed family put in its place may
    // not tell it.
    const QFont font =
        text_font(installed, style, em_size, vemo::platform::design_family_is_bold(stored));
    const QPainterPath path = text_outline_path(text, font, layout, format);
    draw_text_effects(g, path, colour, effects, scale);
}

} // namespace vemo::montage
