// Small drawing states for the stroke tests: a uniform picture whose analysis planes are set by
// hand, so each test controls exactly what the routine under test reads.
#pragma once

#include "artist/drawing_state.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vemo::montage::stroke_testing {

struct PlaneValues {
    float tone = 0.5f;
    float subject_mask = 1.0f;
    float shade_smooth = 0.3f;
    float shade_detail = 0.3f;
    float flatness = 0.5f;
    float hatch_angle = 0.0f;
    float edge_density = 0.5f;
    float grain = 0.5f;
};

inline std::unique_ptr<DrawingState> make_state(int width, int height, bool coloured = false,
                                                const PlaneValues& values = {}) {
    const std::vector<PixelRgb> pixels(static_cast<size_t>(width) * height,
                                       PixelRgb{0.6f, 0.5f, 0.4f});
    auto state = std::make_unique<DrawingState>(width, height, pixels, coloured, false, nullptr);
    const size_t n = static_cast<size_t>(state->pixel_count);
    state->tone.assign(n, values.tone);
    state->subject_mask.assign(n, values.subject_mask);
    state->shade_smooth.assign(n, values.shade_smooth);
    state->shade_detail.assign(n, values.shade_detail);
    state->flatness.assign(n, values.flatness);
    state->hatch_angle.assign(n, values.hatch_angle);
    state->fine_orientation.assign(n, values.hatch_angle);
    state->fine_coherence.assign(n, 0.5f);
    state->edge_strength.assign(n, values.edge_density);
    state->edge_density.assign(n, values.edge_density);
    state->grain.assign(n, values.grain);
    state->focus_x = width * 0.5f;
    state->focus_y = height * 0.4f;
    return state;
}

// The drawing's generator advanced by `draws` values from its starting state.
inline uint32_t advanced_generator(uint32_t state, int64_t draws) {
    for (int64_t i = 0; i < draws; ++i)
        mulberry32_next(state);
    return state;
}

} // namespace vemo::montage::stroke_testing
