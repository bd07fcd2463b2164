// How many workers a pool gets by default: the hardware thread count clamped to 1..64, 4 when
// the system reports none. Pure functions, safe from any thread.
#pragma once

namespace vemo {

// The rule applied to a reported hardware thread count (0 meaning "not available").
unsigned default_worker_count(unsigned hardware_threads);

// The rule applied to std::thread::hardware_concurrency().
unsigned default_worker_count();

} // namespace vemo
