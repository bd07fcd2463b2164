// The drawing helpers every window shares: the interface DPI and the 96-DPI scaling rule, the two
// cached control brushes, and solid fills, lines and rounded rectangles that keep GDI's exclusive
// right and bottom edges on a QPainter. User-interface thread only (painting into a QImage also
// works on a worker thread when that thread owns the painter).
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

class QWidget;

namespace vemo::gui {

// The DPI the rounded helpers scale their corner by. It stays 96 for windows: Qt logical pixels
// are already the 96-DPI design units and Qt scales them to the screen, so scaling by the screen
// DPI here as well would scale twice. set_ui_dpi ignores values that are not positive.
int ui_dpi();
void set_ui_dpi(int dpi);

// number * numerator / denominator rounded to the nearest integer, halves away from zero; -1
// when the denominator is 0 or the result does not fit an int (the rules of Win32's MulDiv).
int mul_div(int number, int numerator, int denominator);
// A measure of `dip` 96-DPI units at `dpi`.
int scale_dip(int dip, int dpi);
// The pixel height of a font of `points` points at `dpi`.
int font_pixels_from_points(int points, int dpi);

// The rectangle from left, top to an exclusive right, bottom (a Win32 RECT).
QRect rect_ltrb(int left, int top, int right, int bottom);

// Process-lifetime brushes, made once: the panel colour for buttons and transparent labels, the
// input colour for edits, combo boxes and lists. The same object comes back on every call.
const QBrush& panel_brush();
const QBrush& edit_brush();

// Paints exactly the rectangle's width x height pixels.
void fill_rect(QPainter& painter, const QRect& rect, const QColor& colour);

// A 1-pixel line from (x1, y1) towards (x2, y2); the end point itself is not painted, so
// (0, 9)-(100, 9) paints x 0..99 of row 9 and a line to its own start paints nothing.
void draw_line(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& colour);

// A rounded rectangle within the rectangle's pixels (its right and bottom stay exclusive), the
// corner ellipse scale_dip(10, dpi) pixels across. frame_round_rect draws a 1-pixel outline, hollow
// inside; fill_round_rect fills the same shape without an outline, so a fill followed by a frame
// of one rectangle gives an outlined panel. Edges are anti-aliased; straight edges stay sharp.
void frame_round_rect(QPainter& painter, const QRect& rect, const QColor& line, int dpi = ui_dpi());
void fill_round_rect(QPainter& painter, const QRect& rect, const QColor& fill, int dpi = ui_dpi());

// The text a control shows: a line edit's or a spin box's text, a combo box's current text, a
// plain or rich text edit's plain text, a label's or button's text, else the window title; empty
// for a null widget.
QString window_text(const QWidget* widget);

} // namespace vemo::gui
