/*
 * Builds the look of a graphic at a local time in layers. graphic_state_at copies the graphic,
 * overwrites the copy with its keyframed values, then applies entrance, emphasis and exit in that
 * order. Each layer changes what the previous one left, so opacities multiply and rotations add up
 * where phases overlap. The three apply functions turn a progress into such a change and use
 * scale_box for sizes.
 */
#include "montage/model/graphic_animation.h"

#include "montage/model/curves.h"
#include "montage/model/keyframes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo {

namespace {

constexpr double pi = std::numbers::pi;

// std::clamp passes a NaN through, so durations and speed are replaced here before they are
// clamped.
double or_value(double value, double replacement) {
    return std::isfinite(value) ? value : replacement;
}

// Grows or shrinks the box about its centre.
void scale_box(Graphic& s, double sx, double sy) {
    // The floor keeps a box from vanishing or turning inside out. The shift below uses the floored
    // size, so the centre holds: x 0.2 and width 0.4 at half scale give width 0.2 and x 0.3, with
    // the centre still at 0.4.
    const double w = std::max(sx * s.width, 0.001);
    const double h = std::max(sy * s.height, 0.001);
    s.x += (s.width - w) / 2;
    s.y += (s.height - h) / 2;
    s.width = w;
    s.height = h;
}

void scale_box(Graphic& s, double factor) {
    scale_box(s, factor, factor);
}

} // namespace

void apply_graphic_entrance(Graphic& s, std::int32_t id, double p) {
    switch (id) {
    case 1: // fade_in
        s.opacity *= p;
        break;
    case 2: // fly_in_left
        // At p = 0 this puts x at -width, so the right edge touches 0; at p = 1 x is unchanged.
        // With x 0.3, width 0.2 and p 0.5 it gives 0.05.
        s.x = s.x - (s.x + s.width) * (1 - p);
        break;
    case 3: // fly_in_right
        s.x = s.x + (1 - s.x) * (1 - p);
        break;
    case 4: // fly_in_up
        s.y = s.y - (s.y + s.height) * (1 - p);
        break;
    case 5: // fly_in_down
        s.y = s.y + (1 - s.y) * (1 - p);
        break;
    case 6: // zoom_in
        scale_box(s, 0.15 + 0.85 * p);
        s.opacity *= p;
        break;
    case 7: // wipe_in
        // The wipe narrows the whole box about its centre; it does not uncover it from one side.
        scale_box(s, std::max(p, 0.001), 1);
        break;
    case 8: // spin_in
        scale_box(s, 0.1 + 0.9 * p);
        s.rotation += 360 * (1 - p);
        s.opacity *= p;
        break;
    case 9: // draw_in
        // Assigned, not multiplied: the progress replaces whatever draw_progress the graphic held.
        s.draw_progress = p;
        break;
    case 23: // float_in_up
        s.y += 0.12 * (1 - p);
        s.opacity *= 0.25 + 0.75 * p;
        break;
    case 24: // float_in_down
        s.y -= 0.12 * (1 - p);
        s.opacity *= 0.25 + 0.75 * p;
        break;
    case 25: { // bounce_in
        // g runs ahead of p and slows towards the end: p 0.5 gives g 0.75. The sine swing is
        // damped by 1 - g, so at p = 1 the factor is exactly 1 and the box keeps its size.
        const double g = 1 - (1 - p) * (1 - p);
        scale_box(s, (1 + 0.16 * std::sin(2 * pi * g) * (1 - g)) * (0.55 + 0.45 * g));
        s.opacity *= std::min(2 * p, 1.0);
        break;
    }
    case 26: // stretch_in_x
        scale_box(s, std::max(p, 0.001), 1);
        s.opacity *= 0.4 + 0.6 * p;
        break;
    case 27: // stretch_in_y
        scale_box(s, 1, std::max(p, 0.001));
        s.opacity *= 0.4 + 0.6 * p;
        break;
    case 28: // flip_in
        scale_box(s, std::max(p, 0.02), 1);
        s.opacity *= std::min(p + 0.35, 1.0);
        break;
    case 29: // wipe_in_down
        scale_box(s, 1, std::max(p, 0.001));
        break;
    case 30: // grow_turn_in
        scale_box(s, 0.2 + 0.8 * p);
        s.rotation += 90 * (1 - p);
        s.opacity *= p;
        break;
    default:
        break;
    }
}

