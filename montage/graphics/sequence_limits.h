// What a picture-sequence painter may paint of its item: the seconds from the item's start that
// the timeline can show, and the cancel flag it reads between frames.
#pragma once

#include "engine/runtime/cancel.h"

#include <limits>

namespace vemo::montage {

struct SequenceLimits {
    // No frame past these seconds from the item's start is ever read.
    double shown_seconds = std::numeric_limits<double>::infinity();
    const CancelToken* cancel = nullptr; // may be null; owned by the caller
};

// The seconds a sequence of an item lasting `length` seconds is painted for.
inline double painted_seconds(double length, const SequenceLimits& limits) {
    return limits.shown_seconds < length ? limits.shown_seconds : length;
}

} // namespace vemo::montage
