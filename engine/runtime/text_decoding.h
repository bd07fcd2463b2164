// Text files of unknown character set, as older subtitle tools write them, turned into UTF-8:
// UTF-8 stays as it is, UTF-16 is recognised by its byte-order mark, and anything else is read
// in the legacy character set that the console's subtitle tasks assume. Pure functions over
// their arguments and the process locale; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vemo {

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// The legacy character set for a text that is not UTF-8, given the locale's code set name (as
// nl_langinfo(CODESET) reports it): that code set, or "cp1252" (Windows-1252, what such files
// are most often written in) when it is UTF-8, ASCII or unknown.
std::string legacy_text_charset(std::string_view locale_codeset);

// The bytes, read in the process locale's legacy character set, as UTF-8. Windows-1252 is
// decoded by its own table (its five unassigned bytes become U+FFFD); other sets go through
// iconv, and where iconv cannot read the text, Windows-1252 serves. Never throws except
// std::bad_alloc.
std::string legacy_text_to_utf8(std::string_view bytes);

// A whole text file as UTF-8 without a byte-order mark: a UTF-8 mark is dropped, a UTF-16 LE or
// BE mark decodes the rest as UTF-16 (an unpaired surrogate or an odd last byte gives U+FFFD),
// valid UTF-8 stays as it is, and anything else is read as legacy_text_to_utf8 reads it.
std::string decode_text_file_bytes(std::string_view bytes);

} // namespace vemo
