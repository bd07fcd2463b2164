// Guessing the character set of an external subtitle file for burning it in. Reads the file;
// safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace vemo {

// Empty for UTF-8 (with or without byte-order mark, or plain ASCII), for an empty file and for
// one that cannot be opened; "UTF-16LE" / "UTF-16BE" by byte-order mark; otherwise the locale's
// character set, or "cp1252" when the locale is UTF-8, ASCII or unknown. Looks at the first
// 65536 bytes. Never throws except std::bad_alloc.
std::string detect_subtitle_charset(const std::filesystem::path& path);

// The last rule on its own: the legacy character set a text that is not UTF-8 is read in, given
// the locale's code set name (as nl_langinfo(CODESET) reports it).
std::string legacy_charset_for(const std::string& locale_codeset);

} // namespace vemo
