// Peak values of a file's first audio stream for waveform drawings: the largest absolute sample
// of the mono 8000 Hz signal per slice of 1/peaks_per_second seconds. Stateless; safe from any
// thread.
#pragma once

#include "engine/runtime/cancel.h"

#include <filesystem>
#include <vector>

namespace vemo::gui {

struct Waveform {
    double duration_s = 0.0;
    std::vector<float> peaks; // not normalised; above 1 is possible
};

// Throws std::invalid_argument unless 1 <= peaks_per_second <= 1000, vemo::ff::MediaError naming
// the failed step ("open input ...", "decode waveform audio", ...) and std::bad_alloc. A file
// without audio gives an empty Waveform. A `stop` flag (may be null) is read before every packet;
// once set the call throws vemo::CancelledError, so an owner going away need not wait long.
Waveform extract_waveform(const std::filesystem::path& path, int peaks_per_second,
                          const CancelToken* stop = nullptr);

} // namespace vemo::gui
