#include "montage/ui/controls/fitted_text.h"

namespace vemo::gui {

QStringList fitted_lines(const QFontMetricsF& metrics, const QRect& box, const QString& text) {
    if (metrics.horizontalAdvance(text) <= box.width() || 2 * metrics.lineSpacing() > box.height())
        return {text};
    int cut = -1;
    for (int at = text.indexOf(QLatin1Char(' ')); at > 0;
         at = text.indexOf(QLatin1Char(' '), at + 1)) {
        if (metrics.horizontalAdvance(text.left(at)) > box.width())
            break;
        cut = at;
    }
    if (cut < 0)
        return {text};
    return {text.left(cut), text.mid(cut + 1)};
}

} // namespace vemo::gui
