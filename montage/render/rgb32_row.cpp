#include "montage/render/rgb32_row.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vemo::montage {

namespace {

// R G B A in memory reads 0xAABBGGRR as a little-endian word; red and blue swap places and
// alpha becomes 0xff.
constexpr std::uint32_t kGreen = 0x0000ff00u, kRedBlue = 0x00ff00ffu, kOpaque = 0xff000000u;

std::uint32_t turned(std::uint32_t v) {
    const std::uint32_t rb = v & kRedBlue;
    return kOpaque | (v & kGreen) | rb << 16 | rb >> 16;
}

} // namespace

void rgba_row_to_rgb32(const std::uint8_t* from, std::uint8_t* to, int width) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the same shifts and masks on each 32-bit lane.
    const __m128i green = _mm_set1_epi32(static_cast<int>(kGreen));
    const __m128i red_blue = _mm_set1_epi32(static_cast<int>(kRedBlue));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; x + 4 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
        const __m128i rb = _mm_and_si128(v, red_blue);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
        const __m128i out =
            _mm_or_si128(_mm_or_si128(opaque, _mm_and_si128(v, green)), swapped);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), out);
    }
#endif
    for (; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, from + 4 * x, 4);
        v = turned(v);
        std::memcpy(to + 4 * x, &v, 4);
    }
}

} // namespace vemo::montage
