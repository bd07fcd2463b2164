/*
 * Moves a project between disk and memory, and parses times typed by the user. Loading reads the
 * whole file under a size limit and passes the bytes to read_project_text. Saving checks the item
 * limits, builds the complete text, checks its size and only then touches the target, so a refused
 * project leaves the old file alone. Both clear the error first and turn a failed allocation into
 * a sentence and false.
 */
#include "montage/model/project_file.h"

#include "montage/model/file_bytes.h"
#include "montage/model/file_replace.h"
#include "montage/model/project_limits.h"

#include <charconv>
#include <cmath>
#include <new>
#include <system_error>
#include <vector>

namespace vemo {

namespace {

// The UTF-8 length of a white-space character starting text[i] (ASCII and the Unicode space
// separators, as a wide white-space test sees them), or 0.
std::size_t space_length(std::string_view text, std::size_t i) {
    // Reads past the end give 0, which none of the sequences below contains, so a multi-byte
    // character cut off at the end of the text is not taken for a space and the view is not
    // overrun.
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0))
        return 2;
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80)
        return 3; // U+1680
    if (c == 0xE2 && byte(i + 1) == 0x80) {
        const unsigned char last = static_cast<unsigned char>(byte(i + 2));
        if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF)
            return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    }
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F)
        return 3; // U+205F
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80)
        return 3; // U+3000
    return 0;
}

// Accepts a piece only if the number uses up all of it: "1.5" passes, "1.5s" and "1.2.3" do not.
// from_chars takes no leading plus, so one is removed by hand, and a second sign after it is
// refused, or "+-0" would pass. It also reads "inf" and "nan", hence the finite test.
bool parse_time_piece(std::string_view piece, double& value) {
    if (piece.empty())
        return false;
    if (piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '-' || piece.front() == '+')
            return false;
    }
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value,
                                           std::chars_format::general);
    return ec == std::errc() && end == piece.data() + piece.size() && std::isfinite(value) &&
           value >= 0;
}

} // namespace

bool load_project(const std::filesystem::path& path, MontageProject& out, std::string& error) {
    error.clear();
    try {
        std::string bytes;
        switch (read_file_bytes(path, bytes, nullptr, kProjectFileSizeLimit)) {
        case FileFailure::none:
            return read_project_text(bytes, path, out, error);
        case FileFailure::too_large:
            error = project_file_size_sentence();
            return false;
        // A file that cannot be opened and one that fails while being read share the sentence
        // after the switch.
        case FileFailure::open:
        case FileFailure::io:
            break;
        }
        error = "cannot open the project file";
        return false;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to load the project file";
        return false;
    }
}

bool save_project(const MontageProject& project, const std::filesystem::path& path,
                  std::string& error) {
    error.clear();
    try {
        // What the reader would refuse is never written: the file must open again.
        if (error = project_limit_error(project); !error.empty())
            return false;
        std::string text;
        if (!write_project_text(project, text, error))
            return false;
        // The text is measured against the same limit load_project passes to read_file_bytes,
        // before the target is replaced, so the previous file survives a refusal.
        if (text.size() > kProjectFileSizeLimit) {
            error = project_file_size_sentence();
            return false;
        }

        std::error_code failure;
        switch (replace_file_bytes(path, text, &failure)) {
        case ReplaceFailure::none:
            return true;
        case ReplaceFailure::open:
            error = "cannot open the project file for writing";
            return false;
        case ReplaceFailure::io:
            error = "the project file could not be written";
            return false;
        case ReplaceFailure::place:
            error = "the project file could not be replaced: " + failure.message();
            return false;
        }
        return false;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to save the project file";
        return false;
    }
}

bool parse_number_wide(std::string_view utf8_text, double& out) {
    std::string text;
    text.reserve(utf8_text.size());
    for (std::size_t i = 0; i < utf8_text.size();) {
        if (const std::size_t skip = space_length(utf8_text, i); skip > 0) {
            i += skip;
            continue;
        }
        // Each comma becomes a point, so "3,5" reads as 3.5, while "1,234.5" becomes "1.234.5" and
        // is refused as a piece.
        text += utf8_text[i] == ',' ? '.' : utf8_text[i];
        ++i;
    }
    if (text.empty())
        return false;

    std::string_view rest = text;
    double sum = 0;
    for (int pieces = 1;; ++pieces) {
        if (pieces > 3)
            return false;
        const std::size_t colon = rest.find(':');
        double value = 0;
        if (!parse_time_piece(rest.substr(0, colon), value))
            return false;
        // Each further piece moves the earlier ones up by a factor of 60. For "1:02:03,5" the sum
        // goes 1, then 62, then 3723.5; "90" alone stays 90.
        sum = sum * 60 + value;
        if (colon == std::string_view::npos)
            break;
        // After a trailing colon, as in "1:", the rest is empty and the next round refuses it as
        // an empty piece.
        rest.remove_prefix(colon + 1);
    }
    // Finite pieces can still overflow when multiplied by 60, as with "1e308:0".
    if (!std::isfinite(sum))
        return false;
    out = sum;
    return true;
}

} // namespace vemo
