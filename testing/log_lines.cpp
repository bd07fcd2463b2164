/*
 * Gathers log lines through a sink set on the shared logger; the sink and the search lock one
 * mutex, since lines may arrive on another thread.
 */
#include "testing/log_lines.h"

#include "engine/runtime/logger.h"

namespace vemo::testing {

LogLines::LogLines() {
    Logger::instance().set_sink([this](LogLevel, std::string_view category, std::string_view text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(category) + ": " + std::string(text));
    });
}

LogLines::~LogLines() {
    // The sink captures this object, so it is replaced before the members it writes to are
    // destroyed.
    Logger::instance().flush();
    Logger::instance().set_sink(nullptr);
}

std::string LogLines::containing(std::string_view piece) {
    Logger::instance().flush();
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_)
        if (line.find(piece) != std::string::npos)
            return line;
    return {};
}

} // namespace vemo::testing
