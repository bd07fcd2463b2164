// Cancellation: one shared flag that a front end sets and long operations poll, and the
// exception they throw when they find it set. The flag is atomic; the token is shared by pointer.
#pragma once

#include <atomic>
#include <stdexcept>

namespace vemo {

struct CancelToken {
    std::atomic<bool> cancelled{false};
};

class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("operation cancelled") {}
};

// Throws CancelledError when the flag is set; a null flag never cancels.
inline void throw_if_cancelled(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw CancelledError();
}

} // namespace vemo
