// The picture that the editor's clip frame renderer decodes and the pixel operations change in
// place. A plain value owned by its caller; never shared between threads without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::montage {

struct RgbaFrame {
    std::vector<std::uint8_t> pixels; // R, G, B, A per pixel; rows top to bottom, no padding
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Whether the frame has a picture to work on: a positive size and all its bytes.
    bool usable() const {
        return width > 0 && height > 0 &&
               pixels.size() / 4 / static_cast<std::size_t>(width) >=
                   static_cast<std::size_t>(height);
    }

    bool operator==(const RgbaFrame&) const = default;
};

} // namespace vemo::montage
