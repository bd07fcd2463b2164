// The playback worker: one thread per Play that pulls the project's preview pictures and sound,
// plays the sound, shows each picture when the steady clock reaches it and measures the levels,
// handing the newest frame and the end to the window through PlaybackShared and private event
// 16. The level helper is a pure function; the thread touches the record only under its mutex.
#pragma once

#include "montage/ui/workers/state.h"

#include <QRegion>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vemo::gui {

struct ChunkLevels {
    double largest = 0;   // the largest |sample| / 32768
    bool clipped = false; // a sample of 32767 or -32768
};

// Appends one level point per slice of the interleaved stereo samples (at most 16 slices)
// starting at timeline time `audio_time`, and returns the chunk's level and clipping.
ChunkLevels measure_levels(std::span<const std::int16_t> samples, double audio_time,
                           std::vector<LevelPoint>& points);

class MontageWindow;

// The part of the timeline (client coordinates) a playback frame changes once the playhead moved
// from `old_playhead` to the window's playhead, with the level envelope and meter as they now are.
QRegion playback_timeline_dirty(MontageWindow& w, double old_playhead);

// The thread's body: plays `project` from `start_seconds` until its end, a failure or the
// record's stop, always publishing the end. Never throws.
void run_playback_worker(std::shared_ptr<PlaybackShared> shared, MontageProject project,
                         double start_seconds, WorkerServices services);

} // namespace vemo::gui
