/*
 * Turns a graphic's timing and its list of animation ids into one set of drawing adjustments. The
 * work has two stages: text_timing reduces durations and a moment to three progress values from 0
 * to 1, and text_motion feeds these through each listed animation. Offsets add up, scales and
 * alpha multiply, and flags are ORed, so several animations combine on one result. Nothing is kept
 * between calls.
 */
#include "montage/graphics/text_motion.h"

#include <algorithm>
#include <cmath>

namespace vemo::montage {
namespace {

constexpr double kPi = 3.14159265358979323846;

double cube(double x) {
    return x * x * x;
}

} // namespace

TextTiming text_timing(double duration, double entrance_duration, double exit_duration,
                       double local_time) {
    TextTiming out;
    const double d = std::max(0.05, duration);
    const double half = d / 2;
    // Half the duration caps a longer span and 0.2 s is the floor for a short one: over 4 s, an
    // entrance of 3 becomes 2 and one of 0.1 becomes 0.2. Both spans stay above zero, so the
    // divisions below are defined.
    out.entrance_span = entrance_duration > half ? half : std::max(entrance_duration, 0.2);
    out.exit_span = exit_duration > half ? half : std::max(exit_duration, 0.2);
    // Twice the entrance but at least 1 s, then at most 60% of the duration: a 1 s graphic types
    // for 0.6 s.
    out.typing_span = std::min(std::max(2 * out.entrance_span, 1.0), 0.6 * d);
    const double t = local_time;
    // Negated so that NaN also returns here, with the spans set and every progress at its default
    // of 1.
    if (!(t >= 0))
        return out;
    out.entrance = std::clamp(t / out.entrance_span, 0.0, 1.0);
    out.remaining = std::clamp((d - t) / out.exit_span, 0.0, 1.0);
    out.typing = std::clamp(t / out.typing_span, 0.0, 1.0);
    return out;
}

TextMotion text_motion(const std::vector<int>& animations, const TextTiming& timing,
                       double local_time, double box_w, double box_h, double em, double scale) {
    TextMotion m;
    const double p = timing.entrance, u = timing.remaining, k = timing.typing;
    // Cubic easing, fast at first and slow on arrival: halfway through the entrance only 0.125 of
    // the offset is left.
    const double rin = cube(1 - p), rout = cube(1 - u);
    const double t = local_time;
    const bool timed = t >= 0;
    // The smaller progress rules, so an exit that overlaps the entrance cannot make the text jump.
    const double shown = std::min(u, p);
    for (int id : animations) {
        switch (id) {
        case kTextFade:
            m.alpha *= shown;
            break;
        case kTextSlideUp:
            m.dy += box_h * rin - box_h * rout;
            m.clip_to_box = true;
            break;
        case kTextSlideFromLeft:
            m.dx += box_w * rin - box_w * rout;
            m.clip_to_box = true;
            break;
        case kTextSlideFromRight:
            m.dx += box_w * rout - box_w * rin;
            m.clip_to_box = true;
            break;
        case kTextSlideDown:
            m.dy += box_h * rout - box_h * rin;
            m.clip_to_box = true;
            break;
        case kTextPulse:
            if (timed) {
                const double f = 1 + 0.07 * std::sin(2 * kPi * 1.2 * t);
                m.sx *= f;
                m.sy *= f;
            }
            break;
        case kTextBlink:
            // Each 0.8 s cycle shows 0.5 s at full alpha and 0.3 s at 15%.
            if (timed && std::fmod(t, 0.8) >= 0.5)
                m.alpha *= 0.15;
            break;
        case kTextBounce:
            // The absolute value folds the sine into upward hops, one every 0.625 s and half an em
            // high.
            if (timed)
                m.dy -= std::abs(std::sin(1.6 * kPi * t)) * em * 0.5;
            break;
        case kTextShake:
            if (timed)
                m.dx += std::sin(2 * kPi * 9 * t) * scale * 4;
            break;
        case kTextZoomIn: {
            // Grows from 0.2 to 1; at half progress the factor is 0.2 + 0.8 * 0.875 = 0.9.
            const double f = 0.2 + 0.8 * (1 - cube(1 - shown));
            m.sx *= f;
            m.sy *= f;
            m.alpha *= shown;
            break;
        }
        case kTextZoomOut: {
            // Shrinks from 2.5 to 1; at half progress the factor is 1.1875.
            const double f = 1 + 1.5 * cube(1 - shown);
            m.sx *= f;
            m.sy *= f;
            m.alpha *= shown;
            break;
        }
        case kTextTypewriter:
            // Falls back to false once typing reaches 1, unless an earlier id has set it.
            m.typewriter = m.typewriter || k < 1;
            break;
        case kTextExpand:
            m.sx *= 1 - cube(1 - shown);
            break;
        case kTextRandomTile:
            m.tiles = m.tiles || k < 1;
            break;
        case kTextFillColour:
            m.fill_colour = m.fill_colour || k < 1;
            break;
        default:
            break;
        }
    }
    return m;
}

} // namespace vemo::montage
