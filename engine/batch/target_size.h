// The compress task's size target: the video bit rate that fills a wanted file size, and the
// encode loop that corrects it until the file lands within 5 % of the target. Runs on the calling
// thread; only the tracker is shared.
#pragma once

#include "engine/batch/options.h"
#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <cstdint>
#include <filesystem>

namespace vemo {

// The probed duration of the job's input; for a merge, the sum over its inputs. Throws what
// probing throws (MediaError when a file cannot be opened).
std::int64_t job_duration_us(const Job& job);

// Sets settings.video_bitrate_kbps from options.target_size_mb (nothing when that is <= 0).
// Throws MediaError(-22) when the duration is unknown ("cannot honour the target size: the media
// duration is unknown") or the target cannot hold the audio track ("the target size is too small
// for this duration and audio track"), and what probing throws.
void target_size_bitrate(const Job& job, const ConvertOptions& options,
                         ff::VideoJobSettings& settings);

// Encodes the job's input into `temporary` at most four times, adjusting the bit rate after each
// encode that misses the target by more than 5 %; the last encode's file is the result. Throws
// what transcode_video and probing throw.
void compress_to_target(const Job& job, const ConvertOptions& options,
                        const ff::VideoJobSettings& settings,
                        const std::filesystem::path& temporary, ProgressTracker* tracker,
                        int entry);

} // namespace vemo
