/*
 * Maps progress to an eased value and blends packed colours channel by channel.
 */
#include "montage/model/curves.h"

#include "montage/model/vocabulary.h"

#include <algorithm>
#include <cmath>

namespace vemo {

double ease_value(std::int32_t ease, double p) {
    p = std::clamp(p, 0.0, 1.0);
    switch (ease) {
    case Ease::linear:
        return p;
    case Ease::ease_in:
        return p * p * p;
    case Ease::ease_out: {
        const double r = 1 - p;
        return 1 - r * r * r;
    }
    case Ease::back_out: {
        const double q = p - 1;
        // Passes 1 before settling: p = 0.5 gives about 1.088.
        return 1 + 2.70158 * q * q * q + 1.70158 * q * q;
    }
    default:
        return (3 - 2 * p) * p * p;
    }
}

std::int32_t lerp_color(std::int32_t a, std::int32_t b, double f) {
    std::int32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        // Blending 0 and 255 at 0.5 gives 127.5, stored as 128.
        double channel = std::round(ca + (cb - ca) * f);
        // The bounds matter because a value outside 0..255 would spill into neighbouring channels.
        if (!(channel >= 0)) // also a non-number
            channel = 0;
        channel = std::min(channel, 255.0);
        result |= static_cast<std::int32_t>(channel) << shift;
    }
    return result;
}

} // namespace vemo
