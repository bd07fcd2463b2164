/*
 * Draws icons as strokes from coordinates in the code, without a font or image file. draw_icon
 * maps a 16 by 16 design square onto the middle of the target box and sets the pen and brush, and
 * only then calls glyph, which picks the shapes by code point. A glyph therefore holds no size or
 * colour of its own, and its shapes come out as outlines. program_icon takes a separate path: it
 * paints filled shapes into pixmaps, with coordinates given as fractions of each size.
 */
#include "shell/icons.h"

#include "shell/palette.h"

#include <QPainterPath>
#include <QPixmap>

namespace vemo::gui {

namespace {

// Glyphs are drawn in a 16 x 16 design square.
void glyph(QPainter& p, char32_t code) {
    // Coordinates run from 0 to 16 with y downwards. Shapes rely on the pen and the empty brush of
    // draw_icon; glyph sets neither, and a case that changed them would have to do so for itself.
    switch (code) {
    case 0xE710: // add
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case 0xE711: // cancel
    case 0xE894: // clear
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        // Both codes share the cross. The ring has radius 7 and the arms end about 7.07 from the
        // centre, so they just meet it.
        if (code == 0xE894)
            p.drawEllipse(QPointF(8, 8), 7, 7);
        break;
    case 0xE714: { // video camera
        p.drawRoundedRect(QRectF(1, 4, 10, 8), 1.5, 1.5);
        QPainterPath lens;
        // The lens is left open on its left side, where the body's right edge at x = 11 already
        // closes it.
        lens.moveTo(11, 7);
        lens.lineTo(15, 4.5);
        lens.lineTo(15, 11.5);
        lens.lineTo(11, 9);
        p.drawPath(lens);
        break;
    }
    case 0xE74B: // compress: arrows meeting a bar
        // The arrow tips stop at y = 6 and y = 10, two units either side of the bar at 8, so the
        // strokes stay apart at small sizes.
        p.drawLine(QPointF(8, 1), QPointF(8, 6));
        p.drawLine(QPointF(5.5, 3.5), QPointF(8, 6));
        p.drawLine(QPointF(10.5, 3.5), QPointF(8, 6));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        p.drawLine(QPointF(8, 15), QPointF(8, 10));
        p.drawLine(QPointF(5.5, 12.5), QPointF(8, 10));
        p.drawLine(QPointF(10.5, 12.5), QPointF(8, 10));
        break;
    case 0xE8C6: // cut
        p.drawEllipse(QPointF(4, 12), 2.3, 2.3);
        p.drawEllipse(QPointF(12, 12), 2.3, 2.3);
        // Each blade starts by one handle and leans to the other side; the two are mirror images
        // and cross at x = 8.
        p.drawLine(QPointF(5.5, 10.2), QPointF(12, 1.5));
        p.drawLine(QPointF(10.5, 10.2), QPointF(4, 1.5));
        break;
    case 0xE740: // full screen / resize
        // Four corner brackets with arms of 4 units, leaving a gap from 6 to 10 on each side.
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(2, 2), QPointF(6, 2)}));
        p.drawPolyline(QPolygonF({QPointF(10, 2), QPointF(14, 2), QPointF(14, 6)}));
        p.drawPolyline(QPolygonF({QPointF(14, 10), QPointF(14, 14), QPointF(10, 14)}));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(2, 14), QPointF(2, 10)}));
        break;
    case 0xE8C8: // copy / merge
        p.drawRoundedRect(QRectF(2, 5, 8, 9), 1, 1);
        // Only the top and right edges of the rear sheet are drawn. Nothing is filled, so the
        // front sheet could not hide the others.
        p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(14, 2), QPointF(14, 11)}));
        break;
    case 0xE7AD: { // rotate
        QPainterPath arc;
        // Without this move, arcTo would first draw a line from the path's origin. Angles are in
        // degrees, anticlockwise from three o'clock: 300 from 60 leaves a gap at the upper right,
        // and the arc begins near (11, 2.8), where the arrow head sits.
        arc.arcMoveTo(QRectF(2, 2, 12, 12), 60);
        arc.arcTo(QRectF(2, 2, 12, 12), 60, 300);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(9, 1.5), QPointF(11.2, 3), QPointF(9.5, 5.5)}));
        break;
    }
    case 0xE8D6: // music note
    case 0xE90B:
        // The head's right edge is 4.5 + 2.3 = 6.8, exactly where the stem stands; the second head
        // below meets its stem at 13 in the same way.
        p.drawEllipse(QPointF(4.5, 12.5), 2.3, 1.8);
        p.drawLine(QPointF(6.8, 12.5), QPointF(6.8, 2));
        p.drawLine(QPointF(6.8, 2), QPointF(13, 1));
        if (code == 0xE90B) {
            p.drawEllipse(QPointF(10.7, 11.5), 2.3, 1.8);
            p.drawLine(QPointF(13, 11.5), QPointF(13, 1));
        } else {
            // The single note gets a second stroke instead of a second head, parallel to the top
            // one and 3 units lower.
            p.drawLine(QPointF(6.8, 5), QPointF(13, 4));
        }
        break;
    case 0xE767: { // volume
        QPainterPath body;
        body.moveTo(1, 6);
        body.lineTo(4, 6);
        body.lineTo(8, 2.5);
        body.lineTo(8, 13.5);
        body.lineTo(4, 10);
        body.lineTo(1, 10);
        body.closeSubpath();
        p.drawPath(body);
        // drawArc counts in sixteenths of a degree, unlike arcTo, hence the factor 16. Both arcs
        // sweep from -60 to 60 degrees around three o'clock and so bulge away from the speaker.
        p.drawArc(QRectF(7, 5, 6, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(6, 2.5, 10, 11), -60 * 16, 120 * 16);
        break;
    }
    case 0xE91B: // photo
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1, 1);
        p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(6, 7.5), QPointF(9, 10.5),
                                  QPointF(11, 8.5), QPointF(14, 11.5)}));
        p.drawEllipse(QPointF(11, 5.8), 1, 1);
        break;
    case 0xE896: // download
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10.5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(8, 10.5), QPointF(11.5, 7)}));
        p.drawLine(QPointF(2, 14), QPointF(14, 14));
        break;
    case 0xE7B8: // film strip
        p.drawRect(QRectF(2, 1.5, 12, 13));
        p.drawLine(QPointF(5, 1.5), QPointF(5, 14.5));
        p.drawLine(QPointF(11, 1.5), QPointF(11, 14.5));
        // Three lines cut each side band into four cells; the middle between x = 5 and x = 11
        // stays clear.
        for (qreal y : {4.0, 8.0, 12.0}) {
            p.drawLine(QPointF(2, y), QPointF(5, y));
            p.drawLine(QPointF(11, y), QPointF(14, y));
        }
        break;
    case 0xE7F0: // closed captions
        p.drawRoundedRect(QRectF(1, 3, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(3.5, 9.5), QPointF(7, 9.5));
        p.drawLine(QPointF(8.5, 9.5), QPointF(12.5, 9.5));
        p.drawLine(QPointF(3.5, 6.5), QPointF(10, 6.5));
        break;
    case 0xE74D: // delete
        p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
        p.drawPolyline(
            QPolygonF({QPointF(6, 3.5), QPointF(6, 1.5), QPointF(10, 1.5), QPointF(10, 3.5)}));
        // The can tapers from 9 units wide under the lid to 7 at the bottom, and is open at the
        // top because the lid line closes it.
        p.drawPolyline(QPolygonF(
            {QPointF(3.5, 3.5), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 3.5)}));
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12));
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12));
        break;
    case 0xE768: { // play
        QPainterPath tri;
        tri.moveTo(4, 2);
        tri.lineTo(13.5, 8);
        tri.lineTo(4, 14);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case 0xE8B7:   // folder
    case 0xE838: { // folder open
        QPainterPath folder;
        folder.moveTo(1.5, 13.5);
        folder.lineTo(1.5, 3);
        folder.lineTo(6, 3);
        folder.lineTo(7.5, 4.5);
        folder.lineTo(14.5, 4.5);
        folder.lineTo(14.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
        // The open folder gets a slanted front flap that starts and ends on the body's bottom
        // corners; the closed one gets a straight line below its tab.
        if (code == 0xE838)
            p.drawPolyline(QPolygonF(
                {QPointF(1.5, 13.5), QPointF(4, 7.5), QPointF(15.5, 7.5), QPointF(14.5, 13.5)}));
        else
            p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
        break;
    }
    case 0xE74E:   // save
    case 0xE792: { // save as
        QPainterPath disk;
        disk.moveTo(2, 2);
        disk.lineTo(11.5, 2);
        disk.lineTo(14, 4.5);
        disk.lineTo(14, 14);
        disk.lineTo(2, 14);
        disk.closeSubpath();
        p.drawPath(disk);
        p.drawRect(QRectF(5, 2, 5, 3.5));
        p.drawRect(QRectF(4.5, 9, 7, 5));
        if (code == 0xE792) { // a pen across the corner
            p.drawLine(QPointF(9.5, 15), QPointF(15.5, 9));
            p.drawLine(QPointF(9.5, 15), QPointF(9, 15.5));
        }
        break;
    }
    case 0xE8F1: // library: a clapper over a frame, the project as a whole
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1, 1);
        p.drawPolyline(
            QPolygonF({QPointF(1.5, 5.5), QPointF(2.5, 2), QPointF(14.5, 2), QPointF(14.5, 5.5)}));
        // The stripes lean one unit over the clapper's height, parallel to its slanted left edge.
        p.drawLine(QPointF(6, 2), QPointF(5, 5.5));
        p.drawLine(QPointF(10, 2), QPointF(9, 5.5));
        break;
    case 0xE81C: // timeline: tracks of clips and a playhead
        p.drawRoundedRect(QRectF(1.5, 3, 7, 3), 0.8, 0.8);
        p.drawRoundedRect(QRectF(9.5, 3, 5, 3), 0.8, 0.8);
        p.drawRoundedRect(QRectF(1.5, 10, 10, 3), 0.8, 0.8);
        p.drawLine(QPointF(6, 0.5), QPointF(6, 15.5));
        break;
    case 0xE8AB: // switch: one arrow each way
        // The second arrow is the first turned by 180 degrees about (8, 8), so a change to one
        // needs the matching change to the other.
        p.drawLine(QPointF(2, 5), QPointF(14, 5));
        p.drawPolyline(QPolygonF({QPointF(11, 2), QPointF(14, 5), QPointF(11, 8)}));
        p.drawLine(QPointF(14, 11), QPointF(2, 11));
        p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(2, 11), QPointF(5, 14)}));
        break;
    case 0xE8D2: // font: a capital T
        p.drawLine(QPointF(3, 3), QPointF(13, 3));
        p.drawLine(QPointF(3, 3), QPointF(3, 4.5));
        p.drawLine(QPointF(13, 3), QPointF(13, 4.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 13.5));
        p.drawLine(QPointF(6, 13.5), QPointF(10, 13.5));
        break;
    case 0xE71C: { // filter: a funnel
        QPainterPath funnel;
        funnel.moveTo(1.5, 2.5);
        funnel.lineTo(14.5, 2.5);
        funnel.lineTo(9.5, 8.5);
        funnel.lineTo(9.5, 13.5);
        funnel.lineTo(6.5, 15);
        funnel.lineTo(6.5, 8.5);
        funnel.closeSubpath();
        p.drawPath(funnel);
        break;
    }
    case 0xE189: // audio: a sound wave
        for (int i = 0; i < 6; ++i) {
            static constexpr double kHeights[6] = {3, 7, 11, 8, 5, 2};
            // Bars stand 2.2 apart, from x = 2.5 to 13.5, each centred on y = 8; the height of 11
            // runs from 2.5 to 13.5. The loop's bound has to match the table's length.
            const double x = 2.5 + i * 2.2, h = kHeights[i];
            p.drawLine(QPointF(x, 8 - h / 2), QPointF(x, 8 + h / 2));
        }
        break;
    case 0xE898: // upload: an arrow out of a tray (the project leaves as a file)
        p.drawLine(QPointF(8, 11), QPointF(8, 1.5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 5), QPointF(8, 1.5), QPointF(11.5, 5)}));
        p.drawPolyline(
            QPolygonF({QPointF(2, 10), QPointF(2, 14.5), QPointF(14, 14.5), QPointF(14, 10)}));
        break;
    default:
        p.drawEllipse(QPointF(8, 8), 5, 5);
        break;
    }
}

} // namespace

