// Fitting a wanted output box (either side may be 0 = not set) to a source size, the way the job
// runner sizes video and pictures. Pure functions.
#pragma once

namespace vemo {

struct BoxSize {
    int width = 0;
    int height = 0;
    bool operator==(const BoxSize&) const = default;
};

// Video rule on the coded size: aspect kept, sides rounded down to even numbers and at least 2;
// with an unknown source size the wanted values are kept (negative ones become 0).
BoxSize fit_video_box(int source_width, int source_height, int width, int height);

// Picture rule on the displayed size (sides exchanged for a rotation of 90 or 270): aspect kept,
// sides at least 1.
BoxSize fit_picture_box(int source_width, int source_height, int rotation, int width, int height);

} // namespace vemo
