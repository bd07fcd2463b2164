// The window's side of the timeline thumbnail worker: requests, results and the cache limit.
#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/preview.h"
#include "montage/ui/workers/thumbnail.h"

#include <QWidget>
#include <algorithm>
#include <list>

namespace vemo::gui {

// Replaces the whole pending list with `wanted`, so positions no longer asked for are not decoded.
// An empty list only clears the queue and never creates a record or starts the thread.
void MontageWindow::request_thumbnails(std::vector<ThumbnailRequest> wanted) {
    if (wanted.empty()) {
        if (TimelineThumbnailShared* shared = slot_record(thumbnail, thumbnail_shared)) {
            std::lock_guard lock(shared->mutex);
            shared->requests.clear();
        }
        return;
    }
    // The record is made on first need and stored in both `thumbnail_shared` and the slot, which
    // must name the same one.
    if (!slot_record(thumbnail, thumbnail_shared)) {
        thumbnail_shared = std::make_shared<TimelineThumbnailShared>();
        thumbnail_shared->mailbox = mailbox;
        thumbnail.shared = thumbnail_shared;
    }
    // The thread gets its own share of the record, so the record outlives a reset of the window's
    // pointers for as long as the worker runs.
    const std::shared_ptr<TimelineThumbnailShared> shared = thumbnail_shared;
    if (!thumbnail.thread.joinable())
        thumbnail.thread = std::thread(run_thumbnail_worker, shared, worker_services.open_decoder);
    {
        std::lock_guard lock(shared->mutex);
        shared->requests.clear();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            ThumbnailRequest& request = wanted[i];
            if (request.path.empty() || thumbnail_failed.count(request.path))
                continue;
            if (shared->in_progress && *shared->in_progress == request)
                continue;
            // Looks for an equal request before position i. For A, B, A the third finds the A at 0
            // and is skipped; at i = 0 the range is empty and nothing matches.
            if (std::find(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(i),
                          request) != wanted.begin() + static_cast<std::ptrdiff_t>(i))
                continue;
            if (auto found = thumbnail_cache.find(request.path);
                found != thumbnail_cache.end() && found->second.count(request.time_ms))
                continue;
            shared->requests.push_back(request);
        }
    }
    shared->wake.notify_one();
}

// Takes the finished results in one swap, so the worker is not held up while pictures are copied
// and the cache is trimmed.
void MontageWindow::on_thumbnails_ready() {
    TimelineThumbnailShared* shared = slot_record(thumbnail, thumbnail_shared);
    if (!shared)
        return;
    std::vector<ThumbnailResult> results;
    {
        std::lock_guard lock(shared->mutex);
        results.swap(shared->results);
    }
    bool added = false;
    for (ThumbnailResult& result : results) {
        // Dividing instead of multiplying avoids overflow, and the first two tests keep the
        // divisor from being zero. For 160 x 90, 57600 bytes give 14400 pixels and 90 rows, which
        // passes; one byte less gives 89 rows and fails.
        const bool picture = result.width >= 1 && result.height >= 1 &&
                             result.pixels.size() / 4 / static_cast<std::size_t>(result.width) >=
                                 static_cast<std::size_t>(result.height);
        if (picture) {
            CachedThumbnail entry;
            if (!copy_into_preview_image(entry.bitmap, result.pixels.data(), result.width,
                                         result.height))
                continue;
            entry.width = result.width;
            entry.height = result.height;
            // Stamps only grow, and the trimming below drops the lowest first.
            entry.stamp = ++thumbnail_stamp;
            thumbnail_cache[result.path][result.time_ms] = std::move(entry);
            added = true;
            continue;
        }
        // A source that has already given a thumbnail is not marked as failed, so one bad position
        // does not block its others.
        if (auto found = thumbnail_cache.find(result.path);
            found != thumbnail_cache.end() && !found->second.empty())
            continue;
        // Only the first failure of a source inserts it, so its error is logged once while it
        // stays in the set.
        if (thumbnail_failed.insert(result.path).second && !result.error.empty())
            append_log(QStringLiteral("Cannot create timeline thumbnails for ") +
                       QString::fromStdString(result.path.filename().string()) +
                       QStringLiteral(": ") + QString::fromStdString(result.error));
    }
    std::size_t total = 0;
    for (const auto& [path, times] : thumbnail_cache)
        total += times.size();
    while (total > kThumbnailCacheLimit) {
        auto oldest_source = thumbnail_cache.end();
        std::map<std::int64_t, CachedThumbnail>::iterator oldest;
        // The test for the end iterator must come first: until one entry is chosen, `oldest`
        // points nowhere and must not be read.
        for (auto source = thumbnail_cache.begin(); source != thumbnail_cache.end(); ++source)
            for (auto it = source->second.begin(); it != source->second.end(); ++it)
                if (oldest_source == thumbnail_cache.end() ||
                    it->second.stamp < oldest->second.stamp) {
                    oldest_source = source;
                    oldest = it;
                }
        oldest_source->second.erase(oldest);
        --total;
    }
    // Sources left without thumbnails go only after the loop, which keeps its iterators simple.
    std::erase_if(thumbnail_cache, [](const auto& source) { return source.second.empty(); });
    if (added && timeline)
        timeline->update();
}

} // namespace vemo::gui
