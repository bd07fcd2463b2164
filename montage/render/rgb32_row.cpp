#include "montage/render/rgb32_row.h"

#include <cstring>

namespace vemo::montage {

void rgba_row_to_rgb32(const std::uint8_t* from, std::uint8_t* to, int width) {
    // Two pixels to a 64-bit word the compiler can vectorise: R G B A in memory reads 0xAABBGGRR
    // on a little-endian machine; red and blue swap places and alpha becomes 0xff.
    constexpr std::uint64_t kGreen = 0x0000ff000000ff00u, kLow = 0x000000ff000000ffu;
    constexpr std::uint64_t kOpaque = 0xff000000ff000000u;
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        std::uint64_t v;
        std::memcpy(&v, from + 8 * x, 8);
        v = kOpaque | (v & kGreen) | (v & kLow) << 16 | (v >> 16 & kLow);
        std::memcpy(to + 8 * x, &v, 8);
    }
    if (width % 2) {
        const std::uint8_t* px = from + 8 * pairs;
        const std::uint32_t v = 0xff000000u | std::uint32_t{px[0]} << 16 |
                                std::uint32_t{px[1]} << 8 | std::uint32_t{px[2]};
        std::memcpy(to + 8 * pairs, &v, 4);
    }
}

} // namespace vemo::montage
