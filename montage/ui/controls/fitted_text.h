// Texts that must be read whole in a box of the editor's own painting (the rail's title and page
// names): one line when it fits, else broken at a space into two lines when the box is tall
// enough for them. Pure; user-interface thread (fonts).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QString>
#include <QStringList>

namespace vemo::gui {

// The lines `text` takes in `box`: the text itself when it fits on one line or no second line
// fits the box's height; otherwise the longest run of words that fits the width and the rest
// (which may still need eliding). Text without a space that lets the first line fit stays one
// line.
QStringList fitted_lines(const QFontMetricsF& metrics, const QRect& box, const QString& text);

// Font sizes a fitted text may shrink to, as shares of the font's own size: a rail row's name,
// and a timeline row's name in the header column, whose rows are one line high.
inline constexpr double kFittedSmallestShare = 0.75;
inline constexpr double kFittedHeaderSmallestShare = 0.65;

// `font`, or the same font smaller (down to `smallest` of its size) where even the lines of
// fitted_lines are wider than the box: one long word ("Videoüberlagerungen") in a rail row.
QFont fitted_font(const QFont& font, const QRect& box, const QString& text,
                  double smallest = kFittedSmallestShare);

} // namespace vemo::gui
