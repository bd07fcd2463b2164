// RGBA rows turned into RGB32 words (0xffRRGGBB, native order: the layout of Qt's window
// surfaces), in one pass that may also work in place. Pure functions; any thread.
#pragma once

#include <cstdint>

namespace vemo::montage {

// Writes `width` pixels of RGBA bytes at `from` as opaque RGB32 words at `to`; `to` may equal
// `from` (the row is then turned where it is), other overlaps are not allowed.
void rgba_row_to_rgb32(const std::uint8_t* from, std::uint8_t* to, int width);

} // namespace vemo::montage
