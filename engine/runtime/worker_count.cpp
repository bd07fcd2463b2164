/*
 * Chooses pool sizes and splits a thread count between parallel jobs, with no result ever below
 * one.
 */
#include "engine/runtime/worker_count.h"

#include <algorithm>
#include <thread>

namespace vemo {

unsigned default_worker_count(unsigned hardware_threads) {
    if (hardware_threads == 0)
        return 4;
    return std::clamp(hardware_threads, 1u, 64u);
}

unsigned default_worker_count() {
    return default_worker_count(std::thread::hardware_concurrency());
}

ThreadDivision divide_threads(unsigned threads, std::size_t jobs, unsigned worker_limit) {
    threads = std::max(1u, threads);
    const unsigned limit = worker_limit > 0 ? worker_limit : threads;
    ThreadDivision division;
    division.workers = static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, limit));
    // This rounds down and the next line up: 16 threads for 6 jobs without a limit give 6 workers,
    // 2 here and 3 there.
    division.threads_each = std::max(1u, threads / division.workers);
    division.job_threads = std::max(1u, (threads + division.workers - 1) / division.workers);
    return division;
}

} // namespace vemo
