// The level meters while playing: whether the project has sound, the level, the peak, whether
// a sample clipped, and the level envelope the timeline draws. User-interface thread only.
#pragma once

#include "montage/ui/workers/state.h"

#include <deque>

namespace vemo::gui {

struct PlaybackMeter {
    bool has_audio = false;
    double level = 0;
    double peak = 0;
    bool clipped = false;
    std::deque<LevelPoint> envelope;
};

} // namespace vemo::gui
