// A cancel token that a developer tool sets after a delay (--cancel-after), unless the work
// ends first. The timer thread is joined when the object goes.
#pragma once

#include "engine/runtime/cancel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vemo::tools {

class CancelTimer {
public:
    CancelTimer(CancelToken& token, double seconds)
        : thread_([this, &token, seconds] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return stopped_; }))
                  token.cancel();
          }) {}
    ~CancelTimer() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    CancelTimer(const CancelTimer&) = delete;
    CancelTimer& operator=(const CancelTimer&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace vemo::tools
