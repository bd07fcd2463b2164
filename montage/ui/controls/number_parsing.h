// How text typed into the editor's edits becomes a number, and the few number-to-text forms the
// pages share. Typed numbers read "." as the decimal point in every locale. Pure functions, safe
// from any thread.
#pragma once

#include <QString>

namespace vemo::gui {

// The whole text as a decimal number (leading white space, sign and exponent accepted);
// `fallback` when nothing was read, anything follows the number (trailing spaces included) or
// the value is not finite.
double parse_double_or(const QString& text, double fallback);

// The whole text as a base-10 integer (leading white space and sign accepted), clamped to the
// 32-bit range; `fallback` when nothing was read or anything follows the number.
int parse_int_or(const QString& text, int fallback);

// The longest decimal prefix of the text (leading white space skipped; the rest ignored).
// Throws std::invalid_argument "invalid stod argument" when nothing can be read,
// std::out_of_range "stod argument out of range" when the value does not fit a double, and
// std::invalid_argument "not a finite number" for infinities and not-a-number.
double parse_finite_double(const QString& text);

// A colour typed as hex: every leading "#" removed, then the longest hex prefix read as a
// 32-bit unsigned value (0 when there is none) and masked to 0xRRGGBB; `fallback` when nothing
// is left after the "#"s.
int parse_hex_colour(const QString& text, int fallback);

// A percentage as a fraction clamped to 0..1; `fallback` for empty text or a parse failure
// (as parse_finite_double).
double parse_percent(const QString& text, double fallback);

// "m:ss", or "h:mm:ss" from one hour on, of the whole seconds (0 below one second).
QString format_duration_text(double seconds);

} // namespace vemo::gui
