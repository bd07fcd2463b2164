// Helpers shared by the engine's merge and cut-list tests and the console program's: watching which
// files appear in a folder while an operation runs (inotify, so no short-lived file is missed), the
// temporaries left in a folder, and durations read by ffprobe. Test-only; one thread reads a
// watcher at a time.
#pragma once

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::merge_testing {

namespace fs = std::filesystem;

// Records the names of files created in (or moved into) one folder from construction on.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~FolderWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Every name seen so far, in creation order.
    const std::vector<std::string>& names() {
        drain();
        return names_;
    }

    bool saw(std::string_view name) {
        for (const std::string& n : names())
            if (n == name)
                return true;
        return false;
    }

    // Blocks until a file of that name has appeared or the time is up.
    bool wait_for(std::string_view name, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!saw(name)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
        return true;
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names_.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    std::vector<std::string> names_;
};

// Names in the folder that look like the temporaries of a merge or a cut-list render.
inline std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        for (const char* tag : {".merge", ".audio", ".concat", ".part"})
            if (name.find(tag) != std::string::npos) {
                found.push_back(name);
                break;
            }
    }
    return found;
}

inline std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(folder))
        found.push_back(item.path().filename().string());
    return found;
}

inline double format_seconds(const fs::path& file) {
    return std::atof(testing::ffprobe_value(file, "format=duration").c_str());
}

inline double stream_seconds(const fs::path& file, const std::string& selector) {
    return std::atof(testing::ffprobe_value(file, "stream=duration", selector).c_str());
}

} // namespace vemo::merge_testing
