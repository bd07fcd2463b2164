/*
 * Composes the exception text from step, FFmpeg text and code, as in "open input 'a.mp4':
 * Input/output error (code -5)".
 */
#include "engine/ff/media_error.h"

#include <fmt/format.h>

extern "C" {
#include <libavutil/error.h>
}

namespace vemo::ff {

// The header spells these codes as plain numbers; differing errno values stop the build here.
static_assert(invalid_argument_code == AVERROR(EINVAL));
static_assert(io_error_code == AVERROR(EIO));

std::string ff_error_text(int code) {
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

MediaError::MediaError(int code, std::string_view context)
    : std::runtime_error(fmt::format("{}: {} (code {})", context, ff_error_text(code), code)),
      code_(code) {}

} // namespace vemo::ff
