// The outcome of one conversion job, handed from a worker to the waiting thread by its future.
#pragma once

#include <string>

namespace vemo {

struct JobResult {
    bool ok = false;
    double seconds = 0.0; // wall time on the steady clock
    std::string message;  // empty on success, the failure text otherwise
};

} // namespace vemo
