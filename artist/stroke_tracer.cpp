/*
 * Grows a polyline from a seed in one-pixel steps, blending the angle field's direction with the
 * direction already travelled. Each new point is checked against the border and then the stop
 * rule, and is stored only if it passes both. The two-way trace joins a backward and a forward run
 * around the seed. Both runs share one setup, whose crossing count carries over from the first to
 * the second, so reusing a setup without resetting that count shortens the next tone trace.
 */
#include "artist/stroke_tracer.h"

#include <algorithm>
#include <cmath>

namespace vemo::montage {

namespace {

// Clamping keeps the index inside the plane even for a seed outside the picture; width and height
// must be at least 1.
int pixel_under(const DrawingState& state, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, state.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, state.height - 1);
    return px + py * state.width;
}

bool marked(const TracerSetup& setup, int k) {
    return setup.mask && (*setup.mask)[static_cast<size_t>(k)] != 0;
}

bool should_stop(const DrawingState& state, TracerSetup& setup, int k, float seed_shade) {
    switch (setup.rule) {
    case StopRule::flat:
        return marked(setup, k) || state.flatness[k] <= 0.3f ||
               std::abs(state.shade_smooth[k] - seed_shade) >= 0.12f;
    case StopRule::pigment:
        return marked(setup, k) ||
               (*setup.map)[k] - state.colour_deposit[k] <= 0.5f * setup.threshold;
    case StopRule::tone:
        if ((*setup.map)[k] <= setup.threshold - setup.tolerance)
            return true;
        // Only marked pixels that got past the map test are counted; the 14th ends the trace and
        // its point is dropped.
        return marked(setup, k) && ++setup.crossings >= 14;
    case StopRule::ridge:
        return (*setup.map)[k] <= setup.threshold || marked(setup, k);
    case StopRule::long_stroke:
        return marked(setup, k) || (*setup.map)[k] <= 0.55f * setup.threshold;
    }
    return true;
}

} // namespace

Polyline trace_streamline(const DrawingState& state, TracerSetup& setup, int sign) {
    Polyline line;
    const Plane& field = *setup.angle_field;
    const float seed_shade =
        setup.rule == StopRule::flat
            ? state.shade_smooth[pixel_under(state, setup.seed.x, setup.seed.y)]
            : 0.0f;
    const float max_x = static_cast<float>(state.width - 3);
    const float max_y = static_cast<float>(state.height - 3);
    const float half_length = 0.5f * setup.length;
    // The sign also flips the bend, so the two halves lie on one arc through the seed instead of
    // forming an S.
    const float u = static_cast<float>(sign) * setup.bend;
    float x = setup.seed.x;
    float y = setup.seed.y;
    float dx = 0;
    float dy = 0;
    for (int i = 0; static_cast<float>(i) < half_length; ++i) {
        const float angle = field[pixel_under(state, x, y)] + setup.angle_offset;
        float c = std::cos(angle);
        float s = std::sin(angle);
        if (i == 0) {
            dx = static_cast<float>(sign) * c;
            dy = static_cast<float>(sign) * s;
        } else {
            // The field is axial: turn it to keep the way the trace is going.
            if (s * dy + c * dx < 0) {
                c = -c;
                s = -s;
            }
            // Three quarters of the old direction smooth out jitter in the field. The small-angle
            // turn by u lengthens the vector, so it is scaled back to a one-pixel step.
            const float cx = 0.25f * c + 0.75f * dx;
            const float sy = 0.25f * s + 0.75f * dy;
            dx = cx - u * sy;
            dy = u * cx + sy;
            const float norm = std::sqrt(dx * dx + dy * dy);
            if (norm > 0) {
                dx /= norm;
                dy /= norm;
            }
        }
        x += dx;
        y += dy;
        if (x < 2 || y < 2 || x > max_x || y > max_y)
            break;
        if (should_stop(state, setup, pixel_under(state, x, y), seed_shade))
            break;
        line.push_back({x, y});
    }
    return line;
}

Polyline trace_both_ways(const DrawingState& state, TracerSetup& setup) {
    Polyline forward = trace_streamline(state, setup, +1);
    Polyline backward = trace_streamline(state, setup, -1);
    Polyline line;
    line.reserve(backward.size() + 1 + forward.size());
    line.insert(line.end(), backward.rbegin(), backward.rend());
    line.push_back(setup.seed);
    line.insert(line.end(), forward.begin(), forward.end());
    return line;
}

} // namespace vemo::montage
