/*
 * Paints one graphic, a picture or a shape with optional text on top, into a rectangle of a
 * QPainter. Each call first condenses the state into a Look with clamped opacity, draw-in
 * progress, pen width and colours, and the drawing functions read from that. The draw-in shows
 * differently by kind: pictures are wiped in, lines grow, and other outlines are traced while fill
 * and text fade in. Clips, transforms and opacity are set between save and restore, so the painter
 * comes back as it was given.
 */
#include "montage/graphics/graphic_drawing.h"

#include "montage/graphics/shape_paths.h"
#include "montage/graphics/text_motion.h"
#include "montage/graphics/text_path.h"
#include "platform/fonts.h"

#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vemo::montage {
namespace {

// These codes are the shapes that need their own drawing path; other codes go to draw_shape.
constexpr int kShapeLine = 13;
constexpr int kShapeArrowLine = 14;
constexpr int kShapeDoubleArrow = 15;
constexpr int kShapeCircularArrow = 21;

QColor colour_of(std::int32_t rgb, int alpha) {
    // The colour is packed as 0xRRGGBB, so 0xFF8000 gives 255, 128, 0. Bits above the low 24 are
    // ignored.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, std::clamp(alpha, 0, 255));
}

// A pen as the design's drawing library makes it: flat caps and clipped miter joins with a
// miter length of 10 stroke widths (Qt counts the miter from the join's centre: half of that).
QPen plain_pen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(5);
    return pen;
}

