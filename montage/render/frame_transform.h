// Fitting a clip's frame into the editor's canvas as the export's clip chain does: the quarter
// turn, the framing (fit or fill, zoom, pan) inside the project-shaped box, and the free tilt.
// Works on a frame only its caller holds; no shared state.
#pragma once

#include "montage/render/rgba_frame.h"

namespace vemo::montage {

// Turns the frame by `rotation` (90 clockwise, 180, 270; other values turn nothing), then, when
// out_width and out_height are at least 1 and aspect (project width / height) is positive,
// replaces it by an out_width x out_height picture: the largest box of that aspect centred in
// it, the frame scaled by nearest neighbour to fit (or, with fill_frame, cover) the box times
// zoom (1..4), shifted by pan (-1..1) where it overflows, then turned by tilt_degrees (clockwise,
// magnified to cover the box) when |tilt| > 0.01. Outside the picture the bytes are 0.
// Returns width / height after the quarter turn; 0, with the frame untouched, when it is empty
// or shorter than its size says. Throws std::bad_alloc only.
double rotate_and_tilt_frame(RgbaFrame& frame, int rotation, bool fill_frame, double zoom,
                             double pan_x, double pan_y, double aspect, int out_width,
                             int out_height, double tilt_degrees);

} // namespace vemo::montage
