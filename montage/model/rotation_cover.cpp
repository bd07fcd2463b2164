/*
 * Works out how far a turned picture must be enlarged to cover its frame.
 */
#include "montage/model/rotation_cover.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo {

double rotation_cover_scale(double degrees, double width, double height) {
    if (!std::isfinite(degrees) || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
        !std::isfinite(height))
        return 1;
    const double radians = degrees * std::numbers::pi / 180;
    const double s = std::fabs(std::sin(radians));
    const double k = std::fabs(std::cos(radians));
    // The first term is what the frame's height needs, the second its width; 90 degrees at 1920 x
    // 1080 gives about 1.78.
    return std::max(s * width / height + k, s * height / width + k);
}

} // namespace vemo
