// The detailed probe behind the preview panes' header line and details panel. Stateless; safe
// from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vemo::gui {

struct MediaDetails {
    std::filesystem::path path;
    bool is_still = false; // a picture file without a duration
    bool has_video = false;
    bool has_audio = false;
    std::int32_t width = 0; // first video stream, from its parameters
    std::int32_t height = 0;
    double duration_s = 0.0; // 0 means unknown
    double video_duration_s = 0.0;
    double fps = 0.0;
    std::int64_t bit_rate = 0; // container, bits per second
    std::uint64_t file_size = 0;
    std::string container; // FFmpeg's demuxer short name (may list several names)
    std::string video_codec;
    std::string pixel_format;
    std::int32_t bit_depth = 0; // bits of the pixel format's first component
    std::string audio_codec;
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
    std::int32_t audio_kbps = 0;
};

// Throws vemo::ff::MediaError ("open input '<path>'" or "read stream info '<path>'") when the
// file cannot be opened or probed; a failing size query only leaves file_size at 0.
MediaDetails probe_media_details(const std::filesystem::path& path);

} // namespace vemo::gui
