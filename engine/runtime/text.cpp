/*
 * Converts text strictly between UTF-8 and UTF-16, and makes printable UTF-8 from arbitrary bytes.
 * Code that reads UTF-8 here walks its input through decode_utf8, which reports how many bytes to
 * step over, at least one even on bad input, so the loops always end. The callers differ in what
 * they do with an invalid step: the strict conversion throws and returns nothing, the display form
 * puts in a replacement and goes on. No state is kept between calls.
 */
#include "engine/runtime/text.h"

#include <cstdint>
#include <limits>
#include <system_error>

namespace vemo {

namespace {

constexpr std::size_t max_length =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

[[noreturn]] void throw_invalid(const char* what) {
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), what);
}

[[noreturn]] void throw_too_long(const char* what) {
    throw std::system_error(std::make_error_code(std::errc::value_too_large), what);
}

} // namespace

// Well-formed UTF-8 as Unicode's table 3-7 defines it.
Utf8Char decode_utf8(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {1, true, b0};
    std::size_t trailing = 0;
    char32_t code = 0;
    // These bound the next trailing byte alone: some lead bytes narrow them for the first one, and
    // the loop widens them again after it. In E0 80 80 the second byte is below 0xA0, so the
    // result is invalid with length 1.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only spell values below U+0080 in two bytes, so they fall to the last
    // branch with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trailing = 1;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        trailing = 2;
        code = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong below U+0800
        if (b0 == 0xED)
            high = 0x9F; // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        trailing = 3;
        code = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90; // overlong below U+10000
        if (b0 == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return {1, false, 0};
    }
    for (std::size_t k = 1; k <= trailing; ++k) {
        // The bytes accepted so far are counted, not the one that broke the sequence, so the
        // caller examines that one afresh: E2 82 41 gives length 2, and 41 is then read as 'A'.
        if (i + k >= s.size())
            return {k, false, 0};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < low || b > high)
            return {k, false, 0};
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (b & 0x3F);
    }
    return {trailing + 1, true, code};
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::u16string utf8_to_wide(const std::string& utf8) {
    if (utf8.size() > max_length)
        throw_too_long("UTF-8 text too long to convert");
    std::u16string wide;
    // No UTF-8 sequence yields more units than it has bytes (four bytes give two), so this is
    // enough.
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char d = decode_utf8(utf8, i);
        if (!d.valid)
            throw_invalid("invalid UTF-8 text");
        if (d.code < 0x10000) {
            wide += static_cast<char16_t>(d.code);
        } else {
            // U+1F600 leaves v = 0xF600, which splits into 0xD83D and 0xDE00.
            const char32_t v = d.code - 0x10000;
            wide += static_cast<char16_t>(0xD800 | (v >> 10));
            wide += static_cast<char16_t>(0xDC00 | (v & 0x3FF));
        }
        i += d.length;
    }
    return wide;
}

std::string wide_to_utf8(const std::u16string& wide) {
    if (wide.size() > max_length)
        throw_too_long("UTF-16 text too long to convert");
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        // A low half that belongs to a pair is skipped together with its high half below, so one
        // met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            throw_invalid("unpaired surrogate in UTF-16 text");
        if (unit < 0xD800 || unit > 0xDBFF) {
            append_utf8(utf8, unit);
            continue;
        }
        if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
            throw_invalid("unpaired surrogate in UTF-16 text");
        const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        append_utf8(utf8, code);
        ++i;
    }
    return utf8;
}

std::string display_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char d = decode_utf8(bytes, i);
        if (d.valid)
            out.append(bytes.substr(i, d.length));
        else
            out += "\xEF\xBF\xBD";
        i += d.length;
    }
    return out;
}

std::string display_path(const std::filesystem::path& path) {
    return display_text(path.string());
}

} // namespace vemo
