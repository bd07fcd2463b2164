// Frame extraction: still pictures of a file's video stream written into a folder, one at the
// start and then one per interval of media time. A call shares nothing but the (thread-safe)
// tracker and the read-only cancel flag, so several calls may run at once.
#pragma once

#include "engine/runtime/cancel.h"
#include "engine/runtime/progress_tracker.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vemo::ff {

struct FrameJobSettings {
    double interval_s = 1.0;     // media seconds between pictures; below 0.05 counts as 0.05
    std::int32_t max_frames = 0; // most pictures to write; <= 0: no limit
    std::int32_t width = 0;      // <= 0: from the other side and the picture's aspect
    std::int32_t height = 0;
    std::int32_t quality = 90;  // 1..100 after clamping
    std::string format = "jpg"; // "jpg", "png", "webp" or "bmp"; anything else is JPEG
};

struct FrameFormat {
    const char* encoder;   // FFmpeg encoder name
    const char* extension; // without the dot
    bool quality_applies;  // the quality setting is a quality, not a compression level
};

// By the format word, lower-cased, with one leading dot dropped.
FrameFormat resolve_frame_format(std::string_view format);

// "<stem>_0001.<extension>" for picture 1 of an input named "<stem>.<anything>".
std::filesystem::path frame_file_name(const std::filesystem::path& input, int number,
                                      std::string_view extension);

// Decodes the best video stream of `input` and writes each chosen picture, upright, as a new
// plain file into `folder` (created with its parents; a name that is taken, a link among them, is
// refused, never written through; a full disk says so in words). Returns the number of pictures
// written (at least 1). Progress in microseconds of media goes to the tracker's entry; the cancel
// flag (may be null) is polled before every packet read. Throws MediaError (no video stream, no
// codec, folder or file cannot be written, FFmpeg failures, no picture at all), CancelledError,
// std::bad_alloc, and std::invalid_argument for a null tracker. Pictures already written stay in
// the folder on a throw; the caller removes the folder.
int extract_frames(const std::filesystem::path& input, const std::filesystem::path& folder,
                   const FrameJobSettings& settings, ProgressTracker* tracker, int entry,
                   const CancelToken* cancel);

} // namespace vemo::ff
