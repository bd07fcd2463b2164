/*
 * Builds the window fonts from two family names that are looked up on the first request and kept
 * for the life of the process.
 */
#include "app/ui_fonts.h"

#include "platform/fonts.h"

#include <QString>

namespace vemo::gui {

namespace {

// Only the first letter of the name is examined: 'S' picks the interface family, anything else the
// fixed-pitch one.
const QString& resolved(const char* design) {
    static const QString ui = QString::fromStdString(platform::resolve_font_family("Segoe UI"));
    static const QString mono = QString::fromStdString(platform::resolve_font_family("Consolas"));
    return design[0] == 'S' ? ui : mono;
}

QFont make(const QString& family, int pixels, int weight) {
    QFont font;
    if (!family.isEmpty())
        font.setFamily(family);
    // Qt refuses a pixel size of zero or less, so such a request becomes 12.
    font.setPixelSize(pixels > 0 ? pixels : 12);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace

QFont interface_font(int pixels, int weight) {
    return make(resolved("Segoe UI"), pixels, weight);
}

QFont monospace_font(int pixels) {
    QFont font = make(resolved("Consolas"), pixels, 400);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

} // namespace vemo::gui
