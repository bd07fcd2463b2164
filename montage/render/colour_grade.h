// A colour grade applied to an RGBA frame's pixels, as the editor shows it: brightness, contrast,
// saturation, grayscale, grain and the 23 looks (the export writes them as filters instead; the
// looks that must match it do, the others approximate it). Alpha is left as it is except by the
// flips, which move whole pixels. Works on a frame only its caller holds; no shared state.
#pragma once

#include "montage/model/grade.h"
#include "montage/render/rgba_frame.h"

#include <cstdint>

namespace vemo::montage {

// Nothing for a neutral grade or an unusable frame. seed drives the grain and glitch noise (0
// stands for 0x9E3779B9); time_seconds drives flash, glitch and colour shift.
// Throws std::bad_alloc only.
void apply_colour_grade(RgbaFrame& frame, const Grade& grade, std::uint32_t seed,
                        double time_seconds);

} // namespace vemo::montage
