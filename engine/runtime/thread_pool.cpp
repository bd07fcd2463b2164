#include "engine/runtime/thread_pool.h"

#include "engine/runtime/logger.h"
#include "engine/runtime/worker_count.h"

#include <exception>

namespace vemo {

namespace {

// Logging itself may fail (no memory, no writer thread); a worker must outlive that too.
void report_task_failure(std::exception_ptr failure) noexcept {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            log_error("pool", "unhandled task exception: {}", e.what());
        } catch (...) {
            log_error("pool", "unhandled non-standard exception");
        }
    } catch (...) {
    }
}

} // namespace

ThreadPool::ThreadPool(unsigned count) : ThreadPool(count, std::thread::hardware_concurrency) {}

ThreadPool::ThreadPool(unsigned count, HardwareThreads hardware_threads) {
    if (count == 0)
        count = default_worker_count(hardware_threads());
    workers_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { worker_loop(); });
    } catch (...) {
        stop_and_join();
        throw;
    }
    log_debug("pool", "started {} worker(s)", count);
}

ThreadPool::~ThreadPool() {
    stop_and_join();
}

void ThreadPool::stop_and_join() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    workers_.clear();
    queue_.clear();
}

void ThreadPool::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return; // a discarded packaged task makes its future report a broken promise
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            // Moved into the guarded scope so that destroying the task is covered as well.
            std::function<void()> running = std::move(task);
            running();
        } catch (...) {
            report_task_failure(std::current_exception());
        }
    }
}

} // namespace vemo
