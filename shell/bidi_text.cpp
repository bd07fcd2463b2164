#include "shell/bidi_text.h"

#include "shell/ui_text.h"

namespace vemo::gui {

namespace {

QString wrapped(QChar open, const QString& text) {
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += open;
    out += text;
    out += kPopDirectionalIsolate;
    return out;
}

} // namespace

QString isolated(const QString& text) {
    return wrapped(kFirstStrongIsolate, text);
}

QString isolated_ltr(const QString& text) {
    return wrapped(kLeftToRightIsolate, text);
}

QString isolated_rtl(const QString& text) {
    return wrapped(kRightToLeftIsolate, text);
}

QString clip_pair_text(int first, int second) {
    if (!ui_is_rtl())
        return QStringLiteral("%1 \u2192 %2").arg(first).arg(second);
    return wrapped(kRightToLeftIsolate, QStringLiteral("%1 \u2190 %2").arg(first).arg(second));
}

QString elided_name(const QFontMetrics& metrics, const QString& name, int width) {
    if (width <= 0)
        return {};
    // Elided on its own, so that the ellipsis joins the name's run rather than the line's
    // direction (which would put it before a Latin name in a right-to-left line).
    return isolated(metrics.elidedText(name, Qt::ElideRight, width));
}

} // namespace vemo::gui
