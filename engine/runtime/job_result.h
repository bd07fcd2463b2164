// The outcome of one conversion job, handed from a worker to the waiting thread by its future.
#pragma once

#include <filesystem>
#include <string>

namespace vemo {

struct JobResult {
    bool ok = false;
    double seconds = 0.0; // wall time on the steady clock
    std::string message;  // empty on success, the failure text otherwise
    // Where a successful job's output went: the planned name, or the next free one when another
    // run took that name meanwhile. Empty on failure.
    std::filesystem::path output;
};

} // namespace vemo
