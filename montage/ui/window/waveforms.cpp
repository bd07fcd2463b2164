// The window's side of the waveform worker: requests and results, and stopping both timeline
// workers.
#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/waveform.h"

#include <QWidget>

namespace vemo::gui {

// Queues each source that has no waveform yet, starting the worker on first need. Unlike the
// thumbnail requests, this adds to the queue and leaves earlier entries in place.
void MontageWindow::request_waveforms() {
    if (project.clips.empty() && project.audio_clips.empty() && project.audio.music.empty())
        return;
    if (!slot_record(waveform, waveform_shared)) {
        waveform_shared = std::make_shared<WaveformShared>();
        waveform_shared->mailbox = mailbox;
        waveform.shared = waveform_shared;
    }
    const std::shared_ptr<WaveformShared> shared = waveform_shared;
    if (!waveform.thread.joinable())
        waveform.thread =
            std::thread(run_waveform_worker, shared, worker_services.extract_waveform);
    {
        std::lock_guard lock(shared->mutex);
        // Must run with the record's mutex held. `queued` remembers paths beyond their time in
        // `requests`, so a file used by three clips, or one being decoded now, is asked for once.
        auto offer = [&](const std::filesystem::path& path) {
            if (path.empty() || waveform_cache.count(path) || shared->queued.count(path))
                return;
            shared->queued.insert(path);
            shared->requests.push_back(path);
        };
        for (const Clip& clip : project.clips)
            offer(clip.source);
        for (const AudioClip& clip : project.audio_clips)
            offer(clip.source);
        for (const VideoOverlay& overlay : project.video_overlays)
            offer(overlay.source);
        offer(project.audio.music);
    }
    shared->wake.notify_one();
}

void MontageWindow::on_waveforms_ready() {
    WaveformShared* shared = slot_record(waveform, waveform_shared);
    if (!shared)
        return;
    std::vector<WaveformResult> results;
    {
        std::lock_guard lock(shared->mutex);
        results.swap(shared->results);
    }
    for (WaveformResult& result : results) {
        if (!result.error.empty()) {
            {
                // The results were taken under an earlier lock, so the shared set needs the mutex
                // again. Removing the path lets a later request try the file again.
                std::lock_guard lock(shared->mutex);
                shared->queued.erase(result.path);
            }
            append_log(QStringLiteral("Cannot decode waveform for ") +
                       QString::fromStdString(result.path.filename().string()) +
                       QStringLiteral(": ") + QString::fromStdString(result.error));
            continue;
        }
        // The path stays in `queued` after a success; the cache entry alone would already keep it
        // from being offered again.
        waveform_cache[result.path] = std::move(result.waveform);
    }
    // Moving from the elements leaves the vector's size unchanged, so this still tells whether
    // anything arrived.
    if (!results.empty() && timeline)
        timeline->update();
}

void MontageWindow::stop_timeline_workers() {
    // The requests go and a running extraction or decode gives up, so neither join waits for
    // the work; the slot's stop then clears the mailbox with the flag.
    if (WaveformShared* shared = slot_record(waveform, waveform_shared)) {
        std::lock_guard lock(shared->mutex);
        shared->requests.clear();
        shared->cancel.cancel();
    }
    // Both workers are told to give up before either is joined, so they wind down side by side.
    if (TimelineThumbnailShared* shared = slot_record(thumbnail, thumbnail_shared)) {
        std::lock_guard lock(shared->mutex);
        shared->requests.clear();
        shared->cancel.cancel();
    }
    waveform.stop_and_join();
    thumbnail.stop_and_join();
    // Dropped only after the joins. These records have their cancel set, so work requested later
    // needs new ones.
    waveform_shared.reset();
    thumbnail_shared.reset();
}

} // namespace vemo::gui
