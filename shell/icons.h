// The icon glyphs of the desktop program, drawn as vector paths (the Windows icon font the design
// names does not exist here), and the program's own icon. Painting on the calling thread's painter.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace vemo::gui {

// Draws the glyph for an icon code point of the design (U+E710 add, U+E714 video ...) centred in
// `box`, about `size` pixels tall, in 1.3-pixel strokes of `colour`. An unknown code point draws a
// small ring; 0 draws nothing.
void draw_icon(QPainter& painter, char32_t code, const QRectF& box, const QColor& colour,
               qreal size);

// The program icon: a blue rounded square with a white play triangle, in several sizes.
QIcon program_icon();

} // namespace vemo::gui
