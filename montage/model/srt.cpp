/*
 * Converts between SubRip files and subtitle titles. Import reads the whole file, decodes it to
 * UTF-8, splits it into line views and lets read_cues turn them into titles, which reach the
 * caller only when every cue was good. Export picks and sorts the subtitles, builds the complete
 * text in memory and writes it through a temporary file. Both directions report a failure,
 * including a failed allocation, as false with a sentence in error.
 */
#include "montage/model/srt.h"

#include "engine/runtime/temporary_output.h"
#include "engine/runtime/text_decoding.h"
#include "montage/model/file_bytes.h"
#include "montage/model/project_limits.h"
#include "montage/model/vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <new>
#include <optional>

namespace vemo {

namespace {

// Reads a decimal whole number with an optional minus sign that fits a signed 32-bit integer. An
// empty field, a lone sign, a plus sign or a blank gives nothing.
std::optional<std::int64_t> parse_field(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        ++i;
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits stops here before the 64-bit value can
        // overflow. The limit lets the digits of -2147483648 through; the test after the sign is
        // applied refuses the positive 2147483648.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL)
        return std::nullopt;
    return value;
}

// The lines are views into bytes, so that text must stay alive and unchanged while they are used.
// A last line without LF counts as a line, and a CR before an LF stays on its line.
std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        lines.push_back(bytes.substr(0, end));
        // When no LF is left, end is npos and the minimum is size - 1, so the whole rest goes and
        // the loop ends. Adding 1 to npos itself would wrap to 0 and the loop would never advance.
        bytes.remove_prefix(std::min(end, bytes.size() - 1) + 1);
    }
    return lines;
}

// Reads the cues of `lines`; an empty string on success, else the message of the first fault.
std::string read_cues(const std::vector<std::string_view>& lines, std::vector<Title>& titles) {
    std::size_t next = 0;
    // Hands out the next unread line and moves on without a bounds check, so next must be compared
    // with the line count before each call.
    auto take_line = [&] { return trim_view(lines[next++]); };
    while (next < lines.size()) {
        const std::string_view header = take_line();
        if (header.empty())
            continue;
        std::string_view time_line = header;
        // The cue number is optional: a first line that already holds the arrow is the time line
        // itself. Any other text in its place is skipped without being checked as a number.
        if (!(header.size() > 2 && header.find("-->") != std::string_view::npos)) {
            if (next == lines.size())
                return "an SRT cue is missing its timestamp line";
            time_line = take_line();
        }
        const std::size_t arrow = time_line.find("-->");
        if (time_line.size() < 3 || arrow == std::string_view::npos)
            return "an SRT cue has an invalid timestamp line";
        const std::string_view start_text = trim_view(time_line.substr(0, arrow));
        std::string_view end_text = trim_view(time_line.substr(arrow + 3));
        // Drops whatever follows the end time, so "00:00:04,000 X1:40" leaves "00:00:04,000";
        // without a blank or tab, npos keeps the text whole.
        end_text = end_text.substr(0, end_text.find_first_of(" \t"));
        double start = 0;
        double end = 0;
        if (!parse_srt_time(start_text, start) || !parse_srt_time(end_text, end) || start >= end)
            return "an SRT cue has an invalid or reversed time range";

        std::string text;
        bool any_line = false;
        // The text runs to the next blank line or the end of the file, so a line of digits or one
        // with an arrow inside it is still text and does not start a cue.
        while (next < lines.size()) {
            const std::string_view line = take_line();
            if (line.empty())
                break;
            if (any_line)
                text += '\n';
            text.append(line);
            any_line = true;
        }
        if (!any_line)
            return "an SRT cue has no subtitle text";

        // A file of more cues than a project can hold titles is refused before it grows further.
        if (titles.size() == kProjectItemLimit)
            return "the SRT file holds more than " + std::to_string(kProjectItemLimit) +
                   " cues, more than a project can have";
        Title& title = titles.emplace_back();
        title.kind = TitleKind::subtitle;
        title.text = std::move(text);
        title.size = 48;
        title.effect = TextEffect::box;
        title.start = start;
        title.end = end;
    }
    return {};
}

// The text's lines without trailing CR, blanks and tabs, blank lines left out.
std::vector<std::string_view> export_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const std::size_t last = line.find_last_not_of("\r \t");
        line = last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
        // A blank line ends a cue in the file, so one written from inside a title would make a
        // reader take the rest of its text for a new cue.
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

} // namespace

bool parse_srt_time(std::string_view text, double& seconds) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        return false;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::size_t separator = text.find_first_of(",.", second + 1);
    if (separator == std::string_view::npos)
        return false;

    // A minus sign gets through parse_field and is refused by the range test further down, except
    // for -0, which counts as 0.
    const std::optional<std::int64_t> hours = parse_field(text.substr(0, first));
    const std::optional<std::int64_t> minutes =
        parse_field(text.substr(first + 1, second - first - 1));
    const std::optional<std::int64_t> secs =
        parse_field(text.substr(second + 1, separator - second - 1));
    const std::string_view fraction = text.substr(separator + 1);
    if (!hours || !minutes || !secs || fraction.empty() || fraction.size() > 3)
        return false;
    std::int64_t millis = 0;
    for (const char c : fraction) {
        if (c < '0' || c > '9')
            return false;
        millis = millis * 10 + (c - '0');
    }
    // Fills the fraction up to three digits: "5" means 500 milliseconds, "45" means 450 and "045"
    // means 45.
    for (std::size_t i = fraction.size(); i < 3; ++i)
        millis *= 10;
    if (*hours < 0 || *minutes < 0 || *minutes > 59 || *secs < 0 || *secs > 59)
        return false;
    // "01:02:03,450" gives 120 + 3600 + 3 + 0.45 = 3723.45.
    seconds = static_cast<double>(*minutes) * 60 + static_cast<double>(*hours) * 3600 +
              static_cast<double>(*secs) + static_cast<double>(millis) / 1000;
    return true;
}

