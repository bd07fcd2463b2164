/*
 * Works out, pixel by pixel, how much of each pencil colour to lay down so that the drawing
 * approaches a target picture. The problem is posed in logarithms of light, where layers of
 * pigment add, so it becomes a small bounded linear system per pixel. DrawingState::unmix_pigments
 * checks the target, builds the one matrix all pixels share and starts the workers; each runs
 * unmix_pixels on its own range, filling right-hand sides for eight pixels at a time for
 * solve_lanes. The workers read common data and write disjoint pixels, so they need no lock.
 */
#include "artist/unmixing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace vemo::montage {

namespace {

constexpr int sweeps = 14;
constexpr float ridge = 0.02f; // added to the diagonal: keeps every solve well-posed
constexpr float max_density = 2.2f;

// Joins every started worker in start order, also when the caller leaves by an exception.
class WorkerGroup {
public:
    explicit WorkerGroup(size_t capacity) { workers_.reserve(capacity); }
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;
    ~WorkerGroup() { join(); }

    void add(std::jthread worker) { workers_.push_back(std::move(worker)); }
    void join() {
        for (std::jthread& worker : workers_)
            if (worker.joinable())
                worker.join();
    }

private:
    std::vector<std::jthread> workers_;
};

} // namespace

unsigned unmix_worker_count_for(unsigned requested, unsigned hardware_threads) {
    // hardware_concurrency may report 0 when it cannot tell; the lower bound turns that into one
    // worker.
    return std::clamp(requested != 0 ? requested : hardware_threads, 1u, 16u);
}

PixelRange unmix_range(int32_t pixel_count, unsigned index, unsigned workers) {
    // Widened to 64 bits because n * index can pass the int32_t range. Ten pixels over three
    // workers give [0, 3), [3, 6) and [6, 10): neighbours compute the same boundary, so no pixel
    // is lost or solved twice.
    const int64_t n = pixel_count;
    return {static_cast<int32_t>(n * index / workers),
            static_cast<int32_t>(n * (index + 1) / workers)};
}

GramMatrix pigment_gram_matrix(const DrawingState& state) {
    GramMatrix gram{};
    for (int j = 0; j < pigment_count; ++j)
        for (int k = 0; k < pigment_count; ++k)
            gram[j][k] = state.pigments[j][0] * state.pigments[k][0] +
                         state.pigments[j][1] * state.pigments[k][1] +
                         state.pigments[j][2] * state.pigments[k][2];
    return gram;
}

namespace {

// Pixels solved side by side: every lane runs the same operations in the same order as a lone
// pixel would, so a pixel's densities never depend on its neighbours in the batch. Two groups
// of four lanes (GCC and Clang vector extensions, one SSE register each) give the adder two
// independent chains to overlap.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));
constexpr int lanes = 8;
struct LaneRows {
    Quad low[pigment_count];  // lanes 0..3
    Quad high[pigment_count]; // lanes 4..7
    void set(int j, int lane, float v) {
        if (lane < 4)
            low[j][lane] = v;
        else
            high[j][lane - 4] = v;
    }
    float at(int j, int lane) const { return lane < 4 ? low[j][lane] : high[j][lane - 4]; }
};

// Projected Gauss-Seidel on (G + ridge I) x = b within 0 <= x <= max_density, one system a lane.
void solve_lanes(const GramMatrix& gram, const LaneRows& rhs, LaneRows& x) {
    const Quad zero = {};
    const Quad top = zero + max_density;
    for (int j = 0; j < pigment_count; ++j)
        x.low[j] = x.high[j] = zero;
    const auto bound = [&](Quad v) {
        v = v < zero ? zero : v;
        return top < v ? top : v;
    };
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int j = 0; j < pigment_count; ++j) {
            Quad low = zero;
            Quad high = zero;
            // Pigments before j already hold this sweep's values, those after it the previous
            // sweep's. Updating x in place is what makes this Gauss-Seidel, so the order of j
            // matters to the result.
            for (int i = 0; i < j; ++i) {
                low += gram[j][i] * x.low[i];
                high += gram[j][i] * x.high[i];
            }
            for (int i = j + 1; i < pigment_count; ++i) {
                low += gram[j][i] * x.low[i];
                high += gram[j][i] * x.high[i];
            }
            // gram[j][j] is a sum of squares, so the divisor is at least the ridge even for a
            // pigment that absorbs nothing.
            const float diagonal = gram[j][j] + ridge;
            x.low[j] = bound((rhs.low[j] - low) / diagonal);
            x.high[j] = bound((rhs.high[j] - high) / diagonal);
        }
    }
}

} // namespace

