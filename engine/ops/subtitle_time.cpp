/*
 * Parses subtitle time stamps, shifts them in milliseconds and writes them back into their line.
 * parse_subtitle_time and format_subtitle_time are the two ends, and shift_time_text joins them
 * for one stamp. shift_timing_line and shift_ass_dialogue cut the stamps out of a line and rebuild
 * it around the shifted ones; shift_cue_block applies the former across a block. Written times
 * stop at 0, while end times are also reported unclamped, so that callers can tell which cues have
 * moved wholly before the start.
 */
#include "engine/ops/subtitle_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace vemo::ff {

namespace {

constexpr std::string_view blanks = " \t\r\n\f\v";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The C library's reading of an integer (leading white space, sign, trailing junk ignored),
// saturated to int: subtitle files come from anywhere and "99999999999:00:00,000" must not
// overflow.
int c_integer(std::string_view text) {
    // strtol needs a terminated string, which a view into a longer line does not give. Text
    // without digits reads as 0.
    const std::string copy(text);
    const long value = std::strtol(copy.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

bool parse_subtitle_time(std::string_view text, SubtitleTime& out) {
    const auto sep = text.find_first_of(".,");
    if (sep == std::string_view::npos)
        return false;

    std::vector<std::string_view> pieces;
    const std::string_view whole = text.substr(0, sep);
    std::size_t begin = 0;
    for (;;) {
        const auto colon = whole.find(':', begin);
        // When no colon is left, npos as the length takes the rest of the text.
        pieces.push_back(
            whole.substr(begin, colon == std::string_view::npos ? colon : colon - begin));
        // Stopping at a fourth piece is enough to reject the text below, however many colons
        // follow.
        if (colon == std::string_view::npos || pieces.size() > 3)
            break;
        begin = colon + 1;
    }
    if (pieces.size() != 2 && pieces.size() != 3)
        return false;
    for (const auto piece : pieces) {
        if (piece.empty())
            return false;
    }

    SubtitleTime time;
    time.separator = text[sep];
    const std::string_view fraction = text.substr(sep + 1);
    time.two_digit_fraction = fraction.size() == 2;
    // Index of the minutes: "1:02:03,5" has three pieces and starts with hours, "02:03,5" has two
    // and leaves hours at 0.
    const std::size_t first = pieces.size() == 3 ? 1 : 0;
    if (first == 1)
        time.hours = c_integer(pieces[0]);
    time.minutes = c_integer(pieces[first]);
    time.seconds = c_integer(pieces[first + 1]);
    // The digits are a decimal fraction, so their number sets the scale: "5" is 500 ms, "05" is 50
    // ms and "0567" is cut to 56 ms. An empty fraction stays 0.
    if (fraction.size() == 1)
        time.fraction_ms = c_integer(fraction) * 100;
    else if (fraction.size() == 2)
        time.fraction_ms = c_integer(fraction) * 10;
    else if (fraction.size() >= 3)
        time.fraction_ms = c_integer(fraction.substr(0, 3));
    // Assigned only once everything has parsed, so a failed call leaves the caller's value alone.
    out = time;
    return true;
}

std::string format_subtitle_time(std::int64_t ms, bool ass_form, char separator) {
    ms = std::max<std::int64_t>(ms, 0);
    // For 3723456 ms this gives 1 h, 2 min, 3 s and 456 ms, written "1:02:03.45" in the ASS form
    // and "01:02:03,456" in the long one with a comma.
    const std::int64_t hours = ms / 3600000;
    const std::int64_t minutes = ms % 3600000 / 60000;
    const std::int64_t seconds = ms % 60000 / 1000;
    const std::int64_t millis = ms % 1000;
    if (ass_form)
        return fmt::format("{}:{:02}:{:02}.{:02}", hours, minutes, seconds, millis / 10);
    return fmt::format("{:02}:{:02}:{:02}{}{:03}", hours, minutes, seconds, separator, millis);
}

bool shift_time_text(std::string& text, int offset_ms, bool ass_form) {
    SubtitleTime time;
    if (!parse_subtitle_time(text, time))
        return false;
    const std::int64_t shifted = std::max<std::int64_t>(time.total_ms() + offset_ms, 0);
    text = format_subtitle_time(shifted, ass_form || time.two_digit_fraction, time.separator);
    return true;
}

std::string shift_timing_line(std::string_view line, int offset_ms, std::int64_t& end_ms) {
    const auto arrow = line.find("-->");
    if (line.size() < 3 || arrow == std::string_view::npos)
        return std::string(line);

    // The stamps are shifted in local copies, so a failure on either side can still return the
    // original line.
    std::string start(trimmed(line.substr(0, arrow)));
    if (!shift_time_text(start, offset_ms, false))
        return std::string(line);

    const std::string_view rest = trimmed(line.substr(arrow + 3));
    const auto blank = rest.find_first_of(" \t");
    std::string end(rest.substr(0, blank));
    // The settings keep their leading blank, which separates them from the end time when the line
    // is rebuilt.
    const std::string_view settings =
        blank == std::string_view::npos ? std::string_view{} : rest.substr(blank);
    SubtitleTime end_time;
    if (!parse_subtitle_time(end, end_time) || !shift_time_text(end, offset_ms, false))
        return std::string(line);
    // Taken from the time parsed before the shift, because the written one is raised to 0: an end
    // of 2000 ms shifted by -5000 is written as 0 but reported as -3000.
    end_ms = end_time.total_ms() + offset_ms;

    const std::string_view indent = line.substr(0, line.find_first_not_of(" \t"));
    std::string result;
    result.reserve(line.size() + 8);
    result.append(indent).append(start).append(" --> ").append(end).append(settings);
    return result;
}

bool shift_cue_block(std::string_view block, int offset_ms, std::string& result, bool& changed) {
    std::string out;
    out.reserve(block.size() + 16);
    bool any_change = false;
    std::size_t begin = 0;
    for (;;) {
        const auto newline = block.find('\n', begin);
        const std::string_view line =
            block.substr(begin, newline == std::string_view::npos ? newline : newline - begin);
        // From the second line on, begin is at least 1, so this restores exactly the line feeds
        // that separated the lines.
        if (begin != 0)
            out.push_back('\n');
        if (line.size() > 2 && line.find("-->") != std::string_view::npos) {
            // Starts at 0 for each line, so a timing line that does not parse also counts as ended
            // when the offset is not 0.
            std::int64_t end_ms = 0;
            const std::string shifted = shift_timing_line(line, offset_ms, end_ms);
            // One such line drops the whole block, with result and changed left untouched.
            if (offset_ms != 0 && end_ms <= 0)
                return false;
            any_change = any_change || shifted != line;
            out.append(shifted);
        } else {
            out.append(line);
        }
        if (newline == std::string_view::npos)
            break;
        begin = newline + 1;
    }
    result = std::move(out);
    changed = any_change;
    return true;
}

std::string shift_ass_dialogue(std::string_view line, int offset_ms, std::int64_t* end_ms) {
    constexpr std::string_view prefix = "Dialogue:";
    if (!line.starts_with(prefix))
        return std::string(line);

    // Only the first three commas matter: the text field may hold commas of its own.
    std::size_t commas[3];
    std::size_t found = 0;
    // The commas found close the layer, start and end fields in turn; the loop's own increment
    // steps past each one before the next search.
    for (std::size_t pos = prefix.size(); found < 3; ++pos) {
        pos = line.find(',', pos);
        if (pos == std::string_view::npos)
            break;
        commas[found++] = pos;
    }
    // Two commas are enough to delimit the start; the end field then runs to the end of the line.
    if (found < 2)
        return std::string(line);

    const std::size_t end_stop = found == 3 ? commas[2] : line.size();
    std::string start(trimmed(line.substr(commas[0] + 1, commas[1] - commas[0] - 1)));
    std::string end(trimmed(line.substr(commas[1] + 1, end_stop - commas[1] - 1)));
    SubtitleTime end_time;
    if (!parse_subtitle_time(end, end_time) || !shift_time_text(start, offset_ms, true) ||
        !shift_time_text(end, offset_ms, true))
        return std::string(line);
    // The end that decides whether a cue is dropped is the one written, so it is read from the
    // trimmed field: a trailing blank would otherwise turn ".50 " into 50 ms instead of 500.
    if (end_ms)
        *end_ms = end_time.total_ms() + offset_ms;

    std::string result;
    result.reserve(line.size() + 4);
    // The copied head includes the first comma and the copied tail begins with the third, so only
    // the one between the two times is added.
    result.append(line.substr(0, commas[0] + 1)).append(start).push_back(',');
    result.append(end);
    if (found == 3)
        result.append(line.substr(commas[2]));
    return result;
}

} // namespace vemo::ff
