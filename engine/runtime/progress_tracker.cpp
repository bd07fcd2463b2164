/*
 * Keeps a list of job entries behind one mutex: jobs are added and updated by index, and readers
 * get computed copies, not references. Entries are not removed, so an index from add() stays valid
 * for the tracker's life. Fractions are worked out only when asked for, from the stored totals and
 * amounts done.
 */
#include "engine/runtime/progress_tracker.h"

#include <algorithm>

namespace vemo {

namespace {

// Callers must check that total is above zero first. The clamp matters because done may pass the
// total: 150 of 100 gives 1.0.
double clamped_ratio(double done, double total) {
    return std::clamp(done / total, 0.0, 1.0);
}

} // namespace

ProgressTracker::ProgressTracker() : start_(std::chrono::steady_clock::now()) {}

ProgressTracker::Entry *ProgressTracker::find(int index) const {
    // Zero and negatives are refused before the cast, which would turn a negative into a huge
    // unsigned value.
    if (index <= 0 || static_cast<std::size_t>(index) > entries_.size())
        return nullptr;
    return entries_[static_cast<std::size_t>(index) - 1].get();
}

int ProgressTracker::add(std::string name, std::int64_t total) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->total = std::max<std::int64_t>(total, 0);
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // The size after appending is the 1-based index: the first entry gets 1 and sits in slot 0.
    return static_cast<int>(entries_.size());
}

void ProgressTracker::set_total(int index, std::int64_t total) {
    std::lock_guard lock(mutex_);
    if (Entry *entry = find(index))
        entry->total = std::max<std::int64_t>(total, 0);
}

void ProgressTracker::set_done(int index, std::int64_t done) {
    std::lock_guard lock(mutex_);
    if (Entry *entry = find(index))
        entry->done = std::max<std::int64_t>(done, 0);
}

void ProgressTracker::finish(int index, bool ok) {
    std::lock_guard lock(mutex_);
    Entry *entry = find(index);
    if (!entry)
        return;
    entry->finished = true;
    entry->failed = !ok;
    // A failed entry keeps the amount it had reached, and that still counts in the overall
    // fraction.
    if (ok)
        entry->done = entry->total;
}

ProgressTracker::EntryStatus ProgressTracker::entry_status(int index) const {
    std::lock_guard lock(mutex_);
    const Entry *entry = find(index);
    if (!entry)
        return {};
    EntryStatus status{entry->total, entry->done, entry->finished, entry->failed, 0.0};
    // Without a known total the fraction stays 0 until the entry succeeds, then jumps to 1; a
    // failed one stays at 0.
    if (entry->total > 0)
        status.fraction =
            clamped_ratio(static_cast<double>(entry->done), static_cast<double>(entry->total));
    else if (entry->finished && !entry->failed)
        status.fraction = 1.0;
    return status;
}

ProgressTracker::Snapshot ProgressTracker::snapshot() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    Snapshot snap;
    snap.entries = entries_.size();
    // Summed as doubles: totals come from media durations, and a 64-bit sum of several
    // corrupt ones could overflow.
    double done_sum = 0.0;
    double total_sum = 0.0;
    for (const auto &entry : entries_) {
        done_sum += static_cast<double>(entry->done);
        total_sum += static_cast<double>(entry->total);
        if (entry->finished)
            ++snap.finished;
        if (entry->failed)
            ++snap.failed;
        if (snap.current.empty() && !entry->finished && !entry->name.empty())
            snap.current = entry->name;
    }
    // Weighted by size: one entry at 100 of 100 and one at 0 of 300 give 0.25, not 0.5. When all
    // totals are zero, it becomes 1 once every entry has finished, failed ones included.
    if (total_sum > 0.0)
        snap.fraction = clamped_ratio(done_sum, total_sum);
    else if (snap.entries > 0 && snap.finished == snap.entries)
        snap.fraction = 1.0;
    snap.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    return snap;
}

} // namespace vemo
