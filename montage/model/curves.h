// The two small curves that keyframe evaluation and the animations share: the easing curves of
// the Ease vocabulary and the per-channel blend of two 0xRRGGBB colours.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>

namespace vemo {

// The Ease curve `ease` at p, with p clamped to 0..1 first. Every curve is 0 at 0 and 1 at 1;
// back_out overshoots above 1 on the way. Unknown numbers use the smooth curve.
double ease_value(std::int32_t ease, double p);

// a + (b - a) * f per channel, each rounded half away from zero. f is not clamped (callers pass
// 0..1); a channel that would leave 0..255 is held at its bound, so the top byte stays 0.
std::int32_t lerp_color(std::int32_t a, std::int32_t b, double f);

} // namespace vemo