void apply_graphic_emphasis(Graphic& s, std::int32_t id, double p) {
    switch (id) {
    case 10: // pulse
        // A half sine is 0 at both ends of the window, so the box swells to 1.12 times its size at
        // the middle and returns without a jump.
        scale_box(s, 1 + 0.12 * std::sin(pi * p));
        break;
    case 11: // grow
        scale_box(s, 1 + 0.3 * std::sin(pi * p));
        break;
    case 12: // spin
        s.rotation += 360 * p;
        break;
    case 13: // flash
        // Three full cosine cycles: opacity starts and ends unchanged and drops to 0 at p = 1/6,
        // 1/2 and 5/6.
        s.opacity *= 0.5 + 0.5 * std::cos(6 * pi * p);
        break;
    case 31: // teeter
        s.rotation += 7 * std::sin(2 * pi * p);
        break;
    case 32: // breathe
        scale_box(s, 1 + 0.07 * std::sin(2 * pi * p));
        break;
    case 33: // transparency
        s.opacity *= 1 - 0.7 * std::sin(pi * p);
        break;
    case 34: // wave
        s.y += 0.05 * std::sin(2 * pi * p);
        break;
    case 35: { // color_pulse
        // Fill and outline move at most 45% of the way to white, at the middle of the window; the
        // text colour stays as it is.
        const double f = 0.45 * std::sin(pi * p);
        s.fill = lerp_color(s.fill, 0xFFFFFF, f);
        s.outline = lerp_color(s.outline, 0xFFFFFF, f);
        break;
    }
    default:
        break;
    }
}

void apply_graphic_exit(Graphic& s, std::int32_t id, double p) {
    switch (id) {
    case 14: // fade_out
        s.opacity *= 1 - p;
        break;
    case 15: // fly_out_left
        s.x = s.x - (s.x + s.width) * p;
        break;
    case 16: // fly_out_right
        s.x = s.x + (1 - s.x) * p;
        break;
    case 17: // fly_out_up
        s.y = s.y - (s.y + s.height) * p;
        break;
    case 18: // fly_out_down
        s.y = s.y + (1 - s.y) * p;
        break;
    case 19: // zoom_out
        scale_box(s, 1 - 0.85 * p);
        s.opacity *= 1 - p;
        break;
    case 20: // wipe_out
        scale_box(s, std::max(1 - p, 0.001), 1);
        break;
    case 21: // spin_out
        scale_box(s, 1 - 0.9 * p);
        s.rotation += 360 * p;
        s.opacity *= 1 - p;
        break;
    case 36: // disappear
        // Progress 0 must leave the state alone, so the graphic is still visible at the first
        // instant of the exit and gone right after.
        if (p > 0)
            s.opacity = 0;
        break;
    case 37: // float_out_up
        s.y -= 0.12 * p;
        s.opacity *= 1 - 0.75 * p;
        break;
    case 38: // float_out_down
        s.y += 0.12 * p;
        s.opacity *= 1 - 0.75 * p;
        break;
    case 39: { // bounce_out
        // k falls slowly at first and reaches 0 at p = 1, where the 0.01 floor keeps the scale
        // positive. At p = 0.5 the sine is 0 and the scale is plain k, 0.75.
        const double k = 1 - p * p;
        scale_box(s, std::max((1 + 0.14 * std::sin(4 * pi * p) * (1 - p)) * k, 0.01));
        s.opacity *= k;
        break;
    }
    case 40: // stretch_out_x
        scale_box(s, std::max(1 - p, 0.001), 1);
        s.opacity *= 1 - 0.6 * p;
        break;
    case 41: // stretch_out_y
        scale_box(s, 1, std::max(1 - p, 0.001));
        s.opacity *= 1 - 0.6 * p;
        break;
    case 42: // flip_out
        scale_box(s, std::max(1 - p, 0.02), 1);
        s.opacity *= 1 - 0.65 * p;
        break;
    case 43: // wipe_out_down
        scale_box(s, 1, std::max(1 - p, 0.001));
        break;
    case 44: // grow_turn_out
        scale_box(s, 0.2 + 0.8 * (1 - p));
        s.rotation += 90 * p;
        s.opacity *= 1 - p;
        break;
    default:
        break;
    }
}

