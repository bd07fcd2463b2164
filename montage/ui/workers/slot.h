// A worker slot of the montage editor: the record a worker thread shares with the window (mutex,
// condition variable, stop flag, the mailbox to post to) and the thread itself. The record is
// reference counted so a finishing thread never touches freed memory; the slot's owner calls
// stop_and_join on the user-interface thread before anything the worker uses is freed.
#pragma once

#include "platform/mailbox.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vemo::gui {

struct WorkerShared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;         // guarded by mutex
    platform::Mailbox mailbox; // guarded by mutex; emptied by the stop

    // Posts private event n with its payload unless stopped; tests the flag and takes the
    // mailbox under the mutex, posts after releasing it. False when nothing was posted.
    template <class T> bool post_unless_stopped(int n, T payload) {
        platform::Mailbox target;
        {
            std::lock_guard lock(mutex);
            if (stop)
                return false;
            target = mailbox;
        }
        return target.post(n, std::move(payload));
    }
};

struct WorkerSlot {
    std::shared_ptr<WorkerShared> shared;
    std::thread thread;

    // Sets the stop flag and drops the mailbox under the mutex, wakes the thread and joins it;
    // then releases the record. Nothing when the slot is empty. Never throws.
    void stop_and_join() noexcept {
        if (shared) {
            {
                std::lock_guard lock(shared->mutex);
                shared->stop = true;
                shared->mailbox = platform::Mailbox();
            }
            shared->wake.notify_all();
        }
        if (thread.joinable())
            thread.join();
        shared.reset();
    }
};

} // namespace vemo::gui
