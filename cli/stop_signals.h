// Ctrl-C, SIGTERM and SIGHUP in the console program: the first one cancels the run, so that the
// jobs end through their own clean-up (temporaries removed, result lines and summary printed);
// a second one ends the process at once. One object, made by main().
#pragma once

#include "engine/runtime/cancel.h"

#include <atomic>
#include <thread>

namespace vemo {

class StopSignals {
public:
    // Installs the handlers (a signal the parent ignores stays ignored) and starts the thread
    // that waits for them. Throws std::system_error when it cannot.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Stops the waiting thread; later signals are caught and dropped until end_as_signalled().
    ~StopSignals();

    // Set by the first signal; handed to the jobs as their cancel token.
    const CancelToken* cancel_flag() const { return &cancelled_; }
    // The first signal caught, 0 while none came.
    int caught() const { return caught_.load(); }

private:
    void wait_for_signals();

    CancelToken cancelled_;
    std::atomic<int> caught_{0};
    int signal_fd_ = -1;
    int wake_fd_ = -1;
    std::thread waiter_;
};

// Ends the process by `signal` with its default action, so that the caller (a shell loop, make)
// sees the program was interrupted; returns only if that fails.
void end_as_signalled(int signal);

} // namespace vemo
