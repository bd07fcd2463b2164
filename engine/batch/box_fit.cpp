/*
 * Both fits send a known source size through one aspect-keeping scaling step, then apply their own
 * rounding and minimum; an unknown source returns before that step, which divides by the source
 * sides.
 */
#include "engine/batch/box_fit.h"

#include <algorithm>
#include <cstdint>

namespace vemo {

namespace {

// The aspect-keeping size inside the box; the source sides are known (> 0).
BoxSize scale_into(int source_width, int source_height, int width, int height) {
    // 64 bits keep the products of two sides from overflowing int.
    const std::int64_t sw = source_width;
    const std::int64_t sh = source_height;
    // With one side set, the other follows in integer arithmetic: 1920x1080 at width 1280 gives
    // 1080 * 1280 / 1920 = 720.
    if (width > 0 && height <= 0)
        return {width, static_cast<int>(sh * width / sw)};
    if (height > 0 && width <= 0)
        return {static_cast<int>(sw * height / sh), height};
    // With both sides set the smaller ratio wins, so 1920x1080 into 960x960 scales by 0.5 to
    // 960x540.
    const double scale = std::min(static_cast<double>(width) / static_cast<double>(sw),
                                  static_cast<double>(height) / static_cast<double>(sh));
    return {static_cast<int>(scale * static_cast<double>(sw)),
            static_cast<int>(scale * static_cast<double>(sh))};
}

} // namespace

BoxSize fit_video_box(int source_width, int source_height, int width, int height) {
    if (source_width <= 0 || source_height <= 0)
        return {std::max(width, 0), std::max(height, 0)};
    BoxSize size = scale_into(source_width, source_height, width, height);
    // 853 becomes 852; 1 becomes 0 and is then lifted to 2.
    size.width = std::max(size.width / 2 * 2, 2);
    size.height = std::max(size.height / 2 * 2, 2);
    return size;
}

BoxSize fit_picture_box(int source_width, int source_height, int rotation, int width, int height) {
    if (rotation == 90 || rotation == 270)
        std::swap(source_width, source_height);
    if (source_width <= 0 || source_height <= 0)
        return {std::max(width, 0), std::max(height, 0)};
    BoxSize size = scale_into(source_width, source_height, width, height);
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    return size;
}

} // namespace vemo
