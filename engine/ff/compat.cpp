/*
 * Reads encoder capabilities and stream side data through FFmpeg's own structures. The capability
 * functions return views into the encoder's lists without copying them, while the side data
 * functions read or write buffers that belong to the stream.
 */
#include "engine/ff/compat.h"

#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

namespace vemo::ff::compat {

namespace {
// Counts up to the terminator and leaves it out of the span, so a list holding 44100, 48000, 0
// yields two entries. A null list yields an empty span.
template <typename T, T terminator> std::span<const T> terminated(const T* list) {
    if (!list)
        return {};
    std::size_t n = 0;
    while (list[n] != terminator)
        ++n;
    return {list, n};
}
} // namespace

std::span<const AVPixelFormat> supported_pix_fmts(const AVCodec* encoder) {
    return encoder ? terminated<AVPixelFormat, AV_PIX_FMT_NONE>(encoder->pix_fmts)
                   : std::span<const AVPixelFormat>{};
}

std::span<const AVSampleFormat> supported_sample_fmts(const AVCodec* encoder) {
    return encoder ? terminated<AVSampleFormat, AV_SAMPLE_FMT_NONE>(encoder->sample_fmts)
                   : std::span<const AVSampleFormat>{};
}

std::span<const int> supported_sample_rates(const AVCodec* encoder) {
    return encoder ? terminated<int, 0>(encoder->supported_samplerates) : std::span<const int>{};
}

std::span<const AVChannelLayout> supported_channel_layouts(const AVCodec* encoder) {
    if (!encoder || !encoder->ch_layouts)
        return {};
    std::size_t n = 0;
    // Layouts are structs, so the end is recognised by a zero channel count instead of by
    // comparing with a terminator value.
    while (encoder->ch_layouts[n].nb_channels != 0)
        ++n;
    return {encoder->ch_layouts, n};
}

const std::int32_t* display_matrix(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Nine 32-bit values need 36 bytes; a shorter entry counts as absent, so callers can read all
    // nine.
    if (!data || size < 9 * sizeof(std::int32_t))
        return nullptr;
    return reinterpret_cast<const std::int32_t*>(data);
}

bool set_display_matrix(AVStream* stream, const std::int32_t matrix[9]) {
    std::uint8_t* data =
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t));
    if (!data)
        return false;
    std::memcpy(data, matrix, 9 * sizeof(std::int32_t));
    return true;
}

// Each entry gets its own buffer owned by `out`, so `in` may be freed afterwards. Entries copied
// before a failure stay attached.
bool copy_stream_side_data(const AVStream* in, AVStream* out) {
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& entry = in->side_data[i];
        std::uint8_t* data = av_stream_new_side_data(out, entry.type, entry.size);
        if (!data)
            return false;
        std::memcpy(data, entry.data, entry.size);
    }
    return true;
}

} // namespace vemo::ff::compat
