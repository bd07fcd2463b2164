// The timeline thumbnail worker (the window's requests, results and cache limit are
// window/thumbnails.cpp).
#include "montage/ui/workers/thumbnail.h"

#include "montage/ui/workers/messages.h"
#include "montage/ui/workers/preview.h"

#include <QWidget>

#include <algorithm>
#include <list>

namespace vemo::gui {

// Each round takes one request from the front of the queue under the mutex, decodes it with the
// mutex released, then queues the result under the mutex again. The open decoders live in this
// function, so no other thread touches them and they close when it returns.
void run_thumbnail_worker(std::shared_ptr<TimelineThumbnailShared> shared,
                          std::function<std::unique_ptr<StillDecoder>()> open_decoder) {
    lower_background_priority();
    // Most recently used last.
    std::list<std::pair<std::filesystem::path, std::unique_ptr<StillDecoder>>> decoders;
    for (;;) {
        ThumbnailRequest request;
        {
            std::unique_lock lock(shared->mutex);
            // Cleared only after the last result was queued, so a request stays marked until its
            // result can be seen.
            shared->in_progress.reset();
            shared->wake.wait(lock, [&] { return shared->stop || !shared->requests.empty(); });
            if (shared->stop)
                return;
            request = std::move(shared->requests.front());
            shared->requests.pop_front();
            // Set under the same lock as the pop, so the request is not missing from both places
            // in between.
            shared->in_progress = request;
        }
        ThumbnailResult result;
        result.path = request.path;
        result.time_ms = request.time_ms;
        try {
            auto found = std::find_if(decoders.begin(), decoders.end(),
                                      [&](const auto& d) { return d.first == request.path; });
            StillDecoder* decoder = nullptr;
            if (found != decoders.end()) {
                // Moving the node keeps the iterator valid and makes this decoder the last to be
                // dropped.
                decoders.splice(decoders.end(), decoders, found);
                decoder = decoders.back().second.get();
            } else {
                auto opened = open_decoder();
                // Thumbnails are background work: processor time matters more than latency.
                opened->economise();
                if (opened->open(request.path, result.error)) {
                    // The oldest decoder goes only once the new file has opened, so a file that
                    // fails to open costs nothing already open.
                    if (decoders.size() >= kThumbnailDecoders)
                        decoders.pop_front();
                    decoders.emplace_back(request.path, std::move(opened));
                    decoder = decoders.back().second.get();
                } else if (result.error.empty()) {
                    result.error = "cannot open the file";
                }
            }
            PreviewFrame frame;
            if (decoder &&
                decoder->frame_at(static_cast<double>(request.time_ms) / 1000.0, kThumbnailBoxWidth,
                                  kThumbnailBoxHeight, frame, result.error, &shared->cancel)) {
                result.width = frame.width;
                result.height = frame.height;
                result.pixels = std::move(frame.pixels);
                result.error.clear();
            }
        } catch (const std::exception& e) {
            result.width = result.height = 0;
            result.pixels.clear();
            result.error = e.what();
        }
        {
            std::lock_guard lock(shared->mutex);
            // A stop that came during decoding discards the result.
            if (shared->stop)
                return;
            shared->results.push_back(std::move(result));
        }
        // The result is queued before the message goes out, so the receiver can find it.
        shared->post_unless_stopped(montage_message::kThumbnailsReady, MessageArgs{});
    }
}

} // namespace vemo::gui