std::string format_srt_time(double seconds) {
    // Beyond this the millisecond count would not fit 64 bits; no subtitle gets there.
    constexpr double kLargest = 9.0e15;
    // A value that is not a number fails the comparison and becomes 0, like a negative time.
    const double clamped = seconds > 0 ? std::min(seconds, kLargest) : 0.0;
    // Rounded once, before the split into fields, so that carries work out: 59.9996 becomes 60000
    // milliseconds and prints as 00:01:00,000 rather than with 60 in the seconds.
    const long long m = std::llround(clamped * 1000);
    return fmt::format("{:02}:{:02}:{:02},{:03}", m / 3600000, (m % 3600000) / 60000,
                       (m % 60000) / 1000, m % 1000);
}

bool import_srt(const std::filesystem::path& path, std::vector<Title>& out, std::string& error) {
    error.clear();
    try {
        std::string bytes;
        // A file of gigabytes is refused unread: no project holds that much subtitle text.
        switch (read_file_bytes(path, bytes, nullptr, kProjectFileSizeLimit)) {
        case FileFailure::none:
            break;
        case FileFailure::open:
            error = "cannot open the SRT subtitle file";
            return false;
        case FileFailure::io:
            error = "the SRT subtitle file could not be read";
            return false;
        case FileFailure::too_large:
            error = "the SRT subtitle file is larger than " +
                    std::to_string(kProjectFileSizeLimit >> 20) +
                    " MB, more than a project can hold";
            return false;
        }
        // Older tools write Windows-1252 and the like: the titles hold UTF-8 whatever the file.
        bytes = decode_text_file_bytes(bytes);
        // From here on bytes must not change, as the lines point into it. The titles copy their
        // text and do not depend on it.
        std::vector<std::string_view> lines = split_lines(bytes);
        constexpr std::string_view kBom = "\xEF\xBB\xBF";
        // A byte-order mark left on the first line would become part of its first field, and a
        // file that starts directly with a time line would be refused.
        if (!lines.empty() && lines.front().substr(0, kBom.size()) == kBom)
            lines.front().remove_prefix(kBom.size());

        // Collected apart from out, so a fault in a late cue cannot leave the caller with half a
        // file.
        std::vector<Title> titles;
        if (std::string fault = read_cues(lines, titles); !fault.empty()) {
            error = std::move(fault);
            return false;
        }
        if (titles.empty()) {
            error = "the SRT file contains no subtitle cues";
            return false;
        }
        out = std::move(titles);
        return true;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to import the SRT subtitle file";
        return false;
    }
}

bool export_srt(const std::vector<Title>& titles, const std::filesystem::path& path,
                std::string& error) {
    error.clear();
    try {
        // Pointers, so that sorting copies no title and leaves the order of the caller's list
        // alone.
        std::vector<const Title*> cues;
        for (const Title& title : titles)
            if (title.kind == TitleKind::subtitle && title.end > title.start)
                cues.push_back(&title);
        std::stable_sort(cues.begin(), cues.end(),
                         [](const Title* a, const Title* b) { return a->start < b->start; });

        std::string text = "\xEF\xBB\xBF";
        std::size_t number = 0;
        for (const Title* cue : cues) {
            const std::vector<std::string_view> lines = export_lines(cue->text);
            if (lines.empty())
                continue;
            // The number rises only for cues that are written, so a title of blank lines leaves no
            // hole in the numbering.
            text += fmt::format("{}\r\n{} --> {}\r\n", ++number, format_srt_time(cue->start),
                                format_srt_time(cue->end));
            // A title imported undecoded by an older version still leaves as valid UTF-8.
            for (const std::string_view line : lines)
                text.append(is_valid_utf8(line) ? std::string(line) : legacy_text_to_utf8(line))
                    .append("\r\n");
            // The empty line closes the cue; without it read_cues would take the next number and
            // time line as more text.
            text += "\r\n";
        }
        // Goes by the cues written, not by the size of cues, because every picked title may turn
        // out blank. It returns before any file is created.
        if (number == 0) {
            error = "there are no subtitles to export";
            return false;
        }
        // Written beside the file and renamed over it, so a failure keeps an earlier export.
        TemporaryOutput temporary(path);
        switch (write_file_bytes(temporary.path(), text, true)) {
        case FileFailure::none:
            // The export counts as done only once the temporary has taken the place of the target;
            // an error code that is set tests as true.
            if (const std::error_code failure = temporary.publish()) {
                error = "the SRT file could not be replaced: " + failure.message();
                return false;
            }
            return true;
        case FileFailure::open:
            error = "cannot open the SRT file for writing";
            return false;
        case FileFailure::io:
        case FileFailure::too_large:
            error = "the SRT file could not be written";
            return false;
        }
        return false;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to export the subtitles";
        return false;
    }
}

} // namespace vemo
