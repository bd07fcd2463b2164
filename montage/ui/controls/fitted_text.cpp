/*
 * Breaks a text into at most two lines for a box and, if that is still too wide, shrinks the font.
 * fitted_font measures through fitted_lines at each size, so the break may move as the font
 * shrinks.
 */
#include "montage/ui/controls/fitted_text.h"

#include <algorithm>

namespace vemo::gui {

QStringList fitted_lines(const QFontMetricsF& metrics, const QRect& box, const QString& text) {
    if (metrics.horizontalAdvance(text) <= box.width() || 2 * metrics.lineSpacing() > box.height())
        return {text};
    int cut = -1;
    for (int at = text.indexOf(QLatin1Char(' ')); at > 0;
         at = text.indexOf(QLatin1Char(' '), at + 1)) {
        if (metrics.horizontalAdvance(text.left(at)) > box.width())
            break;
        // Remembers the last space whose preceding text still fits; the break drops that space.
        cut = at;
    }
    if (cut < 0)
        return {text};
    return {text.left(cut), text.mid(cut + 1)};
}

namespace {

// The step a font shrinks by while a text does not fit its box.
constexpr double kShareStep = 0.05;

double widest_line(const QFont& font, const QRect& box, const QString& text) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : fitted_lines(metrics, box, text))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

QFont fitted_font(const QFont& font, const QRect& box, const QString& text, double smallest) {
    if (widest_line(font, box, text) <= box.width())
        return font;
    const bool pixels = font.pixelSize() > 0;
    const double size = pixels ? font.pixelSize() : font.pointSizeF();
    QFont smaller = font;
    // Shares are taken of the original size: 0.95, 0.90 and so on. The 1e-9 absorbs rounding
    // drift, so `smallest` itself is still tried.
    for (double share = 1 - kShareStep; share >= smallest - 1e-9; share -= kShareStep) {
        if (pixels)
            smaller.setPixelSize(std::max(1, static_cast<int>(size * share)));
        else
            smaller.setPointSizeF(size * share);
        if (widest_line(smaller, box, text) <= box.width())
            return smaller;
    }
    // Even the smallest size was too wide; the caller gets it anyway and may have to elide.
    return smaller;
}

} // namespace vemo::gui
