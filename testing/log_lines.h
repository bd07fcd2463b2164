// The lines the process-wide logger writes while an object of this type lives, as
// "category: text", for tests that check what a user is told. Replaces the logger's sink.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::testing {

class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The first line so far that holds `piece`, empty when none does; flushes the logger first.
    std::string containing(std::string_view piece);

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace vemo::testing
