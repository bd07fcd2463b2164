// Log levels shared by every part of vemo and their one-letter tags. Plain values and a pure
// function: safe from any thread.
#pragma once

namespace vemo {

enum class LogLevel : int { trace = 0, debug = 1, info = 2, warning = 3, error = 4, off = 5 };

// "T", "D", "I", "W", "E"; "?" for anything else.
const char *level_letter(LogLevel level);

} // namespace vemo