QPen round_joined_pen(const QColor& colour, double width) {
    QPen pen = plain_pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPen round_capped_pen(const QColor& colour, double width) {
    QPen pen = plain_pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Everything one call derives from the state before painting.
struct Look {
    // A reference, not a copy: the Graphic must outlive the Look.
    const vemo::Graphic& state;
    QRectF rect;
    int alpha;        // A
    double opacity;   // clamped
    double s;         // pixel scale
    float progress;   // p
    bool revealing;   // the draw-in is under way
    double fade;      // F
    double pen_width; // Wp
    QColor fill, outline, line;
};

Look look_of(const vemo::Graphic& state, const QRectF& rect, float scale) {
    // NaN is caught first because std::clamp would pass it on and lround has no defined result for
    // it. A NaN opacity hides the graphic, while a NaN progress below counts as fully drawn.
    const double opacity = std::isnan(state.opacity) ? 0.0 : std::clamp(state.opacity, 0.0, 1.0);
    const int a = static_cast<int>(std::lround(opacity * 255));
    const float p = std::isnan(state.draw_progress)
                        ? 1.0f
                        : std::clamp(static_cast<float>(state.draw_progress), 0.0f, 1.0f);
    const bool revealing = p < 0.999f;
    const double s = std::max(scale, 0.0001f);
    const bool own_outline = state.outline_width > 0;
    // The fade starts only after 15% of the draw-in: progress 0.15 gives 0, 0.575 gives 0.5 and 1
    // gives 1. Without an outline width of its own the pen is 2 units wide, and it is never
    // thinner than one pixel.
    Look look{state,
              rect,
              a,
              opacity,
              s,
              p,
              revealing,
              revealing ? std::clamp((p - 0.15) / 0.85, 0.0, 1.0) : 1.0,
              std::max(1.0, s * (own_outline ? state.outline_width : 2.0)),
              colour_of(state.fill, a),
              colour_of(state.outline, a),
              QColor()};
    // Lines and traced fills take the fill colour when the graphic has no outline of its own.
    look.line = own_outline ? look.outline : look.fill;
    return look;
}

// Written as a negated comparison so that a NaN factor also draws nothing. A fully opaque graphic
// gets a shadow alpha of 114 (255 * 0.45, cut to an integer).
void fill_shadow(QPainter& g, const Look& k, const QPainterPath& path, double factor) {
    if (!k.state.shadow || !(factor > 0.001))
        return;
    g.save();
    g.translate(4 * k.s, 4 * k.s);
    g.fillPath(path, QColor(0, 0, 0, static_cast<int>(k.alpha * 0.45 * factor)));
    g.restore();
}

void draw_picture(QPainter& g, const Look& k, const QImage& picture) {
    const vemo::Graphic& st = k.state;
    QPainterPath mask;
    mask.setFillRule(Qt::OddEvenFill);
    if (st.masked)
        add_shape_path(mask, st.mask_shape, k.rect);
    // setOpacity replaces the painter's value instead of multiplying it, so the caller's opacity
    // is kept here and multiplied in by hand.
    const double base_opacity = g.opacity();
    const double l = k.rect.x(), t = k.rect.y(), w = k.rect.width(), h = k.rect.height();

    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (st.masked)
        g.setClipPath(mask, Qt::IntersectClip);
    if (k.revealing) {
        QPainterPath wipe;
        // The wipe's edge is slanted: its top runs 0.3 heights ahead of the progress and its
        // bottom 0.3 behind. For a 200 by 100 picture at half progress, the edge runs from x = 130
        // at the top to x = 70 at the bottom.
        wipe.addPolygon(
            QPolygonF({QPointF(l, t), QPointF(l + k.progress * w + 0.3 * h, t),
                       QPointF(l + k.progress * w - 0.3 * h, t + h), QPointF(l, t + h)}));
        wipe.closeSubpath();
        g.setClipPath(wipe, Qt::IntersectClip);
    }
    if (st.shadow) {
        QImage silhouette = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // SourceIn keeps the picture's alpha and replaces its colours with black. The inner
            // scope ends this painter before the silhouette is drawn as an image.
            QPainter p(&silhouette);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(silhouette.rect(), Qt::black);
        }
        g.setOpacity(base_opacity * 0.45 * k.opacity);
        g.drawImage(k.rect.translated(4 * k.s, 4 * k.s), silhouette, silhouette.rect());
    }
    g.setOpacity(base_opacity * (k.opacity < 0.999 ? k.opacity : 1.0));
    g.drawImage(k.rect, picture, picture.rect());
    g.restore();

    // Stroked after the restore, because the mask clip would cut off the outer half of the line.
    // It waits until the wipe is over.
    if (st.outline_width > 0 && !k.revealing) {
        const double width = std::max(1.0, k.s * st.outline_width);
        if (st.masked) {
            g.strokePath(mask, round_joined_pen(k.outline, width));
        } else {
            QPainterPath box;
            box.addRect(k.rect);
            g.strokePath(box, plain_pen(k.outline, width));
        }
    }
}

void draw_line_arrow_head(QPainter& g, const Look& k, bool at_start) {
    // The head scales with the rectangle but stays in proportion to thick lines: height 100 and
    // pen 4 give max(22, 9.6) = 22 long and 24.2 across.
    const double h = std::max(0.22 * k.rect.height(), 2.4 * k.pen_width);
    const double x = at_start ? k.rect.left() : k.rect.right();
    const double cy = k.rect.center().y();
    // Points from the tip into the rectangle, so one formula serves both ends.
    const double d = at_start ? 1 : -1;
    QPainterPath head;
    head.addPolygon(QPolygonF(
        {QPointF(x, cy), QPointF(x + d * h, cy - 0.55 * h), QPointF(x + d * h, cy + 0.55 * h)}));
    head.closeSubpath();
    g.fillPath(head, k.line);
}

void draw_line(QPainter& g, const Look& k) {
    const int shape = k.state.shape;
    const double cy = k.rect.center().y();
    const double end = k.revealing ? k.rect.left() + k.progress * k.rect.width() : k.rect.right();
    QPainterPath line;
    line.moveTo(k.rect.left(), cy);
    line.lineTo(end, cy);
    g.strokePath(line, round_capped_pen(k.line, k.pen_width));
    // Heads sit at the rectangle's edges, not at the moving end of the line. The start head can
    // therefore appear almost at once, while the end head waits until the line has covered 90%.
    const bool start_head = shape == kShapeDoubleArrow && (!k.revealing || k.progress > 0.02f);
    const bool end_head = (shape == kShapeArrowLine || shape == kShapeDoubleArrow) &&
                          (!k.revealing || k.progress > 0.9f);
    if (start_head)
        draw_line_arrow_head(g, k, true);
    if (end_head)
        draw_line_arrow_head(g, k, false);
}

void draw_circular_arrow(QPainter& g, const Look& k) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    add_shape_path(path, kShapeCircularArrow, k.rect);
    // Uses the outline colour even when the outline width is 0, unlike the straight lines, which
    // fall back to the fill colour.
    const QPen pen = round_capped_pen(k.outline, k.pen_width);
    if (!k.revealing) {
        g.strokePath(path, pen);
        return;
    }
    QPainterPath partial;
    add_partial_path(partial, path, k.progress);
    if (partial.elementCount() > 0)
        g.strokePath(partial, pen);
}

