// Text conversions: strict UTF-8 <-> UTF-16 for engine data, and lenient display forms of file
// names whose bytes need not be valid UTF-8. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vemo {

// Throws std::system_error (std::errc::illegal_byte_sequence) on invalid UTF-8: stray or missing
// continuation bytes, overlong forms, encoded surrogates, values above U+10FFFF; and
// std::errc::value_too_large when the input is longer than INT32_MAX bytes.
std::u16string utf8_to_wide(const std::string& utf8);

// Throws std::system_error (std::errc::illegal_byte_sequence) on an unpaired surrogate and
// std::errc::value_too_large when the input is longer than INT32_MAX units.
std::string wide_to_utf8(const std::u16string& wide);

// One code point of well-formed UTF-8 at s[i] (i < s.size()). An invalid sequence reports the
// length of its maximal valid prefix (at least 1), which is what one U+FFFD replaces.
struct Utf8Char {
    std::size_t length;
    bool valid;
    char32_t code;
};
Utf8Char decode_utf8(std::string_view s, std::size_t i);

// Appends the UTF-8 form of a code point (no check for surrogates or range).
void append_utf8(std::string& out, char32_t code);

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD; never throws except
// std::bad_alloc. For log lines and messages only.
std::string display_text(std::string_view bytes);

// The path's native bytes in display form (see display_text).
std::string display_path(const std::filesystem::path& path);

} // namespace vemo
