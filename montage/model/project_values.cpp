/*
 * Converts typed project values to and from text: the read side pulls numbers, flags, colours,
 * paths and names out of a string-keyed map, and the write side appends key=value lines to a
 * string. Lookups go through one shared finder, then a parser that signals bad input with nullopt
 * or with 0 for ids. The getters turn that into a fallback or an untouched output, so defaults
 * already in a struct survive missing or malformed keys. Writers all end in write_line, which does
 * no escaping itself. No state is kept between calls.
 */
#include "montage/model/project_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vemo {

namespace {

// A fixed ASCII set keeps parsing independent of the process locale, and avoids the undefined
// behaviour std::isspace has for negative char values.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a non-digit, so callers test the sign before using the result.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view skip_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    return text.substr(i);
}

// The pointer refers into the map, so it is valid only while that entry exists. Null means the key
// is absent, which is distinct from a key with an empty value.
const std::string* find_value(const KeyMap& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

std::string key_of(std::string_view prefix, std::string_view name) {
    std::string key;
    key.reserve(prefix.size() + name.size());
    key.append(prefix).append(name);
    return key;
}

} // namespace

// Keeps a value on one physical line by turning line breaks, tabs and backslashes into
// two-character sequences. The backslash has to be escaped too, or text that already held a
// backslash followed by n would come back as a newline.
std::string escape_value(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses escape_value in a single left-to-right pass. Consuming both characters of a pair at
// once matters: an escaped backslash followed by n yields a backslash and an n, not a newline.
std::string unescape_value(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash that ends the text has no partner and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            // An unknown pair is kept whole, backslash included, so no characters are lost.
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Accepts leading space, one sign and a run of digits, and ignores whatever follows: " -12px"
// gives -12. No digit after the sign gives nullopt.
std::optional<std::int32_t> parse_int_value(std::string_view text) {
    text = skip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || !is_digit(text[i]))
        return std::nullopt;
    // One past the int32 range is enough to know a value is out of it; longer digit runs are
    // still consumed so "99999999999" is rejected rather than cut.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    // The clamp holds this at 2^31 + 1 at most, so the next multiplication by ten cannot overflow
    // 64 bits however long the digit run is.
    std::int64_t value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - '0'), kLimit + 1);
    if (negative)
        value = -value;
    // The range is lopsided: the magnitude 2147483648 passes with a minus sign and fails without
    // one.
    if (value < -kLimit || value > kLimit - 1)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> parse_real_value(std::string_view text) {
    text = skip_space(text);
    // from_chars takes no "+"; a sign after the "+" would not be a number either.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    // Trailing text is ignored, so "1.5x" gives 1.5. from_chars also accepts "inf" and "nan",
    // which is why finiteness is checked separately.
    if (ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Stricter than the other parsers: leading space or a sign gives 0, the same result as a missing
// id. Text after the digits is ignored.
std::uint64_t parse_id_value(std::string_view text) {
    if (text.empty() || !is_digit(text.front()))
        return 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < text.size() && is_digit(text[i]); ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently into a different
        // id. With value 1844674407370955161, a next digit of 5 lands exactly on the maximum and
        // passes, while 6 returns 0.
        if (value > (kMax - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Takes an optional plus sign and an optional 0x prefix, then stops at the first character that is
// not a hex digit. A minus sign is rejected.
std::optional<std::uint32_t> parse_hex_value(std::string_view text) {
    text = skip_space(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // "0x" without a hexadecimal digit after it converts as the lone "0".
        if (text.size() == 2 || hex_digit(text[2]) < 0)
            return 0;
        text.remove_prefix(2);
    }
    if (text.empty() || hex_digit(text.front()) < 0)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size() && hex_digit(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(hex_digit(text[i]));
        // Checking after each digit keeps value within 32 bits before the next multiplication by
        // 16, so the 64-bit accumulator cannot wrap.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Writes fixed notation with six decimals, regardless of locale: 0.5 becomes "0.500000".
// Magnitudes below half a millionth round to zero, so a round trip is not exact.
std::string format_real(double value) {
    // The largest double has 309 integer digits.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return "0.000000";
    return std::string(buffer, end);
}

// Emits exactly six uppercase digits from the low 24 bits; anything above them is dropped, so -1
// gives "FFFFFF".
std::string format_hex_colour(std::int32_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t bits = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    std::string text(6, '0');
    // Fills from the right: i = 0 puts the lowest four bits at index 5. For 0x12AB the two leading
    // positions receive zeros, giving "0012AB".
    for (int i = 0; i < 6; ++i)
        text[static_cast<std::size_t>(5 - i)] = kDigits[(bits >> (4 * i)) & 0xFu];
    return text;
}

// Returns the stored string without unescaping it; a missing key and an empty value look the same
// to the caller.
std::string get_text(const KeyMap& map, std::string_view key) {
    const std::string* value = find_value(map, key);
    return value ? *value : std::string();
}

// Writes out only on success, so callers can preload it with a default and ignore the result.
bool get_int(const KeyMap& map, std::string_view key, std::int32_t& out) {
    const std::string* value = find_value(map, key);
    if (!value)
        return false;
    const std::optional<std::int32_t> number = parse_int_value(*value);
    if (!number)
        return false;
    out = *number;
    return true;
}

// Any nonzero integer counts as true. A word such as "true" does not parse as a number and yields
// the fallback.
bool get_bool(const KeyMap& map, std::string_view key, bool fallback) {
    std::int32_t value = 0;
    if (!get_int(map, key, value))
        return fallback;
    return value != 0;
}

bool get_double(const KeyMap& map, std::string_view key, double& out) {
    const std::string* value = find_value(map, key);
    if (!value)
        return false;
    const std::optional<double> number = parse_real_value(*value);
    if (!number)
        return false;
    out = *number;
    return true;
}

std::int32_t get_hex_colour(const KeyMap& map, std::string_view key, std::int32_t fallback) {
    const std::string* value = find_value(map, key);
    if (!value || value->empty())
        return fallback;
    const std::optional<std::uint32_t> number = parse_hex_value(*value);
    if (!number)
        return fallback;
    // Masks to 24 bits, so "FF112233" reads as 0x112233.
    return static_cast<std::int32_t>(*number & 0xFFFFFFu);
}

std::uint64_t get_id(const KeyMap& map, std::string_view key) {
    const std::string* value = find_value(map, key);
    return value ? parse_id_value(*value) : 0;
}

bool get_path(const KeyMap& map, std::string_view key, std::filesystem::path& out) {
    const std::string* value = find_value(map, key);
    if (!value || value->empty())
        return false;
    out = std::filesystem::path(*value);
    return true;
}

// The two fields treat absence differently: a missing or out-of-range mode leaves link_mode alone,
// while a missing clip id resets link_clip to 0.
void read_item_link(const KeyMap& map, ItemLink& link) {
    std::int32_t mode = 0;
    // The range check must precede the cast, so that a number outside the enumerators never
    // reaches link_mode. It relies on automatic and never being the lowest and highest of them.
    if (get_int(map, "link_mode", mode) && mode >= static_cast<std::int32_t>(LinkMode::automatic) &&
        mode <= static_cast<std::int32_t>(LinkMode::never))
        link.link_mode = static_cast<LinkMode>(mode);
    link.link_clip = get_id(map, "link_clip");
}

// Each field serves as its own default, so a partial set of keys changes only the fields it names.
// The key names must match those in write_grade.
void read_grade(const KeyMap& map, std::string_view prefix, Grade& grade) {
    get_double(map, key_of(prefix, "brightness"), grade.brightness);
    get_double(map, key_of(prefix, "contrast"), grade.contrast);
    get_double(map, key_of(prefix, "saturation"), grade.saturation);
    grade.grayscale = get_bool(map, key_of(prefix, "grayscale"), grade.grayscale);
    get_double(map, key_of(prefix, "grain"), grade.grain);
    for (const GradeLook& look : grade_looks())
        grade.*look.field = get_bool(map, key_of(prefix, look.name), grade.*look.field);
}

// Splits keys shaped prefix, number, dot, name into one map per number. With prefix "clip.", the
// key "clip.3.grade.grain" lands in group 3 as "grade.grain", since only the first dot after the
// prefix separates.
IndexedKeyMaps group_indexed_keys(const KeyMap& map, std::string_view prefix) {
    IndexedKeyMaps groups;
    // Keys sharing the prefix sit together in the ordered map.
    for (auto it = map.lower_bound(prefix); it != map.end(); ++it) {
        const std::string_view key = it->first;
        if (key.substr(0, prefix.size()) != prefix)
            break;
        const std::string_view rest = key.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (rest.empty() || dot == std::string_view::npos || dot == 0)
            continue;
        const std::string_view digits = rest.substr(0, dot);
        std::uint64_t index = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        // The whole segment must be a number that fits 64 bits; "3a" is skipped. Leading zeros are
        // accepted, so "03" and "3" share a group and the key visited later wins for the same
        // name.
        if (ec != std::errc() || end != digits.data() + digits.size() || !is_digit(digits[0]))
            continue;
        groups[index].insert_or_assign(std::string(rest.substr(dot + 1)), it->second);
    }
    return groups;
}

// Appends the lookup result of each comma-separated piece, keeping order and duplicates. A result
// of 0 counts as no match and is dropped. Empty pieces still go to the lookup, and an empty list
// makes one such call.
void read_name_list(std::string_view list, NameLookup lookup, std::vector<std::int32_t>& out) {
    for (;;) {
        const std::size_t comma = list.find(',');
        // When no comma is left, comma is npos and substr returns the whole remainder, so the last
        // piece needs no special case.
        const std::int32_t value = lookup(list.substr(0, comma));
        if (value != 0)
            out.push_back(value);
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
}

// Unlike read_name_list, this skips empty pieces without a lookup and appends each value once, in
// order of first appearance. Values already in out also count as duplicates. An excluded value of
// 0 excludes nothing.
void read_name_set(std::string_view list, NameLookup lookup, std::int32_t excluded,
                   std::vector<std::int32_t>& out) {
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view piece = list.substr(0, comma);
        const std::int32_t value = piece.empty() ? 0 : lookup(piece);
        if (value != 0 && (excluded == 0 || value != excluded) &&
            std::find(out.begin(), out.end(), value) == out.end())
            out.push_back(value);
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
}

// The value goes out verbatim, so it must not contain a line break; free text belongs in
// write_text, which escapes it first.
void write_line(std::string& out, std::string_view key, std::string_view raw_value) {
    out.append(key).append(1, '=').append(raw_value).append(1, '\n');
}

void write_int(std::string& out, std::string_view key, std::int64_t value) {
    // The longest 64-bit value, a sign and 19 digits, fits with room to spare. to_chars adds no
    // terminator, so the length comes from end.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    write_line(out, key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void write_bool(std::string& out, std::string_view key, bool value) {
    write_line(out, key, value ? "1" : "0");
}

void write_double(std::string& out, std::string_view key, double value) {
    write_line(out, key, format_real(value));
}

void write_hex_colour(std::string& out, std::string_view key, std::int32_t value) {
    write_line(out, key, format_hex_colour(value));
}

void write_text(std::string& out, std::string_view key, std::string_view text) {
    write_line(out, key, escape_value(text));
}

// Default values are left out. Because read_item_link keeps the existing mode when the key is
// absent, a link must start as automatic to read back the same.
void write_item_link(std::string& out, const ItemLink& link) {
    if (link.link_mode != LinkMode::automatic)
        write_int(out, "link_mode", static_cast<std::int32_t>(link.link_mode));
    // Ids are read as unsigned 64-bit, and write_int takes a signed value, so the largest ones
    // would come out negative through it.
    if (link.link_clip != 0)
        write_line(out, "link_clip", std::to_string(link.link_clip));
}

// Writes every field, defaults included. The looks come from the same grade_looks table that
// read_grade walks, so an entry added there is both saved and loaded.
void write_grade(std::string& out, std::string_view prefix, const Grade& grade) {
    write_double(out, key_of(prefix, "brightness"), grade.brightness);
    write_double(out, key_of(prefix, "contrast"), grade.contrast);
    write_double(out, key_of(prefix, "saturation"), grade.saturation);
    write_bool(out, key_of(prefix, "grayscale"), grade.grayscale);
    write_double(out, key_of(prefix, "grain"), grade.grain);
    for (const GradeLook& look : grade_looks())
        write_bool(out, key_of(prefix, look.name), grade.*look.field);
}

} // namespace vemo
