// The cut-list render: turns an ordered list of segments (source file, start and end) into one
// output, each segment rendered on its own into a temporary part file beside the output and the
// parts joined by the merge run. Runs on the calling thread, one segment after another; only the
// tracker is shared.
#pragma once

#include "engine/batch/options.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vemo::ff {

// Throws MediaError (invalid_argument_code) "the timeline is empty: nothing to render", or
// "timeline part <n> is empty" for the first segment whose end is not after its start.
void validate_timeline_parts(const std::vector<TimelinePart>& parts);

// <output folder>/<output stem>.part<index><extension>; `extension` includes its dot or is empty.
std::filesystem::path make_part_path(const std::filesystem::path& output, std::size_t index,
                                     std::string_view extension);

// Renders a video cut list into `output` (a single segment straight into it). Progress goes to
// `entry` of `tracker` (not null), step by step. Throws MediaError (the validation texts; "'<name>'
// has no video stream"; a line break in the output path; the failures of the transcodes and the
// merge), vemo::CancelledError, std::bad_alloc, std::filesystem::filesystem_error. Every part file
// is removed on every way out; a partial output is the caller's.
void render_edit(const std::vector<TimelinePart>& parts, const std::filesystem::path& output,
                 const VideoJobSettings& settings, ProgressTracker* tracker, int entry);

// The same for audio ("'<name>' has no audio stream" for a source without audio).
void render_edit_audio(const std::vector<TimelinePart>& parts, const std::filesystem::path& output,
                       const AudioJobSettings& settings, ProgressTracker* tracker, int entry);

} // namespace vemo::ff
