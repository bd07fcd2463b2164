// The one place where vemo meets the FFmpeg 5.1 API where newer FFmpeg differs: encoder
// capability lists, the display matrix, key-frame flags and frame durations. Code elsewhere calls
// these and never the version-specific fields.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <span>

namespace vemo::ff::compat {

// The encoder's lists, terminated as FFmpeg terminates them; empty when it lists nothing
// (meaning "any").
std::span<const AVPixelFormat> supported_pix_fmts(const AVCodec* encoder);
std::span<const AVSampleFormat> supported_sample_fmts(const AVCodec* encoder);
std::span<const int> supported_sample_rates(const AVCodec* encoder);
// The encoder's channel layouts up to the first entry with no channels; empty when it lists none.
std::span<const AVChannelLayout> supported_channel_layouts(const AVCodec* encoder);

// The stream's display matrix (9 int32 values), or null. Looks at the stream side data where
// 5.1 keeps it.
const std::int32_t* display_matrix(const AVStream* stream);
// Attaches a display matrix to an output stream; false on allocation failure.
bool set_display_matrix(AVStream* stream, const std::int32_t matrix[9]);
// Gives `out` a copy of every side data entry of `in` (display matrix, HDR mastering and light
// levels, stereo and spherical layout ...); false on allocation failure.
bool copy_stream_side_data(const AVStream* in, AVStream* out);

inline bool is_key_frame(const AVFrame* frame) {
    return frame->key_frame != 0;
}
inline std::int64_t frame_duration(const AVFrame* frame) {
    return frame->pkt_duration;
}
inline void set_frame_duration(AVFrame* frame, std::int64_t duration) {
    frame->pkt_duration = duration;
}

} // namespace vemo::ff::compat
