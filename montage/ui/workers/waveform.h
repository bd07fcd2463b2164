// The waveform worker: one thread per editor, started by the first request, that extracts the
// peaks of each queued source (40 a second) and posts private event 14. The record is touched
// only under its mutex; the extraction gives up once the record's cancel flag is set.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/ui/workers/state.h"

#include <memory>

namespace vemo::gui {

inline constexpr int kWaveformPeaksPerSecond = 40;

// The thread's body: serves the queue until the record's stop. Never throws.
void run_waveform_worker(
    std::shared_ptr<WaveformShared> shared,
    std::function<Waveform(const std::filesystem::path&, int, const CancelToken*)> extract);

} // namespace vemo::gui
