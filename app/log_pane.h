// The converter window's log sink: the logger's writer thread queues one short pane line per
// record ("[I] [gui] message", at most 2000 waiting, the oldest dropped first) and wakes the
// window through its mailbox; the window drains the queue on its own thread. Every member is safe
// from any thread.
#pragma once

#include "engine/runtime/log_level.h"
#include "platform/mailbox.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vemo::gui {

// "[T] ", "[D] ", "[W] ", "[E] " or "[I] " (info and anything else), "[category] ", message.
std::string pane_line(LogLevel level, std::string_view category, std::string_view message);

class LogSink {
public:
    static constexpr std::size_t kMaxWaiting = 2000;

    // `wake` receives private event `wake_event` when a line waits and no wake-up is pending.
    LogSink(platform::Mailbox wake, int wake_event);

    // The logger sink's body; does nothing once disabled. Never blocks on the window.
    void push(LogLevel level, std::string_view category, std::string_view message);
    // Every waiting line, oldest first; the queue is left empty.
    std::deque<std::string> take();
    // From now on every push is dropped.
    void disable();

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    platform::Mailbox wake_;
    int wake_event_;
    std::atomic<bool> enabled_{true};
};

} // namespace vemo::gui
