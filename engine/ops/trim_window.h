// The checks and the seek that every operation with a trim window makes before it reads.
// Pure helpers over an open input; safe on any thread for distinct inputs.
#pragma once

#include "engine/ff/holders.h"

#include <cstdint>
#include <string_view>

namespace vemo::ff {

// Throws MediaError (EINVAL) "trim end must be after the start time" or "trim start is past the
// end of the media"; returns the length the window covers (see trim_duration_us), or the whole
// duration when the window covers nothing known.
std::int64_t check_trim_window(std::int64_t start_us, std::int64_t end_us,
                               std::int64_t duration_us);

// Seeks the input near a trim start measured from `origin_us`: exactly to it when packets are
// copied (the demuxer lands on the key frame before it), else a second early so the decoder
// has settled by the start. A failed seek is logged under `category` and reading goes on from
// where it is.
void seek_for_trim(AVFormatContext* input, std::int64_t origin_us, std::int64_t start_us,
                   bool copying, std::string_view category);

} // namespace vemo::ff