void draw_shape(QPainter& g, const Look& k) {
    const vemo::Graphic& st = k.state;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    add_shape_path(path, st.shape, k.rect);
    if (path.isEmpty())
        return;
    if (k.revealing) {
        // Fill and shadow fade in while the outline is traced over them by progress, so up to 15%
        // only the traced line is visible.
        if (st.filled) {
            fill_shadow(g, k, path, k.fade);
            if (k.fade > 0.001) {
                QColor c = k.fill;
                c.setAlpha(static_cast<int>(std::lround(k.alpha * std::clamp(k.fade, 0.0, 1.0))));
                g.fillPath(path, c);
            }
        }
        QPainterPath partial;
        add_partial_path(partial, path, k.progress);
        if (partial.elementCount() > 0)
            g.strokePath(partial, round_capped_pen(st.filled ? k.line : k.outline, k.pen_width));
        return;
    }
    // Once at rest, a filled shape without an outline width has no stroke; the line traced during
    // the draw-in disappears.
    if (st.filled) {
        fill_shadow(g, k, path, 1);
        g.fillPath(path, k.fill);
        if (st.outline_width > 0)
            g.strokePath(path, plain_pen(k.outline, std::max(1.0, k.s * st.outline_width)));
        return;
    }
    // An unfilled shape casts the shadow of its stroke only, so this strokes a shifted copy
    // instead of filling the path.
    if (st.shadow) {
        g.strokePath(
            path.translated(4 * k.s, 4 * k.s),
            round_joined_pen(QColor(0, 0, 0, static_cast<int>(k.alpha * 0.45)), k.pen_width));
    }
    g.strokePath(path, round_joined_pen(k.outline, k.pen_width));
}

void add_tile_clip(QPainter& g, const QRectF& box, double em, double typing) {
    QPainterPath tiles;
    tiles.setFillRule(Qt::WindingFill); // the tiles overlap by half a pixel: no holes there
    // The 8 by 3 grid reaches half an em above and below the text box, to take in parts of letters
    // that stick out of it.
    const double tw = box.width() / 8, th = (box.height() + em) / 3;
    const int shown = static_cast<int>(24 * typing);
    for (int i = 0; i < 24; ++i) {
        // Since 7 and 24 share no factor, this gives each tile a different rank from 0 to 23,
        // which scatters their order. At typing 0.5, tiles with ranks below 12 show: tile 0 (rank
        // 3) and tile 1 (rank 10) do, tile 2 (rank 17) does not.
        if ((3 + 7 * i) % 24 >= shown)
            continue;
        const int col = i % 8, row = i / 8;
        tiles.addRect(QRectF(box.x() + col * tw, box.y() - em / 2 + row * th, tw + 0.5, th + 0.5));
    }
    g.setClipPath(tiles, Qt::IntersectClip);
}

