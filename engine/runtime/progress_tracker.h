// Per-job progress that the engine writes and front ends poll: one entry per job, addressed by
// its 1-based index (0 is never valid). Every member is safe to call from any thread; an index
// that names no entry is ignored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo {

class ProgressTracker {
public:
    // total and done share the units the operation chose: microseconds of media, frames or
    // items.
    struct Entry {
        std::string name;
        std::int64_t total = 0;
        std::int64_t done = 0;
        bool finished = false;
        bool failed = false;
    };

    struct EntryStatus {
        std::int64_t total = 0;
        std::int64_t done = 0;
        bool finished = false;
        bool failed = false;
        double fraction = 0.0; // 0..1
    };

    struct Snapshot {
        double fraction = 0.0; // 0..1, over the sums of done and total
        std::size_t entries = 0;
        std::size_t finished = 0;
        std::size_t failed = 0;
        std::string current;         // first unfinished entry with a name, empty when none
        std::int64_t elapsed_ms = 0; // since the tracker was created
    };

    ProgressTracker();

    // Appends {name, total, 0, unfinished} and returns its index. Negative totals become 0.
    int add(std::string name, std::int64_t total);
    // Absolute values; negative ones become 0.
    void set_total(int index, std::int64_t total);
    void set_done(int index, std::int64_t done);
    // Marks the entry finished; failed = !ok; a success also sets done to total.
    void finish(int index, bool ok);

    // All zeros for an index that names no entry.
    EntryStatus entry_status(int index) const;
    Snapshot snapshot() const;

private:
    Entry *find(int index) const; // caller holds mutex_

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace vemo
