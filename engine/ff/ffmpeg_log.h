// Routes FFmpeg's own diagnostics into the process-wide logger under the category "ffmpeg".
// Both functions are safe from any thread.
#pragma once

#include "engine/runtime/log_level.h"

#include <cstdarg>

namespace vemo::ff {

// Installs ffmpeg_log_callback once per process and, on every call, sets FFmpeg's own level to
// match the logger's verbosity: trace and debug give verbose, info gives info, warning gives
// warning, anything else gives error.
void init_ffmpeg_logging(LogLevel level);

// FFmpeg's log callback (see av_log_set_callback). Messages more verbose than FFmpeg's current
// level are dropped unformatted; the rest are cut at 1023 bytes, stripped of trailing line
// ends and logged when anything is left. The context is not used.
void ffmpeg_log_callback(void *context, int level, const char *format, va_list args);

} // namespace vemo::ff