void unmix_pixels(const UnmixTask& task) noexcept {
    const DrawingState& state = *task.state;
    const auto& target = *task.target;
    auto& result = *task.result;
    const auto& pigments = state.pigments;
    const auto& transmittance = state.pigment_transmittance;
    const Plane& subject = state.subject_mask;
    constexpr float paper[3] = {246.0f, 243.0f, 236.0f};
    constexpr float darkening[3] = {212.0f, 209.0f, 198.0f};
    constexpr float paper_fraction[3] = {0.9647059f, 0.9529412f, 0.9254902f};

    LaneRows rhs;
    LaneRows x;
    for (int32_t base = task.range.first; base < task.range.end; base += lanes) {
        const int count = std::min<int32_t>(lanes, task.range.end - base);
        bool any = false;
        for (int l = 0; l < count; ++l)
            any |= !(subject[base + l] < 0.3f);
        // Skipped pixels keep the zeros that unmix_pigments filled in.
        if (!any)
            continue;
        // A short last batch repeats its last pixel in the spare lanes.
        for (int l = 0; l < lanes; ++l) {
            const int32_t k = base + std::min(l, count - 1);
            const float g = state.graphite[k];
            float missing[3];
            for (int c = 0; c < 3; ++c) {
                const float current = std::clamp(
                    (paper[c] - darkening[c] * g) * transmittance[c][k] / paper[c], 0.02f, 1.0f);
                // paper_fraction is paper / 255, which puts the target on the same paper-relative
                // scale as current. On bare paper (current 1) a target of 0.5 in the first channel
                // gives 0.5 / 0.9647 = 0.518 and a missing density of 0.657. A negative value
                // means the drawing is already too dark there; it is cut at -0.25.
                const float wanted = std::clamp(target[c][k], 0.05f, 1.0f) / paper_fraction[c];
                missing[c] = std::max(std::log(current) - std::log(wanted), -0.25f);
            }
            for (int j = 0; j < pigment_count; ++j)
                rhs.set(j, l,
                        pigments[j][0] * missing[0] + pigments[j][1] * missing[1] +
                            pigments[j][2] * missing[2] - pigment_bias[j]);
        }
        solve_lanes(*task.gram, rhs, x);
        for (int l = 0; l < count; ++l) {
            const int32_t k = base + l;
            const float mask = subject[k];
            if (mask < 0.3f)
                continue;
            // Fades the pigment in at the subject's edge: a mask of 0.3 gives 0.39 of the
            // strength, and from about 0.77 it is full.
            const float scale = task.strength * std::min(1.3f * mask, 1.0f);
            for (int j = 0; j < pigment_count; ++j)
                result[j][k] = x.at(j, l) * scale;
        }
    }
}

std::array<Plane, pigment_count> DrawingState::unmix_pigments(const std::array<Plane, 3>& target,
                                                              float strength) {
    const auto n = static_cast<size_t>(pixel_count);
    // The workers index the planes without bounds checks, so a wrong size has to stop here.
    for (const Plane& plane : target)
        if (plane.size() != n)
            throw std::invalid_argument("an unmixing target needs three planes of the picture");

    std::array<Plane, pigment_count> result;
    for (Plane& plane : result)
        plane.assign(n, 0.0f);
    const GramMatrix gram = pigment_gram_matrix(*this);
    const unsigned count =
        unmix_worker_count_for(unmix_worker_count, std::thread::hardware_concurrency());

    {
        // Declared after gram and result, so if starting a worker throws, the ones already running
        // are joined before the data they point to is destroyed.
        WorkerGroup workers(count);
        for (unsigned a = 0; a < count; ++a) {
            // Copied into the closure below, since this variable ends with the iteration while the
            // worker runs on.
            const UnmixTask task{
                unmix_range(pixel_count, a, count), this, &target, &gram, &result, strength};
            std::function<void()> body = [task] { unmix_pixels(task); };
            if (unmix_thread_starter)
                workers.add(unmix_thread_starter(std::move(body)));
            else
                workers.add(std::jthread(std::move(body)));
        }
        workers.join();
    }
    report_progress();
    return result;
}

// The blur radius is half the filter's, rounded down: 5 gives 2.
std::array<Plane, 3> DrawingState::simplify_colour_target(int radius) const {
    std::array<Plane, 3> simplified;
    for (int c = 0; c < 3; ++c)
        simplified[c] = blur(kuwahara(colour_target[c], radius), radius / 2);
    return simplified;
}

} // namespace vemo::montage
