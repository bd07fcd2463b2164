// Logs through the process-wide logger and returns from main without flushing, so that a test
// can check what reaches standard error at exit. Modes:
//   lines    - three threads and main log, and a static object logs from its destructor
//   overfill - the writer is held in the sink while one line more than the queue holds arrives
#include "engine/runtime/logger.h"

#include <future>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Constructed before the logger, so destroyed after the logger's at-exit shutdown.
struct LogsWhenDestroyed {
    bool armed = false;
    ~LogsWhenDestroyed() {
        if (armed)
            vemo::log_info("test", "logged by a static destroyed after the logger stopped");
    }
} late_logger;

int log_lines() {
    late_logger.armed = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                vemo::log_info("test", "thread {} line {}", t, i);
        });
    for (std::thread &thread : threads)
        thread.join();
    vemo::log_info("test", "main done");
    return 0;
}

int overfill() {
    struct Stall {
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        bool first = true; // writer thread only
    };
    // Never freed: the writer may still hold a copy of the sink when main returns.
    static Stall *const stall = new Stall;
    vemo::Logger &logger = vemo::Logger::instance();
    logger.set_sink([](vemo::LogLevel, std::string_view, std::string_view) {
        if (!std::exchange(stall->first, false))
            return;
        stall->entered.set_value();
        stall->released.wait();
    });
    vemo::log_info("test", "first");
    stall->entered.get_future().wait();
    for (std::size_t i = 0; i <= vemo::Logger::max_queued; ++i)
        vemo::log_info("test", "queued {}", i);
    stall->release.set_value();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "lines")
        return log_lines();
    if (mode == "overfill")
        return overfill();
    return 2;
}
