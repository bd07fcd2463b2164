/*
 * Rejects trim windows that contradict themselves or the media's length, and moves the demuxer
 * near the window's start; both work in microseconds, and only the seek adds the container's own
 * start offset.
 */
#include "engine/ops/trim_window.h"

#include "engine/batch/options.h"
#include "engine/ff/media_error.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <climits>

namespace vemo::ff {

std::int64_t check_trim_window(std::int64_t start_us, std::int64_t end_us,
                               std::int64_t duration_us) {
    if (end_us > 0 && start_us >= end_us)
        throw MediaError(invalid_argument_code, "trim end must be after the start time");
    if (start_us > 0 && duration_us > 0 && start_us >= duration_us)
        throw MediaError(invalid_argument_code, "trim start is past the end of the media");
    const std::int64_t trimmed = trim_duration_us(start_us, end_us, duration_us);
    // A length below 1 is replaced by the duration as passed in, which can itself be 0.
    return trimmed >= 1 ? trimmed : duration_us;
}

void seek_for_trim(AVFormatContext* input, std::int64_t origin_us, std::int64_t start_us,
                   bool copying, std::string_view category) {
    if (start_us <= 0)
        return;
    // A re-encode from 400000 us is held at 0 instead of aiming at -600000.
    const std::int64_t target = copying ? start_us : std::max<std::int64_t>(0, start_us - 1000000);
    if (const int rc = avformat_seek_file(input, -1, INT64_MIN, origin_us + target, INT64_MAX, 0);
        rc < 0)
        log_warning(category, "seek to {} us failed: {}", start_us, ff_error_text(rc));
}

} // namespace vemo::ff
