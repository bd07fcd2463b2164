// The value forms of the montage project file: escaping, the C-locale number conversions, the key
// maps of a read file with their typed getters, and the line writers that the project reader and
// writer share. Pure functions over their arguments, independent of the process locale; safe
// from any thread. None of them throws for data reasons.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/item_link.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Key text -> value text of one record block (or the top level), values trimmed and unescaped.
using KeyMap = std::map<std::string, std::string, std::less<>>;
// Element index -> the sub-keys of that element, visited in ascending index order.
using IndexedKeyMaps = std::map<std::uint64_t, KeyMap>;

// Backslash, LF, CR and TAB as two-character escapes; every other byte as it is.
std::string escape_value(std::string_view text);
// The inverse; an unknown pair ("\q") and a final lone backslash stay as they are.
std::string unescape_value(std::string_view text);

// --- conversions; leading C-locale white space is skipped and trailing characters ignored ---

// Optional sign and decimal digits; nullopt without a digit or outside the int32 range.
std::optional<std::int32_t> parse_int_value(std::string_view text);
// Optional sign, digits, point, optional exponent; nullopt when nothing converts or the value is
// out of range, infinite or not a number.
std::optional<double> parse_real_value(std::string_view text);
// Decimal digits only (no sign, no blank); 0 without a digit or on overflow.
std::uint64_t parse_id_value(std::string_view text);
// Base 16 with an optional "0x"; nullopt without a digit or beyond 32 bits. Not masked.
std::optional<std::uint32_t> parse_hex_value(std::string_view text);

// Fixed notation with six decimals and a point, whatever the locale: 30 -> "30.000000".
std::string format_real(double value);
// Six upper-case hexadecimal digits of value & 0xFFFFFF: "4472C4".
std::string format_hex_colour(std::int32_t value);

// --- reading a KeyMap ---

std::string get_text(const KeyMap& map, std::string_view key); // empty when missing
bool get_int(const KeyMap& map, std::string_view key, std::int32_t& out);
bool get_bool(const KeyMap& map, std::string_view key, bool fallback);
bool get_double(const KeyMap& map, std::string_view key, double& out);
std::int32_t get_hex_colour(const KeyMap& map, std::string_view key, std::int32_t fallback);
std::uint64_t get_id(const KeyMap& map, std::string_view key);
// A non-empty value as a path of the same bytes; false, `out` untouched, when missing or empty.
bool get_path(const KeyMap& map, std::string_view key, std::filesystem::path& out);
void read_item_link(const KeyMap& map, ItemLink& link);
// The 28 grade keys under `prefix`; a missing or rejected key leaves its field as it was.
void read_grade(const KeyMap& map, std::string_view prefix, Grade& grade);
// Keys "<prefix><digits>.<sub-key>" grouped by the digits' value; other keys are skipped.
IndexedKeyMaps group_indexed_keys(const KeyMap& map, std::string_view prefix);

using NameLookup = std::int32_t (*)(std::string_view);
// Appends every ","-separated piece whose lookup is not 0 (duplicates kept).
void read_name_list(std::string_view list, NameLookup lookup, std::vector<std::int32_t>& out);
// Appends each non-empty piece whose lookup is not 0 and not yet in `out`; `excluded` too is
// left out (0 when nothing more is).
void read_name_set(std::string_view list, NameLookup lookup, std::int32_t excluded,
                   std::vector<std::int32_t>& out);

// --- writing; each appends one whole line, LF included ---

void write_line(std::string& out, std::string_view key, std::string_view raw_value);
void write_int(std::string& out, std::string_view key, std::int64_t value);
void write_bool(std::string& out, std::string_view key, bool value);
void write_double(std::string& out, std::string_view key, double value);
void write_hex_colour(std::string& out, std::string_view key, std::int32_t value);
void write_text(std::string& out, std::string_view key, std::string_view text);
void write_item_link(std::string& out, const ItemLink& link);
void write_grade(std::string& out, std::string_view prefix, const Grade& grade);

} // namespace vemo
