// The audio task operation: the best audio stream of one file (or of an ffconcat list) written
// into a new file whose container follows the output's extension, with codec, rate, channels,
// gain, bit rate and trim window applied. Runs wholly on the calling thread; only the tracker is
// shared, and the cancel flag is read atomically.
#pragma once

#include "engine/batch/options.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/progress_tracker.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace vemo::ff {

struct AudioJobSettings {
    // The five audio option fields of ConvertOptions, in the same order.
    AudioCodec codec = AudioCodec::aac;
    std::int32_t sample_rate = 0; // Hz; below 1: the input's
    std::int32_t channels = 0;    // below 1: the input's
    double gain_db = 0.0;
    std::int32_t bitrate_kbps = 128;

    // Trim window in microseconds from the start of the input; <= 0: not set.
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;

    bool strip_metadata = false;               // empty container-level metadata
    bool concat_input = false;                 // the input names an ffconcat list
    int threads = 0;                           // codec threads; 0: the library default
    const CancelToken* cancel = nullptr;       // null: not cancellable
};

// Writes `output` from `input`. Progress goes to entry `entry` (1-based) of `tracker`, which must
// not be null, in microseconds of media time from the trim start; the entry is not marked
// finished. Throws MediaError (FFmpeg failures with their step; EINVAL "trim end must be after
// the start time" / "trim start is past the end of the media"; AVERROR_STREAM_NOT_FOUND "no
// audio stream in '<input>'"), vemo::CancelledError when the flag is found set before a packet
// read, std::bad_alloc. On a throw the output file may exist half-written; the caller deletes it.
void transcode_audio(const std::filesystem::path& input, const std::filesystem::path& output,
                     const AudioJobSettings& settings, ProgressTracker* tracker, int entry);

} // namespace vemo::ff
