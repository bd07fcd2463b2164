/*
 * Picks pixel formats and translates one quality scale, 1 to 100, into the native scale of each
 * still-picture encoder. The setters only fill in a codec context, so they have to run before
 * avcodec_open2.
 */
#include "engine/ops/still_encoder.h"

#include "engine/ff/compat.h"
#include "engine/ff/media_error.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

namespace vemo::ff {

AVPixelFormat choose_pixel_format(const AVCodec* encoder,
                                  std::initializer_list<AVPixelFormat> wanted,
                                  AVPixelFormat fallback) {
    const auto published = compat::supported_pix_fmts(encoder);
    if (published.empty())
        return fallback;
    // The caller's order of preference decides, not the order in which the encoder lists its
    // formats.
    for (const AVPixelFormat format : wanted) {
        if (std::find(published.begin(), published.end(), format) != published.end())
            return format;
    }
    return published.front();
}

bool needs_full_range(std::string_view encoder_name, AVPixelFormat format) {
    return encoder_name == "mjpeg" &&
           (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV422P ||
            format == AV_PIX_FMT_YUV444P);
}

int clamp_quality(int quality) {
    return std::clamp(quality, 1, 100);
}

int jpeg_global_quality(int quality) {
    // Multiplying before dividing keeps the integer steps: quality 50 gives 50 * 29 / 100 = 14, so
    // scale 17.
    return (31 - clamp_quality(quality) * 29 / 100) * FF_QP2LAMBDA;
}

void set_jpeg_quality(AVCodecContext* encoder, int quality) {
    // Without this flag the encoder would not treat global_quality as a fixed scale.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = jpeg_global_quality(quality);
}

int avif_crf(int quality) {
    // Quality 50 gives 3150 / 100 = 31, so 32.
    return 63 - clamp_quality(quality) * 63 / 100;
}

void set_png_compression(AVCodecContext* encoder, int quality) {
    // Rounds down: qualities 1 to 11 give level 0, 50 gives 4 and only 100 gives 9.
    encoder->compression_level = clamp_quality(quality) * 9 / 100;
}

void set_private_option(AVCodecContext* encoder, const char* name, long long value) {
    if (const int rc = av_opt_set_int(encoder->priv_data, name, value, 0); rc < 0)
        throw MediaError(rc, std::string("set encoder option '") + name + "'");
}

} // namespace vemo::ff
