// Cancellation: a token that a front end sets and long operations poll, and the exception they
// throw when they find it set. The token is atomic and shared by pointer; a null token never
// cancels. Setting and polling are safe from any thread.
#pragma once

#include <atomic>
#include <stdexcept>

namespace vemo {

class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(bool cancelled) : cancelled_(cancelled) {}
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // The orders default to the atomic's own; a poll that only has to notice the flag eventually
    // passes std::memory_order_relaxed.
    void cancel(std::memory_order order = std::memory_order_seq_cst) noexcept {
        cancelled_.store(true, order);
    }
    // Makes a token reusable for the next run of the record that owns it.
    void reset(std::memory_order order = std::memory_order_seq_cst) noexcept {
        cancelled_.store(false, order);
    }
    // Clears the token and answers whether it was set, in one step, so that a cancel raised at
    // that moment is either seen here or left standing for the next run.
    bool take_cancelled(std::memory_order order = std::memory_order_seq_cst) noexcept {
        return cancelled_.exchange(false, order);
    }
    bool is_cancelled(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return cancelled_.load(order);
    }

private:
    std::atomic<bool> cancelled_{false};
};

// True when the token is set; a null token never cancels.
inline bool is_cancelled(const CancelToken* token,
                         std::memory_order order = std::memory_order_seq_cst) noexcept {
    return token && token->is_cancelled(order);
}

class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("operation cancelled") {}
};

// Throws CancelledError when the token is set; a null token never cancels.
inline void throw_if_cancelled(const CancelToken* cancel) {
    if (is_cancelled(cancel, std::memory_order_relaxed))
        throw CancelledError();
}

} // namespace vemo
