// The waveform worker (the window's requests and results are window/waveforms.cpp).
#include "montage/ui/workers/waveform.h"

#include "montage/ui/workers/messages.h"

#include <QWidget>

namespace vemo::gui {

// Takes one path at a time under the mutex and runs the slow extraction with the mutex released,
// so more requests can be queued meanwhile. A failed extraction still yields a result for its
// path.
void run_waveform_worker(
    std::shared_ptr<WaveformShared> shared,
    std::function<Waveform(const std::filesystem::path&, int, const CancelToken*)> extract) {
    lower_background_priority();
    for (;;) {
        WaveformResult result;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stop || !shared->requests.empty(); });
            if (shared->stop)
                return;
            result.path = std::move(shared->requests.front());
            shared->requests.pop_front();
        }
        try {
            result.waveform = extract(result.path, kWaveformPeaksPerSecond, &shared->cancel);
        } catch (const std::exception& e) {
            // Failure leaves an empty waveform, and the fallback text below keeps its error from
            // being empty too.
            result.waveform = Waveform();
            result.error = e.what();
            if (result.error.empty())
                result.error = "unknown error";
        }
        {
            std::lock_guard lock(shared->mutex);
            // A stop that came during the extraction discards its result.
            if (shared->stop)
                return;
            shared->results.push_back(std::move(result));
        }
        shared->post_unless_stopped(montage_message::kWaveformsReady, MessageArgs{});
    }
}

} // namespace vemo::gui
