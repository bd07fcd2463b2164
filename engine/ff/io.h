// Opening media files for reading and writing. Stateless; safe from any thread. Failures throw
// MediaError naming the step and the path (in display form); nothing stays open on failure.
#pragma once

#include "engine/ff/holders.h"

#include <filesystem>
#include <string>

namespace vemo::ff {

// Opens the file and reads its stream information; a JPEG or WebP picture's EXIF orientation
// becomes its stream's display matrix (see adopt_picture_orientation). Throws MediaError with "open
// input '<path>'" or "read stream info '<path>'", followed for a format that cannot be read (a
// HEIC picture) by a sentence that says so (see unsupported_format_note).
InputFormatPtr open_input(const std::string& utf8_path);
InputFormatPtr open_input(const std::filesystem::path& path);
inline InputFormatPtr open_input(const char* utf8_path) {
    return open_input(std::string(utf8_path));
}

// Opens an ffconcat list with the concat demuxer. The lists vemo writes name absolute paths, so
// "safe" is off. Throws MediaError like open_input.
InputFormatPtr open_concat_input(const std::string& utf8_path);

// Opens the byte stream of an allocated output context for writing; the OutputFormatPtr deleter
// closes it. Throws MediaError with "open output '<path>'".
void open_output_io(AVFormatContext* output, const std::string& utf8_path);

// Allocates an output context for the file through ffmpeg_file_url, so that the muxer's own
// second pass (MP4's "+faststart" reopens its file by name) reads the name as a file too. The
// muxer is `format_name`, or guessed from the name when null. Returns FFmpeg's code as
// avformat_alloc_output_context2 does; *out is null on failure.
int alloc_output_context(AVFormatContext** out, const char* format_name,
                         const std::string& utf8_path);

// The name to hand FFmpeg for a local file: FFmpeg reads a relative name such as "a:b.mp4" as
// protocol "a", so such names get an explicit "file:" prefix; all others pass unchanged.
std::string ffmpeg_file_url(const std::string& path);

} // namespace vemo::ff
