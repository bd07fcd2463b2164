// The console progress display: a thread that redraws one progress line on standard error every
// interval while a batch runs. On a terminal the line redraws itself in place; otherwise plain
// lines are written only during the seconds 0, 10, 20, ... of the run, so logs stay readable.
// start() and stop() belong to the thread that owns the display.
#pragma once

#include "engine/runtime/progress_tracker.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace vemo {

// The line for one snapshot, without the leading carriage return and padding: the 24-character
// bar, the percentage, finished/total, the failures and the current name.
std::string progress_text(const ProgressTracker::Snapshot& snapshot);

class ConsoleProgress {
public:
    // Tests standard error for a terminal; starts nothing.
    ConsoleProgress(ProgressTracker& tracker, int interval_ms);
    // As above, drawing on `stream` (a terminal when `is_terminal`).
    ConsoleProgress(ProgressTracker& tracker, int interval_ms, std::FILE* stream, bool is_terminal);
    ~ConsoleProgress(); // stop()

    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // Starts the display thread unless it runs. Throws std::system_error when it cannot start.
    void start();
    // Stops and joins the display thread; then ends a progress line left on the terminal with a
    // newline, so what follows starts on a line of its own.
    void stop();

    // Writes `text` to `out` and flushes it, first wiping a progress line drawn on the terminal,
    // so that result lines never run on from the progress text; the next redraw draws it again
    // below them. Call from the owning thread.
    void write_above(std::FILE* out, const std::string& text);

private:
    void run();

    ProgressTracker& tracker_;
    int interval_ms_;
    std::FILE* stream_;
    bool is_terminal_;
    bool stop_ = false;
    std::mutex draw_mutex_; // one writer at a time on the terminal line
    std::size_t drawn_ = 0; // characters of the progress line now on the terminal
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace vemo
