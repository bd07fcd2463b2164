/*
 * Moves log lines from many calling threads to one writer thread. log() filters and queues a
 * record under queue_mutex_, and writer_loop() takes records out in batches and passes each to
 * write_record() with that mutex released, so slow output does not hold up callers. flush() and
 * shutdown() rely on the flags kept under the same mutex: writing_ covers a batch already taken
 * from the queue, stopping_ asks the writer to end, and writer_done_ tells log() to write for
 * itself.
 */
#include "engine/runtime/logger.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace vemo {

// The counter is shared but each thread increments it once, when its own constant is initialised,
// so a tag stays fixed and is not reused.
int thread_tag() {
    static std::atomic<int> counter{0};
    thread_local const int tag = ++counter;
    return tag;
}

namespace {

// The clock is read when the line is formatted, so a queued line carries the time of writing.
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

// Never destroyed by static destruction: the at-exit handler stops the writer while the C
// streams are still open, and statics destroyed after it may still log (see Logger::log).
std::atomic<Logger *> g_instance{nullptr};

// Reads the pointer instead of calling instance(), so process exit cannot create a logger.
void shutdown_at_exit() {
    if (Logger *logger = g_instance.load())
        logger->shutdown();
}

} // namespace

// Started in the body, when every member is initialised, because the new thread uses the mutex,
// queue and flags at once.
Logger::Logger(std::FILE *console) : console_(console) {
    writer_ = std::thread([this] { writer_loop(); });
}

Logger::~Logger() {
    shutdown();
}

Logger &Logger::instance() {
    // A throwing initialiser leaves the static uninitialised, so the next call tries again.
    static Logger *const logger = [] {
        auto *created = new Logger();
        g_instance.store(created);
        std::atexit(shutdown_at_exit);
        return created;
    }();
    return *logger;
}

void Logger::log(LogLevel level, std::string_view category, std::string message) {
    if (!enabled(level))
        return;
    LogRecord record{level, thread_tag(), std::string(category), std::move(message)};
    {
        std::unique_lock lock(queue_mutex_);
        if (writer_done_) {
            // Objects destroyed after the at-exit shutdown still get their lines out.
            lock.unlock();
            // The queue is unlocked by now, since a sink may itself log and would need
            // queue_mutex_ again.
            write_record(record);
            return;
        }
        // Records the writer has already moved into its batch no longer count towards the limit.
        if (queue_.size() >= max_queued) {
            dropped_.fetch_add(1);
            return;
        }
        queue_.push_back(std::move(record));
    }
    wake_.notify_one();
}

bool Logger::open_file(const std::string &path) {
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
    // An empty queue alone is not enough: the last batch leaves the queue before it is written.
    idle_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty() && !writing_; });
}

void Logger::shutdown() {
    {
        std::lock_guard lock(queue_mutex_);
        // Set under the mutex so the writer cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // After the first join the thread is no longer joinable, so a later call, such as the
    // destructor's, skips this.
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id())
        writer_.join();
    {
        std::lock_guard lock(file_mutex_);
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }
    // Declared outside the locked block, so the old sink is destroyed after sink_mutex_ is
    // released.
    Sink old_sink;
    {
        std::lock_guard lock(sink_mutex_);
        old_sink.swap(sink_);
    }
}

void Logger::write_record(const LogRecord &record) {
    const std::string line =
        fmt::format("{} [{}] [{}] {}: {}\n", local_time_text(), level_letter(record.level),
                    record.thread, record.category, record.message);
    // Write errors are ignored: a program without a console loses that copy silently.
    std::fwrite(line.data(), 1, line.size(), console_);
    std::fflush(console_);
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
        // Called from a copy without the lock, so a sink can call set_sink() without deadlock.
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
        // With 600 lines waiting, the rounds take 256, 256 and 88.
        while (!queue_.empty() && batch.size() < batch_size) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        writing_ = true;
        lock.unlock();
        for (const LogRecord &record : batch)
            write_record(record);
        batch.clear();
        lock.lock();
        writing_ = false;
        lock.unlock();
        idle_.notify_all();
        lock.lock();
    }
    // Lines queued while the rest is written are taken too; once the queue is found empty,
    // later lines are written by their callers.
    for (;;) {
        std::deque<LogRecord> rest;
        rest.swap(queue_);
        if (rest.empty()) {
            // Set under the same lock that found the queue empty, so a concurrent log() either
            // queued its line in time or sees the flag and writes it itself.
            writer_done_ = true;
            break;
        }
        writing_ = true;
        lock.unlock();
        for (const LogRecord &record : rest)
            write_record(record);
        lock.lock();
        writing_ = false;
    }
    lock.unlock();
    if (const auto count = dropped_.load())
        std::fprintf(console_, "[W] logger: %llu message(s) dropped (queue full)\n",
                     static_cast<unsigned long long>(count));
    std::fflush(console_);
    idle_.notify_all();
}

} // namespace vemo
