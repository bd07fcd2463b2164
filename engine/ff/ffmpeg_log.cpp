/*
 * Connects FFmpeg's log callback to Logger through two level mappings that run in opposite
 * directions. One turns the logger's verbosity into the threshold FFmpeg's messages are compared
 * with; the other turns a message's own level into the one it is logged at. A message has to pass
 * that threshold and then the logger's filter before it is formatted.
 */
#include "engine/ff/ffmpeg_log.h"

#include "engine/runtime/logger.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace vemo::ff {

namespace {

LogLevel logger_level(int ffmpeg_level) {
    // FFmpeg's numbers grow with verbosity, so each test also catches the more severe levels below
    // it: AV_LOG_FATAL (8) lies under AV_LOG_ERROR (16) and becomes error.
    if (ffmpeg_level <= AV_LOG_ERROR)
        return LogLevel::error;
    if (ffmpeg_level <= AV_LOG_WARNING)
        return LogLevel::warning;
    if (ffmpeg_level <= AV_LOG_INFO)
        return LogLevel::info;
    return LogLevel::debug;
}

int ffmpeg_level(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
    case LogLevel::debug:
        return AV_LOG_VERBOSE;
    case LogLevel::info:
        return AV_LOG_INFO;
    case LogLevel::warning:
        return AV_LOG_WARNING;
    default:
        return AV_LOG_ERROR;
    }
}

} // namespace

void init_ffmpeg_logging(LogLevel level) {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(ffmpeg_log_callback); });
    av_log_set_level(ffmpeg_level(level));
}

void ffmpeg_log_callback(void * /*context*/, int level, const char *format, va_list args) {
    if (level > av_log_get_level())
        return;
    const LogLevel mapped = logger_level(level);
    // No exception may unwind into FFmpeg's C frames; a line that cannot be logged is lost.
    try {
        Logger &logger = Logger::instance();
        // Same outcome as letting log() filter it, without the formatting work.
        if (!logger.enabled(mapped))
            return;
        char buffer[1024];
        const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
        if (written < 0)
            return;
        // vsnprintf returns the untruncated length: for a 3000-byte message that is 3000, while
        // the buffer holds 1023 bytes and a terminator.
        std::string text(
            buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            return;
        logger.log(mapped, "ffmpeg", std::move(text));
    } catch (...) {
    }
}

} // namespace vemo::ff
