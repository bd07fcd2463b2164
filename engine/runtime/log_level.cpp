/*
 * Turns a level into the tag printed in a log line; `off` has no case and so reaches the default.
 */
#include "engine/runtime/log_level.h"

namespace vemo {

const char *level_letter(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return "T";
    case LogLevel::debug:
        return "D";
    case LogLevel::info:
        return "I";
    case LogLevel::warning:
        return "W";
    case LogLevel::error:
        return "E";
    default:
        return "?";
    }
}

} // namespace vemo
