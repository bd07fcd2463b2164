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

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD; never throws except
// std::bad_alloc. For log lines and messages only.
std::string display_text(std::string_view bytes);

// The path's native bytes in display form (see display_text).
std::string display_path(const std::filesystem::path& path);

} // namespace vemo
