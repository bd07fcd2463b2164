// The Export page's number edits: a whole decimal number with leading blanks and a sign, digits
// and nothing after them. Pure; used by the page and its tests.
#pragma once

#include <QString>

namespace vemo::gui {

// False, `out` untouched, without a digit or with anything after the digits; a value beyond the
// int range saturates.
bool parse_whole_number(const QString& text, int& out);

// The per-mille and remaining milliseconds one progress report carries: the fraction clamped to
// 0..1 and rounded; the remaining time rounded, 0 when negative or beyond 24 hours.
void pack_export_progress(double fraction, double remaining_seconds, int& permille,
                          long long& remaining_ms);

} // namespace vemo::gui
