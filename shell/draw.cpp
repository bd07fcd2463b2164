/*
 * Turns design measures into whole pixels and paints solid shapes that keep within a rectangle's
 * exclusive edges. The scaling helpers go through mul_div and share its rounding and its -1 for
 * failure. Both rounded shapes take their radius from corner_radius, so a fill and a frame of one
 * rectangle match, and they save and restore the painter around their own pen, brush and hint. The
 * interface DPI is a single atomic that supplies their default scale.
 */
#include "shell/draw.h"

#include "shell/palette.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vemo::gui {
namespace {

std::atomic<int> g_ui_dpi{96};

// The corner ellipse's radius; a rectangle narrower than the ellipse gets a smaller one, as GDI
// does.
qreal corner_radius(const QRect& rect, int dpi) {
    // At 96 DPI the corner is 10 pixels across and the radius 5, but a rectangle 6 pixels high
    // gets 3. A failed scaling gives -1, which the next line turns into square corners.
    const int corner = scale_dip(10, dpi);
    const qreal radius = corner > 0 ? corner / 2.0 : 0.0;
    return std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
}

} // namespace

int ui_dpi() {
    return g_ui_dpi.load(std::memory_order_relaxed);
}

void set_ui_dpi(int dpi) {
    if (dpi > 0)
        g_ui_dpi.store(dpi, std::memory_order_relaxed);
}

int mul_div(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product of two ints always fits in 64 bits, so only the final result needs a range
    // check.
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t divisor = denominator;
    // Moving the sign to the product leaves a positive divisor, so the rounding below looks at one
    // sign only.
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Half a divisor is added away from zero before the truncating division. 10 * 120 / 96 is
    // 12.5: (1200 + 48) / 96 gives 13, and -10 gives -13.
    const std::int64_t half = divisor / 2;
    const std::int64_t result =
        product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

int scale_dip(int dip, int dpi) {
    return mul_div(dip, dpi, 96);
}

int font_pixels_from_points(int points, int dpi) {
    return mul_div(points, dpi, 72);
}

QRect rect_ltrb(int left, int top, int right, int bottom) {
    // QRect takes a width and height here; its two-point constructor would count the right and
    // bottom as inside. Left 10 and right 30 give 20 columns, 10 to 29.
    return QRect(left, top, right - left, bottom - top);
}

const QBrush& panel_brush() {
    // Built on the first call; C++ makes that initialisation happen once even if threads race.
    static const QBrush brush(kPanel);
    return brush;
}

const QBrush& edit_brush() {
    static const QBrush brush(kInput);
    return brush;
}

void fill_rect(QPainter& painter, const QRect& rect, const QColor& colour) {
    // Also catches a negative width or height, which rect_ltrb gives when the edges are swapped.
    if (rect.isEmpty())
        return;
    painter.fillRect(rect, colour);
}

void draw_line(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& colour) {
    // Painted as runs of whole pixels rather than with QPainter::drawLine, whose 1-pixel lines
    // include their end point and whose pixels depend on the painter's anti-aliasing hint.
    const std::int64_t dx = static_cast<std::int64_t>(x2) - x1;
    const std::int64_t dy = static_cast<std::int64_t>(y2) - y1;
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    // The longer axis advances one pixel per step so the line has no gaps; an exact diagonal
    // counts as horizontal.
    const bool x_major = adx >= ady;
    const std::int64_t steps = x_major ? adx : ady;
    if (steps == 0)
        return;
    const std::int64_t major_step = (x_major ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t minor_delta = x_major ? dy : dx;
    // The minor coordinate of step i, rounded to the nearest pixel (halves away from the start).
    const auto minor_at = [&](std::int64_t i) {
        const std::int64_t scaled = i * minor_delta;
        const std::int64_t rounded = scaled >= 0 ? (2 * scaled + steps) / (2 * steps)
                                                 : -((-2 * scaled + steps) / (2 * steps));
        return rounded;
    };
    const std::int64_t major0 = x_major ? x1 : y1;
    const std::int64_t minor0 = x_major ? y1 : x1;
    std::int64_t run_start = 0;
    std::int64_t run_minor = minor_at(0);
    const auto flush = [&](std::int64_t run_end) { // steps run_start .. run_end - 1
        const std::int64_t a = major0 + major_step * run_start;
        // A line drawn leftwards or upwards has b below a, hence the minimum. From x 100 to 0 the
        // run goes from 100 to 1, leaving out the end point.
        const std::int64_t b = major0 + major_step * (run_end - 1);
        const int low = static_cast<int>(std::min(a, b));
        const int length = static_cast<int>(std::llabs(b - a) + 1);
        const int minor = static_cast<int>(minor0 + run_minor);
        painter.fillRect(x_major ? QRect(low, minor, length, 1) : QRect(minor, low, 1, length),
                         colour);
    };
    // Each change of the minor coordinate closes a run. (0, 0) to (4, 2) has minors 0, 1, 1, 2 and
    // paints (0, 0), then (1, 1) and (2, 1) together, then (3, 2).
    for (std::int64_t i = 1; i < steps; ++i) {
        const std::int64_t minor = minor_at(i);
        if (minor == run_minor)
            continue;
        flush(i);
        run_start = i;
        run_minor = minor;
    }
    // The loop leaves the last run open. For a level or upright line this is the one call,
    // painting it as a single rectangle.
    flush(steps);
}

void frame_round_rect(QPainter& painter, const QRect& rect, const QColor& line, int dpi) {
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(line);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the edge pixels' middles, so the outline covers the first and the
    // last column and row and not one beyond, as the exclusive right and bottom demand.
    const qreal radius = std::max<qreal>(0.0, corner_radius(rect, dpi) - 0.5);
    // The radius shrinks by the same half pixel as the inset, so the stroke's outer edge follows
    // the filled corner: 4.5 at the pen's centre for a radius of 5.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void fill_round_rect(QPainter& painter, const QRect& rect, const QColor& fill, int dpi) {
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const qreal radius = corner_radius(rect, dpi);
    painter.drawRoundedRect(QRectF(rect), radius, radius);
    painter.restore();
}

// The classes tested are unrelated branches of QWidget, so the order of the casts does not matter,
// and subclasses of them match too.
QString window_text(const QWidget* widget) {
    if (widget == nullptr)
        return {};
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    // This text includes the spin box's prefix and suffix, not the bare number.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return rich->toPlainText();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->windowTitle();
}

} // namespace vemo::gui
