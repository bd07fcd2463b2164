// Pixel-format helpers: the support test for encoders (it reads only the encoder's static lists)
// and the plain twins of the JPEG-range formats. Safe from any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vemo::ff {

// True only when the encoder lists the format. An encoder that lists nothing (meaning "any")
// and a null encoder give false, so callers fall back to their own conversion. The context is
// accepted for FFmpeg versions whose lists depend on it and may be null.
bool encoder_supports_pix_fmt(const AVCodecContext* context, const AVCodec* encoder,
                              AVPixelFormat format);

// The JPEG-range YUV formats ("yuvj") have the layout of their plain twins; the scaler is given
// the twin and the full range said aside, which it otherwise infers with a warning on every new
// context. Any other format is returned as it is.
AVPixelFormat plain_twin(int format);

} // namespace vemo::ff
