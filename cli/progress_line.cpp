/*
 * Turns tracker snapshots into a status line that a background thread redraws until stop() wakes
 * and joins it. Two locks split the work: mutex_ guards the stop flag behind the condition
 * variable, while draw_mutex_ guards drawn_ and keeps redraws and result lines from mixing on a
 * terminal.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>

namespace vemo {

std::string progress_text(const ProgressTracker::Snapshot& snapshot) {
    const double fraction = snapshot.fraction;
    // Rounds to the nearest cell: 0.3 gives 7.7, so 7 cells. The clamp keeps a fraction above 1
    // from filling past the end of the 24-character bar.
    const auto filled =
        static_cast<std::size_t>(std::clamp(std::floor(fraction * 24 + 0.5), 0.0, 24.0));
    std::string bar(24, '-');
    std::fill_n(bar.begin(), filled, '#');
    char buffer[512];
    // A long name is cut so that the line fits the buffer.
    std::snprintf(buffer, sizeof buffer, "[%s] %5.1f%%  %zu/%zu  failed=%zu  %s", bar.c_str(),
                  fraction * 100, snapshot.finished, snapshot.entries, snapshot.failed,
                  snapshot.current.c_str());
    return buffer;
}

ConsoleProgress::ConsoleProgress(ProgressTracker& tracker, int interval_ms)
    : ConsoleProgress(tracker, interval_ms, stderr, isatty(fileno(stderr)) != 0) {}

ConsoleProgress::ConsoleProgress(ProgressTracker& tracker, int interval_ms, std::FILE* stream,
                                 bool is_terminal)
    : tracker_(tracker), interval_ms_(interval_ms), stream_(stream), is_terminal_(is_terminal) {}

ConsoleProgress::~ConsoleProgress() {
    stop();
}

void ConsoleProgress::start() {
    if (thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        // Cleared so that the display can start again after a stop().
        stop_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void ConsoleProgress::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before draw_mutex_ is taken: the thread may need that lock to finish a redraw, and
    // holding it here would deadlock.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard draw(draw_mutex_);
    if (is_terminal_ && drawn_ > 0) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        drawn_ = 0;
    }
}

void ConsoleProgress::write_above(std::FILE* out, const std::string& text) {
    std::lock_guard draw(draw_mutex_);
    if (is_terminal_ && drawn_ > 0) {
        std::fprintf(stream_, "\r%s\r", std::string(drawn_, ' ').c_str());
        std::fflush(stream_);
        drawn_ = 0;
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

void ConsoleProgress::run() {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        // Counted from the end of the last draw, so the first line appears one interval after the
        // start.
        const auto deadline = clock::now() + std::chrono::milliseconds(interval_ms_);
        if (wake_.wait_until(lock, deadline, [this] { return stop_; }))
            return;
        // Released while drawing so that stop() can set its flag without waiting for slow output.
        lock.unlock();
        const ProgressTracker::Snapshot snapshot = tracker_.snapshot();
        if (snapshot.entries > 0) {
            const std::string text = progress_text(snapshot);
            if (is_terminal_) {
                // The blanks wipe the tail of a longer previous line.
                std::lock_guard draw(draw_mutex_);
                std::fprintf(stream_, "\r%s        ", text.c_str());
                std::fflush(stream_);
                drawn_ = text.size() + 8;
            } else {
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(clock::now() - started)
                        .count();
                // Whole seconds are truncated: 10.4 s counts as 10 and prints, 11.2 s does not.
                if (seconds % 10 == 0) {
                    std::fprintf(stream_, "%s\n", text.c_str());
                    std::fflush(stream_);
                }
            }
        }
        lock.lock();
    }
}

} // namespace vemo
