// A fixed set of worker threads fed from one queue. submit() and enqueue() are safe from any
// thread, including the pool's own workers; the pool must be destroyed on a thread that is not
// one of its workers.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vemo {

class ThreadPool {
public:
    // Reports the machine's hardware thread count, 0 when it is not available.
    using HardwareThreads = unsigned (*)();

    // Starts `count` workers, default_worker_count() of them for a count of 0. Throws
    // std::system_error when a worker cannot be started (those already started are joined).
    explicit ThreadPool(unsigned count);
    // As above, with the hardware thread count for a count of 0 taken from `hardware_threads`.
    ThreadPool(unsigned count, HardwareThreads hardware_threads);

    // Runs every task queued so far, then joins the workers.
    ~ThreadPool();

    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Queues `f`; its result, or the exception it throws, arrives through the future. A task
    // submitted while the pool is being destroyed never runs and its future reports
    // std::future_errc::broken_promise.
    template <typename F> auto submit(F &&f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    // Queues a task; an exception escaping it is logged (category "pool") and the worker goes
    // on. While the pool is being destroyed the task is discarded without running.
    void enqueue(std::function<void()> task);

    // The number of workers.
    std::size_t size() const { return workers_.size(); }

private:
    void worker_loop();
    void stop_and_join();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

} // namespace vemo
