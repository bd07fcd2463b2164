// Reading, writing and shifting the time stamps of text subtitles (SubRip, WebVTT, ASS/SSA) one
// line or cue block at a time, keeping every other byte of the line. Plain functions over narrow
// (UTF-8 or byte-compatible) text without state: safe from any thread. None of them throws for bad
// input; an unreadable time is reported by the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemo::ff {

struct SubtitleTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int fraction_ms = 0;
    char separator = ',';            // between seconds and fraction: ',' or '.'
    bool two_digit_fraction = false; // ASS form: centiseconds

    std::int64_t total_ms() const {
        return (static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60 +
                seconds) *
                   1000 +
               fraction_ms;
    }
};

// "[h:]m:s<sep>fraction" with ',' or '.' as separator; no range checks. False when the text has
// no separator, an empty field, or not two or three ':'-separated fields before the separator.
bool parse_subtitle_time(std::string_view text, SubtitleTime& out);

// Negative times print as 0. ASS form "h:mm:ss.cc" (centiseconds truncated), otherwise
// "hh:mm:ss<separator>mmm"; hours are never limited to two digits.
std::string format_subtitle_time(std::int64_t ms, bool ass_form, char separator);

// Replaces `text` by the time shifted by offset_ms (raised to 0), written in the ASS form when
// asked or when the text had a two-digit fraction, else in the long form with the text's own
// separator. False, text untouched, when it does not parse.
bool shift_time_text(std::string& text, int offset_ms, bool ass_form);

// One SubRip/WebVTT timing line ("start --> end [settings]"): both times shifted, the line's
// leading blanks and the settings kept, the arrow normalised to " --> ". Returned unchanged when
// it is not a timing line or either time does not parse; then end_ms is left as it was.
// Otherwise end_ms = the end time + offset_ms, not raised to 0.
std::string shift_timing_line(std::string_view line, int offset_ms, std::int64_t& end_ms);

// One SubRip/WebVTT cue block (lines joined by '\n', no carriage returns). Every line holding
// "-->" is shifted as a timing line. False (drop the block) when the offset is not 0 and a timing
// line ends at or before 0, or does not parse. Otherwise `result` is the block and `changed`
// says whether any line differs.
bool shift_cue_block(std::string_view block, int offset_ms, std::string& result, bool& changed);

// One ASS/SSA line: a "Dialogue:" line gets its start and end fields shifted (in the ASS form);
// every other field is kept byte for byte. Any other line, or a dialogue whose times do not
// parse, is returned unchanged, leaving *end_ms as it was. When end_ms is given and the line was
// shifted, *end_ms = the end time + offset_ms, not raised to 0.
std::string shift_ass_dialogue(std::string_view line, int offset_ms,
                               std::int64_t* end_ms = nullptr);

} // namespace vemo::ff