Graphic graphic_state_at(const Graphic& graphic, double t) {
    Graphic s = graphic;
    const GraphicKeyframe k = graphic_keyframe_at(graphic, t);
    s.x = k.x;
    s.y = k.y;
    s.rotation = k.rotation;
    s.fill = k.fill;
    s.outline = k.outline;
    s.shadow = k.shadow;
    s.text = k.text;
    s.font_face = k.font_face;
    s.text_color = k.text_color;
    s.width = std::max(k.width, 0.001);
    s.height = std::max(k.height, 0.001);
    s.opacity = std::clamp(k.opacity, 0.0, 1.0);
    s.outline_width = std::max(k.outline_width, 0.0);
    s.size = std::clamp(k.size, 8, 400);
    // Taken from t and not from the clamped tc below, so it keeps growing after the graphic's end.
    s.state_time = std::max(t, 0.0);

    const double length = std::max(graphic.end - graphic.start, 0.0);
    if (length <= 1e-6)
        return s;
    // The lower limit also keeps the division in phase from meeting zero.
    const double speed = std::clamp(or_value(graphic.animation_speed, 1), 0.05, 100.0);
    // Times outside the graphic show its first or last moment.
    const double tc = std::clamp(t, 0.0, length);
    // A phase shortens as speed rises, 0.5 s at speed 2 becoming 0.25 s, and cannot outlast the
    // graphic.
    auto phase = [&](double duration) {
        return std::clamp(or_value(duration, 0.5) / speed, 0.0, length);
    };
    const double entrance = phase(graphic.entrance_duration);
    const double emphasis = phase(graphic.emphasis_duration);
    const double exit = phase(graphic.exit_duration);
    // Not divided by speed: for the spin, speed sets the number of turns instead of the window's
    // length.
    const double spin = std::clamp(or_value(graphic.emphasis_duration, 0.5), 0.0, length);
    constexpr std::int32_t kSpin = 12;

    // Past the entrance this ratio exceeds 1 and is passed on as it is, so a finished entrance
    // leaves the state alone only as long as ease_value limits it.
    if (graphic.entrance != 0 && entrance > 1e-6)
        apply_graphic_entrance(s, graphic.entrance, ease_value(graphic.ease, tc / entrance));

    // Emphasis begins where the entrance ends, or at 0 without one. If the graphic ends first, the
    // window is squeezed: entrance 0.5, emphasis 1 and length 1.2 run the full progress in 0.7 s.
    const double e0 = graphic.entrance != 0 ? entrance : 0;
    // Spin has no upper time check, and its clamped progress holds the final angle afterwards.
    // Duration 1 at speed 2 turns 720 degrees in one second.
    if (graphic.emphasis == kSpin && spin > 1e-6) {
        const double e1 = std::min(e0 + spin, length);
        if (tc >= e0 && e1 > e0)
            s.rotation +=
                ease_value(graphic.ease, std::clamp((tc - e0) / (e1 - e0), 0.0, 1.0)) * speed * 360;
    } else if (graphic.emphasis != 0 && emphasis > 1e-6) {
        const double e1 = std::min(e0 + emphasis, length);
        // Progress is linear here, without the graphic's ease, and nothing is applied outside the
        // window.
        if (e0 <= tc && tc <= e1 && e1 > e0)
            apply_graphic_emphasis(s, graphic.emphasis,
                                   std::clamp((tc - e0) / (e1 - e0), 0.0, 1.0));
    }

    if (graphic.exit != 0 && exit > 1e-6) {
        // The exit is anchored to the end of the graphic, so in a short one it can overlap the
        // entrance or emphasis, and both then act on the same state.
        const double x0 = std::max(length - exit, 0.0);
        if (tc >= x0)
            apply_graphic_exit(s, graphic.exit, ease_value(graphic.ease, (tc - x0) / exit));
    }
    s.opacity = std::clamp(s.opacity, 0.0, 1.0);
    return s;
}

} // namespace vemo
