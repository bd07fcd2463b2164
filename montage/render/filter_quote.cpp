/*
 * Builds option text for filter graphs in layers: movie_source names the option,
 * escape_filter_path makes the path absolute, and quote_filter_value escapes it in one pass over
 * the bytes.
 */
#include "montage/render/filter_quote.h"

#include <system_error>

namespace vemo::montage {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string quote_filter_value(std::string_view text) {
    // Finds the blank runs at both ends. In a text of blanks alone, lead reaches the end and each
    // blank gets a backslash.
    std::size_t lead = 0;
    while (lead < text.size() && is_blank(text[lead]))
        ++lead;
    std::size_t trail = text.size();
    while (trail > lead && is_blank(text[trail - 1]))
        --trail;

    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += '\'';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\'':
            out += "'\\\\\\''";
            break;
        case ':':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            // Only blanks in the end runs are escaped; one between two words stays as it is.
            if (i < lead || i >= trail)
                out += '\\';
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string escape_filter_path(const std::filesystem::path& path) {
    if (path.empty())
        return quote_filter_value({});
    // The error code form reports failure without throwing a filesystem error.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Without a working folder the path stays as given; it then fails to open, never elsewhere.
    if (error)
        absolute = path;
    return quote_filter_value(absolute.native());
}

std::string movie_source(std::string_view filter, const std::filesystem::path& path) {
    std::string out(filter);
    out += "=filename=";
    out += escape_filter_path(path);
    return out;
}

} // namespace vemo::montage
