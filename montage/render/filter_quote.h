// Quoting of option values and file paths inside a filter-graph text, so that no byte of a value
// (quotes, colons, backslashes, brackets, separators) can end the value or add filters.
// Pure text functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vemo::montage {

// The text as one single-quoted option value that the graph parser and then the filter's option
// parser both read back byte for byte. Inside the quotes ':' and '\' carry a backslash for the
// option parser; each ' is written '\\\'' (close, escaped backslash, escaped quote, reopen),
// because the graph parser takes a backslash inside quotes literally. White space at either end
// carries a backslash too, since the option parser trims unescaped white space there.
// Never throws except std::bad_alloc.
std::string quote_filter_value(std::string_view text);

// The path made absolute (a relative "a:b.mkv" or "concat:x" would be taken for a protocol),
// then quoted by quote_filter_value. The path's bytes pass through unchanged, also when they are
// not UTF-8; a backslash is an ordinary name character. An empty path gives ''.
// Never throws except std::bad_alloc.
std::string escape_filter_path(const std::filesystem::path& path);

// A movie or amovie source of the file, "<filter>=filename=<escape_filter_path>": the option is
// named, because in the short form the option parser takes a path holding "=" for an option name
// ("/videos/a=b.mp4" asks for option "/videos/a").
// Never throws except std::bad_alloc.
std::string movie_source(std::string_view filter, const std::filesystem::path& path);

} // namespace vemo::montage
