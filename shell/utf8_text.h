// The lenient UTF-8 <-> UTF-16 conversions for every text shown in a window: invalid input becomes
// U+FFFD instead of an error. (File paths and engine data use the strict forms in
// engine/runtime/text.h.) Pure functions; safe from any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace vemo::gui {

// Each invalid sequence (its maximal valid prefix, at least one byte) becomes one U+FFFD; a
// byte-order mark and NUL bytes are kept as characters. Never throws except std::bad_alloc.
QString from_utf8(std::string_view text);

// An unpaired surrogate becomes U+FFFD. Never throws except std::bad_alloc.
std::string to_utf8(QStringView text);

} // namespace vemo::gui
