// The parts of the pigment unmixing that stand on their own: the worker-count rule, the split of
// the pixels into one contiguous range per worker, the pencil colours' cost and the worker body.
// Pure functions, safe from any thread; unmix_pixels writes only its own range of the result.
#pragma once

#include "artist/drawing_state.h"

#include <array>
#include <cstdint>

namespace vemo::montage {

// The cost of using each pencil colour, taken off its right-hand side.
inline constexpr std::array<float, pigment_count> pigment_bias = {
    0.002f, 0.002f, 0.03f,  0.01f, 0.008f, 0.025f, 0.03f,
    0.06f,  0.04f,  0.003f, 0.03f, 0.014f, 0.004f};

// `requested` workers, or the hardware thread count when 0, clamped to 1..16.
unsigned unmix_worker_count_for(unsigned requested, unsigned hardware_threads);

struct PixelRange {
    int32_t first = 0;
    int32_t end = 0; // one past the last
};

// Worker `index` of `workers` takes [n index / workers, n (index + 1) / workers).
PixelRange unmix_range(int32_t pixel_count, unsigned index, unsigned workers);

using GramMatrix = std::array<std::array<float, pigment_count>, pigment_count>;

// G[j][k] = the dot product of pigment j's and pigment k's absorbance triples.
GramMatrix pigment_gram_matrix(const DrawingState& state);

// One worker's share: every plane it reads or writes exists, at full size, before it starts.
struct UnmixTask {
    PixelRange range;
    const DrawingState* state = nullptr;
    const std::array<Plane, 3>* target = nullptr;
    const GramMatrix* gram = nullptr;
    std::array<Plane, pigment_count>* result = nullptr;
    float strength = 1;
};

// Solves the pixels of the task's range; allocates nothing and throws nothing.
void unmix_pixels(const UnmixTask& task) noexcept;

} // namespace vemo::montage
