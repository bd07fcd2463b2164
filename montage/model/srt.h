// Exchange of a project's subtitles with SubRip (".srt") files: a tolerant reader that turns each
// cue into a subtitle title, and a writer of one fixed form (UTF-8 byte-order mark, CR LF line
// ends, cues numbered in start order). Plain functions over their arguments; safe from any thread
// as long as no two calls touch the same file.
#pragma once

#include "montage/model/title_records.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Replaces `out` with one subtitle title per cue, in file order (size 48, box effect, the
// cue's text lines joined by LF). The first malformed cue ends the import: false with an English
// sentence in `error` and `out` untouched, as when the file cannot be opened or read or holds no
// cue. `error` is cleared first.
bool import_srt(const std::filesystem::path& path, std::vector<Title>& out, std::string& error);

// Writes the subtitle titles among `titles` that have a positive length and a non-blank line,
// ordered by start (ties in list order). False with `error` set when there is none, or the file
// cannot be created, written or put in place; an earlier file at `path` then stays as it was and
// no temporary is left. `error` is cleared first.
bool export_srt(const std::vector<Title>& titles, const std::filesystem::path& path,
                std::string& error);

// One SRT time stamp ("01:02:03,450"; "." also separates the fraction of 1 to 3 digits) in
// seconds. False, `seconds` untouched, for any other form or a field out of its range.
bool parse_srt_time(std::string_view text, double& seconds);

// "HH:MM:SS,mmm" of a time rounded to the millisecond; negative and non-finite times give 0,
// hours are not wrapped.
std::string format_srt_time(double seconds);

} // namespace vemo
