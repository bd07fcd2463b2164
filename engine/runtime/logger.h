// The process-wide asynchronous logger: callers queue finished lines, one writer thread formats
// them as "{time} [{level}] [{thread}] {category}: {message}" and writes them to standard error,
// an optional log file and an optional sink. Every member is safe to call from any thread.
#pragma once

#include "engine/runtime/log_level.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

namespace vemo {

struct LogRecord {
    LogLevel level = LogLevel::info;
    int thread = 0;
    std::string category;
    std::string message;
};

class Logger {
public:
    // Runs on the writer thread with the bare message. A sink that called flush() would wait
    // for its own batch until flush's time limit.
    using Sink = std::function<void(LogLevel, std::string_view, std::string_view)>;

    static constexpr std::size_t max_queued = 8192;
    static constexpr std::size_t batch_size = 256;

    // Creates the logger and its writer thread on first use; throws std::system_error when the
    // thread cannot be started (a later call tries again). The writer is stopped at process exit
    // after it has written every queued line.
    static Logger &instance();

    // A private logger writing its lines to `console` instead of standard error; the process-wide
    // one is instance(). Throws std::system_error when the writer thread cannot be started.
    explicit Logger(std::FILE *console = stderr);
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Queues one line unless level is below min_level or is `off`. Never blocks on output; when
    // max_queued lines already wait, the line is dropped and counted. Once the writer has ended
    // (process exit), the line is written on the calling thread instead.
    void log(LogLevel level, std::string_view category, std::string message);

    // Closes the current log file and opens `path` truncated for a copy of every line; false
    // when it cannot be opened (lines still go to the console and the sink).
    bool open_file(const std::string &path);
    // Replaces the sink; an empty function removes it.
    void set_sink(Sink sink);
    // Waits up to 2 s for the queue to drain and the current batch to be written; it does not
    // say whether it timed out.
    void flush();

    bool enabled(LogLevel level) const {
        return level != LogLevel::off &&
               static_cast<int>(level) >= min_level.load(std::memory_order_relaxed);
    }

    // Lines refused because the queue was full.
    std::uint64_t dropped() const { return dropped_.load(); }

    // Stops the writer after it has written every queued line and, when lines were dropped,
    // the dropped-lines notice; closes the log file and removes the sink. Must not run on the
    // writer thread (from inside a sink).
    void shutdown();

    // A LogLevel as an integer. Written by start-up code before workers log, read by every
    // thread before it formats a line.
    std::atomic<int> min_level{static_cast<int>(LogLevel::info)};

private:
    void writer_loop();
    void write_record(const LogRecord &record);

    std::mutex queue_mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<LogRecord> queue_;
    bool stopping_ = false;
    bool writing_ = false;
    bool writer_done_ = false; // the writer has taken its last record
    std::atomic<std::uint64_t> dropped_{0};
    std::FILE *console_;
    std::mutex file_mutex_; // keeps open_file from closing the handle the writer is using
    std::FILE *file_ = nullptr;
    std::mutex sink_mutex_;
    Sink sink_;
    std::thread writer_;
};

// The calling thread's small number, handed out from 1 in the order threads first log.
int thread_tag();

// Formats only when the level passes, so suppressed lines cost no formatting. Formatting errors
// and a logger that cannot start throw like fmt::format and Logger::instance().
template <typename... Args>
void log(LogLevel level, std::string_view category, fmt::format_string<Args...> format,
         Args &&...args) {
    Logger &logger = Logger::instance();
    if (!logger.enabled(level))
        return;
    logger.log(level, category, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void log_debug(std::string_view category, fmt::format_string<Args...> format, Args &&...args) {
    log(LogLevel::debug, category, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_info(std::string_view category, fmt::format_string<Args...> format, Args &&...args) {
    log(LogLevel::info, category, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_warning(std::string_view category, fmt::format_string<Args...> format, Args &&...args) {
    log(LogLevel::warning, category, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_error(std::string_view category, fmt::format_string<Args...> format, Args &&...args) {
    log(LogLevel::error, category, format, std::forward<Args>(args)...);
}

} // namespace vemo
