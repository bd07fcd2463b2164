#include "engine/runtime/logger.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace vemo {

const char* level_letter(LogLevel level) {
    switch (level) {
    case LogLevel::trace: return "T";
    case LogLevel::debug: return "D";
    case LogLevel::info: return "I";
    case LogLevel::warning: return "W";
    case LogLevel::error: return "E";
    default: return "?";
    }
}

int thread_tag() {
    static std::atomic<int> counter{0};
    thread_local int tag = ++counter;
    return tag;
}

namespace {

std::string local_time_text() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", local.tm_hour, local.tm_min, local.tm_sec,
                       static_cast<int>(millis));
}

// Held by pointer and never destroyed by static destruction: the at-exit handler stops the
// writer while standard error and the C runtime are still alive.
Logger* g_instance = nullptr;
std::mutex g_instance_mutex;

void shutdown_at_exit() {
    if (g_instance)
        g_instance->shutdown();
}

} // namespace

Logger::Logger() { writer_ = std::thread([this] { writer_loop(); }); }

Logger::~Logger() { shutdown(); }

Logger& Logger::instance() {
    // Not a plain function-local static: its destructor would run after other statics that
    // still log, and the writer must be joined before standard streams go away.
    std::lock_guard lock(g_instance_mutex);
    if (!g_instance) {
        auto created = std::unique_ptr<Logger>(new Logger());
        g_instance = created.release();
        std::atexit(shutdown_at_exit);
    }
    return *g_instance;
}

void Logger::log(LogLevel level, std::string_view category, std::string message) {
    if (!enabled(level))
        return;
    const int tag = thread_tag();
    {
        std::lock_guard lock(queue_mutex_);
        if (queue_.size() >= max_queued) {
            dropped_.fetch_add(1);
            return;
        }
        queue_.push_back(LogRecord{level, tag, std::string(category), std::move(message)});
    }
    wake_.notify_one();
}

bool Logger::open_file(const std::string& path) {
    std::lock_guard lock(file_mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void Logger::set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex_);
    sink_ = std::move(sink);
}

void Logger::flush() {
    std::unique_lock lock(queue_mutex_);
    idle_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty() && !writing_; });
}

void Logger::shutdown() {
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_ && !writer_.joinable())
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id())
        writer_.join();
    std::lock_guard lock(file_mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::lock_guard sink_lock(sink_mutex_);
    sink_ = nullptr;
}

void Logger::write_record(const LogRecord& record) {
    const std::string line =
        fmt::format("{} [{}] [{}] {}: {}\n", local_time_text(), level_letter(record.level),
                    record.thread, record.category, record.message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    {
        std::lock_guard lock(file_mutex_);
        if (file_) {
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fflush(file_);
        }
    }
    Sink sink;
    {
        std::lock_guard lock(sink_mutex_);
        sink = sink_;
    }
    if (sink)
        sink(record.level, record.category, record.message);
}

void Logger::writer_loop() {
    std::vector<LogRecord> batch;
    batch.reserve(batch_size);
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (stopping_ && queue_.empty())
            break;
        while (!queue_.empty() && batch.size() < batch_size) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        writing_ = true;
        lock.unlock();
        for (const LogRecord& record : batch)
            write_record(record);
        batch.clear();
        lock.lock();
        writing_ = false;
        lock.unlock();
        idle_.notify_all();
        lock.lock();
    }
    std::deque<LogRecord> rest;
    rest.swap(queue_);
    lock.unlock();
    for (const LogRecord& record : rest)
        write_record(record);
    if (const auto count = dropped_.load())
        std::fprintf(stderr, "[W] logger: %llu message(s) dropped (queue full)\n",
                     static_cast<unsigned long long>(count));
    std::fflush(stderr);
    idle_.notify_all();
}

} // namespace vemo
