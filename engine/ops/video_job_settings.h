// The argument record of the video transcode operation and the video stream pipeline. A plain
// value; the cancel flag it points to is read atomically by the one thread running the job.
#pragma once

#include "engine/batch/options.h"
#include "engine/runtime/cancel.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vemo::ff {

struct VideoJobSettings {
    // The leading block mirrors ConvertOptions' first fifteen fields, in the same order.
    VideoCodec video_codec = VideoCodec::h264;
    std::int32_t width = 0; // pixels; <= 0: from height and the input's aspect, or the input's
    std::int32_t height = 0;
    std::int32_t crf = 23;               // quality of quality mode
    std::int32_t preset = 5;             // 0 fastest .. 8 slowest
    std::int32_t video_bitrate_kbps = 0; // < 1: quality mode
    double target_size_mb = 0;           // read by the job runner only
    HwAccel hw = HwAccel::automatic;
    std::int32_t rotate = 0; // clockwise degrees: 0, 90, 180, 270 (display metadata, pixels stay)
    Flip flip = Flip::none;
    AudioCodec audio_codec = AudioCodec::aac; // none: no audio track
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
    double gain_db = 0;
    std::int32_t audio_bitrate_kbps = 128;

    // Trim window in microseconds from the start of the input; <= 0: not set.
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;

    std::string burn_subtitle_path;    // file system bytes; empty: nothing is burnt in
    std::string burn_subtitle_charenc; // empty: the subtitle filter's default

    bool strip_metadata = false; // empty container-level metadata
    bool faststart = false;      // MP4-family outputs get their index in front
    bool concat_input = false;   // the input names an ffconcat list
    bool letterbox = false;      // fit into width x height with black bars instead of stretching
    bool silent_audio = false;   // add a silent track to an input without audio
    bool no_b_frames = false;    // encode every picture in display order (joins parts without)
    bool upright = false;        // re-encoding turns the picture as it is shown; no display matrix
    int threads = 0;             // codec threads; 0: the library default
    const CancelToken* cancel = nullptr; // null: not cancellable
};

} // namespace vemo::ff
