// The stroke tracer: follows an axial angle field from a seed, one pixel a step, in one or both
// directions, until the border or the caller's stop rule ends it. It only reads the drawing
// state and the planes it is given, so it may run wherever those stay unchanged meanwhile.
#pragma once

#include "artist/drawing_state.h"

#include <cstdint>
#include <vector>

namespace vemo::montage {

// When a trace stops, besides the border; `mask` bytes that are not 0 are marked pixels.
enum class StopRule {
    flat,        // marked, flatness <= 0.3, or shade_smooth 0.12 away from the seed's
    pigment,     // marked, or map - colour_deposit <= 0.5 x threshold (map: the need)
    tone,        // map <= threshold - tolerance, or the 14th marked pixel crossed
    ridge,       // map <= threshold (the low threshold), or marked
    long_stroke, // marked, or map <= 0.55 x threshold
};

struct TracerSetup {
    PointF seed;
    float length = 0; // a trace takes at most ceil(length / 2) steps each way
    const Plane* angle_field = nullptr;
    float angle_offset = 0;
    float bend = 0; // radians per step
    StopRule rule = StopRule::ridge;
    const std::vector<uint8_t>* mask = nullptr; // every rule reads it (tone: only to count)
    const Plane* map = nullptr;                 // not read by the flat rule
    float threshold = 0;
    float tolerance = 0; // tone rule
    int crossings = 0;   // tone rule: marked pixels crossed so far, shared by both directions
};

// One direction (sign +1 or -1) from the seed; the seed itself is not part of the result.
Polyline trace_streamline(const DrawingState& state, TracerSetup& setup, int sign);

// The backward trace reversed, then the seed, then the forward trace; forward is traced first.
Polyline trace_both_ways(const DrawingState& state, TracerSetup& setup);

} // namespace vemo::montage