void draw_text(QPainter& g, const Look& k) {
    const vemo::Graphic& st = k.state;
    const QString installed = installed_font_family(st.font_face);
    if (installed.isEmpty())
        return; // a family that is not installed draws no text rather than a stand-in
    const QString text = QString::fromUtf8(st.text.data(), static_cast<qsizetype>(st.text.size()));
    const double s = k.s;
    const double em = std::max(4.0, st.size * s);
    const QRectF& r = k.rect;
    // Insets the text by 4 units at the sides and 3 at top and bottom. The minimum of 1 keeps the
    // size positive in tiny rectangles.
    const QRectF layout(r.x() + 4 * s, r.y() + 3 * s, std::max(1.0, r.width() - 8 * s),
                        std::max(1.0, r.height() - 6 * s));

    const TextTiming timing =
        text_timing(st.end - st.start, st.entrance_duration, st.exit_duration, st.state_time);
    const TextMotion m =
        text_motion(st.text_animations, timing, st.state_time, r.width(), r.height(), em, s);
    const double shown_alpha = k.fade * std::clamp(m.alpha, 0.0, 1.0);
    // Leaves before any font or outline work when the text would be invisible or scaled to
    // nothing; NaN values end here too.
    if (!(shown_alpha > 0.01 && m.sx > 0.01 && m.sy > 0.01))
        return;

    g.save();
    // Set before the text's own transform, so the box stays in place while the text slides through
    // it.
    if (m.clip_to_box)
        g.setClipRect(r, Qt::IntersectClip);
    const QPointF c = layout.center();
    // Scales about the layout's centre: the last call moves the centre to the origin, the scale
    // applies there, and the first call moves it back with the motion's offset.
    g.translate(c.x() + m.dx, c.y() + m.dy);
    g.scale(m.sx, m.sy);
    g.translate(-c.x(), -c.y());

    const QFont font = text_font(installed, 0, static_cast<float>(em),
                                 vemo::platform::design_family_is_bold(st.font_face));
    const TextFormat format = centred_text_format();
    QRectF box;
    const QPainterPath path = text_outline_path(text, font, layout, &format, &box);
    const double k_typed = timing.typing;
    // The part typed so far, growing from the left, with an em of room above and below. For a box
    // 200 wide at typing 0.25 it is 50 wide, and right-to-left text starts it 150 further right so
    // that it grows from the other side.
    QRectF typed(box.x(), box.y() - em, box.width() * k_typed, box.height() + 2 * em);
    if (text_is_right_to_left(text))
        typed.moveLeft(box.x() + box.width() - box.width() * k_typed);
    if (m.typewriter)
        g.setClipRect(typed, Qt::IntersectClip);
    if (m.tiles)
        add_tile_clip(g, box, em, k_typed);

    const double effect_scale = s;
    // Multiplies the given alpha by the graphic's own opacity, so callers pass only the
    // animation's share.
    auto text_colour = [&](double a) {
        return colour_of(st.text_color,
                         static_cast<int>(std::lround(k.alpha * std::clamp(a, 0.0, 1.0))))
            .rgba();
    };
    // The whole text is first drawn at 30% strength, then the clip limits the full-strength copy
    // below to the typed part. Clipping earlier would hide the pale text still to be filled.
    if (m.fill_colour) {
        draw_text_effects(g, path, text_colour(0.3 * shown_alpha), st.text_effects,
                          static_cast<float>(effect_scale));
        g.setClipRect(typed, Qt::IntersectClip);
    }
    draw_text_effects(g, path, text_colour(shown_alpha), st.text_effects,
                      static_cast<float>(effect_scale));
    g.restore();
}

} // namespace

void draw_graphic(QPainter& g, const vemo::Graphic& state, const QRectF& rect,
                  const QImage* picture, float scale) {
    const Look k = look_of(state, rect, scale);
    g.save();
    // Turns about the rectangle's centre, so picture, shape, shadow and text rotate together.
    if (std::abs(state.rotation) > 0.0001) {
        const QPointF c = rect.center();
        g.translate(c);
        g.rotate(state.rotation);
        g.translate(-c);
    }
    if (state.kind == GraphicKind::picture && picture != nullptr && !picture->isNull()) {
        // This return skips the text as well, which would not show anyway: the fade is still 0 at
        // this progress. It needs its own restore to balance the save above.
        if (k.revealing && k.progress < 0.02f) {
            g.restore();
            return;
        }
        draw_picture(g, k, *picture);
    } else if (state.kind == GraphicKind::shape) {
        if (state.shape == kShapeLine || state.shape == kShapeArrowLine ||
            state.shape == kShapeDoubleArrow)
            draw_line(g, k);
        else if (state.shape == kShapeCircularArrow)
            draw_circular_arrow(g, k);
        else
            draw_shape(g, k);
    }
    // Text goes on last, over either kind, and is drawn even when a picture graphic has no usable
    // image. During a draw-in it starts at about 17% progress, where the fade passes 0.02.
    if (!state.text.empty() && k.fade > 0.02)
        draw_text(g, k);
    g.restore();
}

} // namespace vemo::montage
