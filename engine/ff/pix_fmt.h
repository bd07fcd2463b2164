// Pixel-format support test for encoders. Reads only the encoder's static lists; safe from any
// thread.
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

} // namespace vemo::ff
