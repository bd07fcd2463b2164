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

} // namespace vemo
