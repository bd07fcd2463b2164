// Text laid out in a rectangle and turned into glyph outlines: word wrap, alignment both ways,
// an ellipsis at the end of the last line that fits, right-to-left runs typed from the right.
// Pure functions; a caller's thread may use them on its own values (fonts are made per call).
#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <string_view>

namespace vemo::montage {

// How a text sits in its layout rectangle. The default is what a bare layout does: top left,
// wrapped at word boundaries (within a word when one word is wider than the rectangle), no
// trimming.
struct TextFormat {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    bool ellipsis = false; // end the last line that fits with "…" at a word boundary
};

// The format of montage texts: centred both ways, wrapped, trimmed by word with an ellipsis.
TextFormat centred_text_format();

// Font style bits, as stored by callers: 1 bold, 2 italic.
inline constexpr int kFontBold = 1;
inline constexpr int kFontItalic = 2;

// The installed family that stands for a stored font name (fontconfig's exact family, or the
// installed stand-in of a design family); empty when none is installed. Never a substitute.
QString installed_font_family(std::string_view stored_name);

// A font of `family` (already installed, as installed_font_family gives) with an em size of
// em_pixels; bold is added for design families that ask for a heavier weight.
QFont text_font(const QString& family, int style, float em_pixels, bool design_bold = false);

// The glyph outlines of text laid out in `layout`, each line's glyphs at its baseline, in the
// coordinates of the layout rectangle's surface. `measured` (when not null) receives the
// union of the laid-out lines' rectangles, the box the text occupies. A null format means the
// default TextFormat. Empty text gives an empty path and an empty box.
QPainterPath text_outline_path(const QString& text, const QFont& font, const QRectF& layout,
                               const TextFormat* format, QRectF* measured = nullptr);

// True when any character of text lies in U+0590..U+08FF (Hebrew, Arabic and their neighbours).
bool text_is_right_to_left(const QString& text);

} // namespace vemo::montage
