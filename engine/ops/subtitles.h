// The subtitle operations: one subtitle stream of a media or subtitle file copied or converted into
// a SubRip, ASS or WebVTT file, and the times of a text subtitle file shifted. Each call runs on
// the calling thread and shares nothing but the (thread-safe) tracker and the read-only cancel
// flag, so several calls may run at once.
#pragma once

#include "engine/batch/options.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>
#include <string>
#include <string_view>

struct AVCodecContext;
struct AVStream;

namespace vemo::ff {

// The header handed to the subtitle encoder when the decoder supplies none (13 lines, 550 bytes).
extern const std::string_view default_ass_header;

// The header a subtitle encoder is given: the decoder's own when it has one, else the default.
// The view lives as long as the decoder (or the program, for the default).
std::string_view encoder_subtitle_header(const AVCodecContext* decoder);

// By the lower-cased extension: .ass/.ssa ASS, .vtt WebVTT, .srt/.sub SubRip, else `fallback`.
SubtitleFormat subtitle_format_for(const std::filesystem::path& path, SubtitleFormat fallback);

// The stream's "language" tag, empty when it has none.
std::string stream_language(const AVStream* stream);

// 20 when the preferred language is set and matches the stream's tag (in full, or by its first
// two characters), plus 5 for a default stream, plus 2 for a stream that is not forced.
int subtitle_stream_score(const AVStream* stream, std::string_view preferred_language);

// Writes the chosen subtitle stream of `input` to `output`: its packets are copied when the stream
// already has the output's format, otherwise it is decoded and encoded (text streams only).
// Progress in microseconds of media goes to the tracker's entry; the cancel flag (may be null) is
// polled before every packet read. A cue that fails to decode or encode is logged and skipped.
// A text subtitle file that is not UTF-8 is read in the character set detect_subtitle_charset
// names and converted, also into its own format, so the output is always UTF-8.
// Throws MediaError (no subtitle stream, image-based stream, no
// muxer or converter, FFmpeg failures, no cue written), CancelledError, std::bad_alloc, and
// std::invalid_argument for a null tracker. On a throw `output` may hold a partial file, which the
// caller removes.
void convert_subtitle_stream(const std::filesystem::path& input,
                             const std::filesystem::path& output, const SubtitleOptions& options,
                             ProgressTracker* tracker, int entry, const CancelToken* cancel);

// Writes `input` (.srt, .vtt, .ass or .ssa, UTF-8 with or without byte-order mark) to `output`
// with every time moved by offset_ms (positive = later), in its own format with line feeds; cues
// that end at or before 0 after a non-zero shift are dropped. The whole result is built before
// `output` is created. Progress counts 0 to 1. Throws MediaError (not a text subtitle file, UTF-16,
// NUL bytes, cannot read, cannot create or write) and std::invalid_argument for a null tracker.
void convert_subtitle_file(const std::filesystem::path& input, const std::filesystem::path& output,
                           int offset_ms, ProgressTracker* tracker, int entry);

} // namespace vemo::ff
