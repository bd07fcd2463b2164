// Metadata strip: a media file remuxed into a new container without its container and stream
// tags and without data streams; the compressed streams and the chapters are copied unchanged,
// and each stream keeps what it needs to play as before (language, flags, rotation).
// A call shares nothing but the (thread-safe) tracker and the read-only cancel flag.
#pragma once

#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>

namespace vemo::ff {

// Remuxes `input` into `output`, the container following the output's extension. Of `settings`
// only `faststart` (MP4-family outputs get their index in front) and `cancel` (polled before
// every packet read) are read. Attachments go only into Matroska outputs and keep their
// "filename" and "mimetype" tags, which the container needs. Streams keep their "language" tag,
// their disposition and their side data (display matrix, HDR metadata). Progress in microseconds
// of media goes to the tracker's entry. Throws MediaError (a picture, whose metadata lies in its
// coded data: EINVAL with a sentence; no muxer, no stream that can be remuxed, FFmpeg failures
// with their step), CancelledError, std::bad_alloc, and std::invalid_argument
// for a null tracker; `output` may hold a partial file on a throw, which the caller removes.
void remux_without_metadata(const std::filesystem::path& input, const std::filesystem::path& output,
                            const VideoJobSettings& settings, ProgressTracker* tracker, int entry);

} // namespace vemo::ff
