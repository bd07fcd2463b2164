/*
 * Looks a format up in the list the encoder publishes, and maps the five JPEG-range formats to the
 * plain ones of the same layout.
 */
#include "engine/ff/pix_fmt.h"

#include "engine/ff/compat.h"

#include <algorithm>

namespace vemo::ff {

bool encoder_supports_pix_fmt(const AVCodecContext*, const AVCodec* encoder, AVPixelFormat format) {
    const auto formats = compat::supported_pix_fmts(encoder);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Takes an int because FFmpeg's frames and codec parameters store their format as one.
AVPixelFormat plain_twin(int format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return static_cast<AVPixelFormat>(format);
    }
}

} // namespace vemo::ff
