// How many workers a pool gets by default (the hardware thread count clamped to 1..64, 4 when
// the system reports none) and how a batch divides the machine's threads among its jobs.
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>

namespace vemo {

// The rule applied to a reported hardware thread count (0 meaning "not available").
unsigned default_worker_count(unsigned hardware_threads);

// The rule applied to std::thread::hardware_concurrency().
unsigned default_worker_count();

// A batch's pool size and the codec threads of each of its jobs.
struct ThreadDivision {
    unsigned workers = 1;      // min(jobs, limit), at least 1
    unsigned threads_each = 1; // threads / workers, at least 1: the figure the front ends report
    // The share a job hands its codecs: threads / workers rounded up, so that the workers
    // together cover every thread of the machine (15 threads on 8 workers: 8 x 2, where the
    // reported figure 1 would leave 7 threads idle: 8 clips of 5 s at 720p then took 1.19 times
    // as long on a lightly loaded machine, and only on a crowded one 0.94). The codecs map it
    // onto their own settings.
    unsigned job_threads = 1;
};

// `threads` is the machine's count as default_worker_count gives it; `worker_limit` 0 means no
// limit beyond it. No job at all still gives one worker.
ThreadDivision divide_threads(unsigned threads, std::size_t jobs, unsigned worker_limit);

} // namespace vemo