void draw_icon(QPainter& painter, char32_t code, const QRectF& box, const QColor& colour,
               qreal size) {
    // Rejecting a size of zero also keeps the pen width below from being divided by zero.
    if (code == 0 || size <= 0 || box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal scale = size / 16.0;
    // The offset is in target pixels, so it comes before the scaling. At size 32 with the box
    // centred on (50, 50) the origin moves to (34, 34), and design point (8, 8) lands on 34 + 8 *
    // 2 = 50.
    painter.translate(box.center().x() - 8 * scale, box.center().y() - 8 * scale);
    painter.scale(scale, scale);
    // The painter's scale also widens the pen, so the width is divided by it first: 0.65 at size
    // 32 comes out as 1.3 pixels.
    QPen pen(colour, 1.3 / scale);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    glyph(painter, code);
    painter.restore();
}

QIcon program_icon() {
    QIcon icon;
    // Each size is painted afresh from its fractions instead of being scaled from one bitmap,
    // which keeps small icons crisp.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, and the corners outside the rounded square must
        // stay see-through.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        const qreal r = size * 0.22;
        p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
        QPainterPath tri;
        // The box around the triangle sits right of the middle, but the mean of its corners is
        // about 0.51 of the width, so it looks centred.
        tri.moveTo(size * 0.38, size * 0.27);
        tri.lineTo(size * 0.76, size * 0.5);
        tri.lineTo(size * 0.38, size * 0.73);
        tri.closeSubpath();
        p.setBrush(kWhite);
        p.drawPath(tri);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vemo::gui
