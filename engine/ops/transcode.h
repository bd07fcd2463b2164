// The video transcode operation: the best video stream and the best audio stream of one file (or
// of an ffconcat list) written into a new file whose container follows the output's extension,
// with the codec, size, quality, orientation, trim, subtitle and audio settings applied.
// Runs wholly on the calling thread; only the tracker is shared, the cancel flag is read
// atomically.
#pragma once

#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>
#include <string_view>

namespace vemo::ff {

// Writes `output` from `input`. Progress goes to entry `entry` (1-based; 0 is ignored) of
// `tracker`, which must not be null, in microseconds of media time from the trim start; the
// entry is not marked finished. Throws MediaError (FFmpeg failures with their step; EINVAL "trim
// end must be after the start time" / "trim start is past the end of the media";
// AVERROR_STREAM_NOT_FOUND "no audio or video stream in '<input>'"; the pipelines' failures),
// vemo::CancelledError when the cancel flag is found set before a packet read, std::bad_alloc.
// On any throw the output file, if this call had created it, is removed.
void transcode_video(const std::filesystem::path& input, const std::filesystem::path& output,
                     const VideoJobSettings& settings, ProgressTracker* tracker, int entry);

// True when the path ends in ".mp4", ".mov" or ".m4v", compared without regard to ASCII case.
bool is_faststart_target(std::string_view utf8_path);

} // namespace vemo::ff
