// The way a picture is turned to be shown upright, as a plain value without FFmpeg's headers, for
// records of other modules that carry it; reading it from streams and frames is orientation.h's.
// A value type; safe from any thread.
#pragma once

namespace vemo::ff {

// Mirrored left to right first (EXIF orientations 2, 4, 5 and 7), then turned clockwise by
// `turn` (0, 90, 180 or 270 degrees).
struct Orientation {
    int turn = 0;
    bool mirror = false;
    bool operator==(const Orientation&) const = default;
    bool upright() const { return turn == 0 && !mirror; }
    bool sideways() const { return turn == 90 || turn == 270; }
};

} // namespace vemo::ff
