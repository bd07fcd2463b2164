// Mixed-direction text for the windows: names, numbers and units embedded in a sentence of the
// other direction are wrapped in Unicode isolates so that each reads in its own order (a Latin
// file name or "3.1 MB" inside Arabic, an Arabic name inside an English line), and names are
// shortened at the end of their own reading order. Pure functions; safe from any thread.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace vemo::gui {

inline constexpr QChar kLeftToRightIsolate{0x2066};    // LRI
inline constexpr QChar kRightToLeftIsolate{0x2067};    // RLI
inline constexpr QChar kFirstStrongIsolate{0x2068};    // FSI
inline constexpr QChar kPopDirectionalIsolate{0x2069}; // PDI

// FSI + text + PDI: the text takes the direction of its first strong character, whatever
// surrounds it. Empty text stays empty.
QString isolated(const QString& text);
// LRI + text + PDI: numbers with their units, sizes, times and codes, which read left to right
// in every language. Empty text stays empty.
QString isolated_ltr(const QString& text);

// RLI + text + PDI: a line of the right-to-left interface laid out right to left inside a box that
// paints left to right. Empty text stays empty.
QString isolated_rtl(const QString& text);

// "3 → 4" from one main-track clip to the next as the timeline runs: in a right-to-left
// interface the arrow points left and the pair reads right to left, as the clips stand.
QString clip_pair_text(int first, int second);

// The name shortened with an ellipsis to fit `width` pixels of `metrics`, isolated: the
// ellipsis stands where the name's own reading ends (right of a Latin name, left of an Arabic
// one), in a line of either direction. Empty when nothing of it fits.
QString elided_name(const QFontMetrics& metrics, const QString& name, int width);

} // namespace vemo::gui
