// The media probe: the facts about a file that the planner, the job runner and the user interface
// need, and the duration rule of the conversion operations. Stateless; safe from any thread.
#pragma once

#include "engine/ff/orientation.h"

#include <cstdint>
#include <filesystem>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vemo::ff {

// Every field is zero, false or empty when the file lacks the stream it describes.
struct MediaInfo {
    std::int64_t duration_us = 0;       // container duration, else the first positive stream's
    std::int64_t video_duration_us = 0; // first video stream's own, else duration_us
    std::int32_t width = 0;             // coded size of the first video stream
    std::int32_t height = 0;
    double fps = 0.0;                // average frame rate, else the real base rate
    std::int64_t video_bit_rate = 0; // bits per second, 0 when unknown
    std::int32_t sample_rate = 0;    // first audio stream
    std::int32_t channels = 0;
    std::int64_t audio_bit_rate = 0; // bits per second, 0 when unknown
    std::int32_t subtitle_count = 0;
    std::int32_t rotation = 0;    // 0, 90, 180 or 270 degrees, from the display matrix
    Orientation upright;          // what the same matrix asks for to show the picture upright
    std::int32_t video_delay = 0; // pictures decoding holds back to reorder (B-frames)
    bool has_video = false;
    bool has_audio = false;
    std::string video_codec; // FFmpeg's codec names
    std::string audio_codec;
    ShownSize shown;               // the size the picture is shown at (pixel aspect and turn)
    AVRational pixel_aspect{1, 1}; // of the first video stream; 1:1 when unknown
};

// Opens and probes the file. Throws MediaError ("open input '<path>'" or
// "read stream info '<path>'") when it cannot be opened or probed.
MediaInfo probe_media(const std::filesystem::path& path);

// The same facts from an input that is already open and probed. Throws only std::bad_alloc.
MediaInfo media_info(const AVFormatContext& input);

// The container duration when at least 1 µs, else the longest positive stream duration, else 0.
// Null gives 0.
std::int64_t format_duration_us(const AVFormatContext* input);

// The rotation angle of a display matrix reduced into 0, 90, 180 or 270 (0 for a NaN angle).
std::int32_t rotation_degrees(double display_rotation_angle);

} // namespace vemo::ff
