#include "engine/ff/pix_fmt.h"

#include "engine/ff/compat.h"

#include <algorithm>

namespace vemo::ff {

bool encoder_supports_pix_fmt(const AVCodecContext*, const AVCodec* encoder, AVPixelFormat format) {
    const auto formats = compat::supported_pix_fmts(encoder);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

} // namespace vemo::ff
