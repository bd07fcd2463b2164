// Hatching and line routines: each turns a map of what is still wanted into strokes, with a
// mask of its own so that lines do not pile up, and every random value drawn from the
// drawing's generator in one fixed order.
#include "artist/drawing_state.h"
#include "artist/stroke_tracer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace vemo::montage {

namespace {

using Mask = std::vector<uint8_t>;

// Drops the fraction, so x = 12.9 reads column 12, and clamps, so a point past the border reads
// the nearest border pixel. The result is a valid index into any W*H plane.
int pixel_under(const DrawingState& state, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, state.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, state.height - 1);
    return px + py * state.width;
}

// Marks every pixel of the square of half-size m around (x, y), coordinates clamped.
void mark_square(const DrawingState& state, Mask& mask, float x, float y, int m) {
    // Clamping column and row separately keeps a square at the border from wrapping into the next
    // row. With m = 0 one pixel is marked, with m = 1 a 3 x 3 square.
    const int cx = static_cast<int>(x);
    const int cy = static_cast<int>(y);
    for (int b = -m; b <= m; ++b) {
        const int py = std::clamp(cy + b, 0, state.height - 1);
        for (int a = -m; a <= m; ++a)
            mask[std::clamp(cx + a, 0, state.width - 1) + py * state.width] = 1;
    }
}

// Seeds come shuffled over the whole picture, so the planes they test are read at random;
// fetching a few seeds ahead hides most of the cache misses.
constexpr size_t prefetch_distance = 16;

// The prefetch is only a hint and changes no result. The bounds check is needed because callers
// pass an index that runs past the end for their last seeds.
void prefetch_seed(const DrawingState& state, const Polyline& seeds, size_t i,
                   std::initializer_list<const void*> float_planes, const uint8_t* mask_bytes) {
    if (i >= seeds.size())
        return;
    const int k = pixel_under(state, seeds[i].x, seeds[i].y);
    __builtin_prefetch(mask_bytes + k);
    for (const void* plane : float_planes)
        __builtin_prefetch(static_cast<const float*>(plane) + k);
}

// Candidate pixels sorted by map value, highest first; equal values keep their scan order.
void sort_strongest_first(std::vector<int>& candidates, const Plane& map) {
    // The order decides which line claims its pixels first, so an unstable sort could give a
    // different drawing wherever map values tie.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int a, int b) { return map[a] > map[b]; });
}

} // namespace

// Jitters one seed inside each grid cell, then shuffles them all so that hatching does not start
// in scan order. The number of values drawn depends only on the picture size and the spacing.
Polyline DrawingState::seed_grid(int spacing) {
    // A spacing of zero would keep the loops below from ever advancing.
    if (spacing < 1)
        throw std::invalid_argument("seeds need a spacing of at least one pixel");
    Polyline seeds;
    const auto s = static_cast<float>(spacing);
    for (int y = 6; y < height - 6; y += spacing) {
        for (int x = 6; x < width - 6; x += spacing) {
            // The jitter moves a seed right and down by up to one spacing, so it can pass the loop
            // bounds. With width 100 and spacing 4 the last column is 90 and its seed may lie near
            // 94.
            const float r1 = next_random();
            const float r2 = next_random();
            seeds.push_back({static_cast<float>(x) + s * r1, static_cast<float>(y) + s * r2});
        }
    }
    // Fisher-Yates from the back: entry i - 1 is swapped with one at or before it. The min keeps j
    // inside that range however the float product rounds.
    for (size_t i = seeds.size(); i >= 2; --i) {
        const auto j = std::min(static_cast<size_t>(next_random() * static_cast<float>(i)), i - 1);
        std::swap(seeds[i - 1], seeds[j]);
    }
    return seeds;
}

// Each free seed on a strong enough map value opens a group of roughly parallel lines, grown first
// to one side of the seed and then to the other. The map itself is never lowered; the mask alone
// keeps later lines off covered ground.
void DrawingState::hatch_tone(const Plane& map, float threshold, int spacing, float length,
                              const StrokeStyle& style, float angle_offset, size_t min_points) {
    Mask mask(static_cast<size_t>(pixel_count), 0);
    const Polyline seeds = seed_grid(4);
    // Half-size of the marked square, about half a spacing: 3 gives 1 (3 pixels wide) and 5 gives
    // 2 (5 wide). The lower limit of 1 keeps narrow spacings from marking bare single pixels.
    const int mark = std::max(1, static_cast<int>(std::lround(0.5 * spacing - 0.2)));
    const auto s_spacing = static_cast<float>(spacing);
    std::vector<float> pressures;
    for (size_t seed_index = 0; seed_index < seeds.size(); ++seed_index) {
        prefetch_seed(*this, seeds, seed_index + prefetch_distance, {map.data()}, mask.data());
        const PointF seed = seeds[seed_index];
        const int k = pixel_under(*this, seed.x, seed.y);
        // A masked seed is skipped before anything is drawn, so a change to the marking also
        // shifts every later random value.
        if (mask[k])
            continue;
        // The threshold wavers by up to 0.025 either way, so the hatched area gets an uneven
        // border: 0.30 acts as 0.275 to 0.325.
        if (threshold + (next_random() - 0.5f) * 0.05f > map[k])
            continue;
        ++group_counter;
        // The count is 3 to 6 in half steps. At 3 the sides lay j = 0, 1, 2 and j = 1, 2, five
        // lines at most; at 6 they lay up to eleven.
        const float half_count = (6.0f + std::floor(7.0f * next_random())) / 2.0f;
        const float seed_length = (0.75f + 0.5f * next_random()) * length;
        // Bend and strength are drawn once per group so that its lines match; offset, tolerance
        // and length vary from line to line.
        const float bend = (next_random() - 0.5f) * 0.012f;
        StrokeStyle group_style = style;
        group_style.strength = (0.9f + 0.2f * next_random()) * style.strength;
        const float theta = hatch_angle[k] + angle_offset;
        // Unit normal of the hatch direction, along which the lines are stacked. For theta = 0 it
        // is (0, 1), so the lines follow each other down the picture.
        const float nx = -std::sin(theta);
        const float ny = std::cos(theta);

        for (int side : {+1, -1}) {
            // The second side starts at 1 because the line through the seed belongs to the first
            // side.
            for (int j = side > 0 ? 0 : 1; half_count > static_cast<float>(j); ++j) {
                // Each line strays by up to a fifth of the spacing: with spacing 5, j = 2 and side
                // -1 the offset lies between -11 and -9.
                const float offset = (next_random() - 0.5f) * s_spacing * 0.4f +
                                     static_cast<float>(j * side) * s_spacing;
                const PointF start{seed.x + offset * nx, seed.y + offset * ny};
                if (start.x < 3 || start.y < 3 || start.x > static_cast<float>(width - 4) ||
                    start.y > static_cast<float>(height - 4))
                    break;
                const int start_k = pixel_under(*this, start.x, start.y);
                // Covered or too weak ground ends this side of the group, so lines do not jump
                // across a gap. The threshold applies without the waver here, so a seed admitted
                // just below it may yield no line although its group number is used.
                if (mask[start_k] || map[start_k] < threshold)
                    break;
                const float tolerance = 0.03f * next_random();
                TracerSetup setup;
                setup.seed = start;
                setup.length = (0.85f + 0.3f * next_random()) * seed_length;
                setup.angle_field = &hatch_angle;
                setup.angle_offset = angle_offset;
                setup.bend = bend;
                setup.rule = StopRule::tone;
                setup.mask = &mask;
                setup.map = &map;
                setup.threshold = threshold;
                setup.tolerance = tolerance;
                const Polyline line = trace_both_ways(*this, setup);
                // With min_points = 10 a line needs 5 points. A short line is only skipped, and
                // the next offset on the same side is still tried.
                if (2 * line.size() < min_points)
                    continue;
                pressures.clear();
                for (const PointF& p : line) {
                    const float value = map[pixel_under(*this, p.x, p.y)];
                    // Pressure rises from 0.55 at the threshold to 1 at 0.135 above it.
                    pressures.push_back(
                        std::clamp((value - threshold) / 0.3f + 0.55f, 0.55f, 1.0f));
                    mark_square(*this, mask, p.x, p.y, mark);
                }
                add_stroke(line, group_style, pressures);
            }
        }
    }
    report_progress();
}

// Works towards what is still missing, need minus colour_deposit. Each stroke is simulated as it
// is added, so later lines, and the whole second direction, see what earlier ones laid down.
void DrawingState::hatch_pigment(const Plane& need, int pigment, const PigmentLayerStyle& layer) {
    // Sizing the plane also switches the deposit recording on, since it is written only while not
    // empty. It starts at zero, so only this call's strokes count.
    colour_deposit.assign(static_cast<size_t>(pixel_count), 0.0f);
    const StrokeStyle style{layer.radius, 0.2f, layer.kind, 0.5f, 0.95f, 1, pigment};
    const auto spacing = static_cast<float>(layer.spacing);
    const int mark = layer.spacing / 2;
    Mask mask(static_cast<size_t>(pixel_count));
    std::vector<float> pressures;
    for (const float angle_offset : layer.angle_offsets) {
        // Clearing the mask lets the second direction cross the first. The deposit is kept, so the
        // crossing lines go only where pigment is still missing.
        std::fill(mask.begin(), mask.end(), uint8_t{0});
        const Polyline seeds = seed_grid(3);
        for (size_t seed_index = 0; seed_index < seeds.size(); ++seed_index) {
            prefetch_seed(*this, seeds, seed_index + prefetch_distance,
                          {need.data(), colour_deposit.data()}, mask.data());
            const PointF seed = seeds[seed_index];
            const float fx = std::floor(seed.x);
            const float fy = std::floor(seed.y);
            const int k = pixel_under(*this, fx, fy);
            if (mask[k] || need[k] - colour_deposit[k] < layer.threshold)
                continue;
            ++group_counter;
            // The count is 4 to 7.5 in half steps, which allows 7 to 15 lines in a group.
            const float half_count = (8.0f + std::floor(8.0f * next_random())) / 2.0f;
            const float theta = hatch_angle[k] + angle_offset;
            const float nx = -std::sin(theta);
            const float ny = std::cos(theta);
            for (int side : {+1, -1}) {
                for (int j = side > 0 ? 0 : 1; half_count > static_cast<float>(j); ++j) {
                    const float offset = static_cast<float>(j * side) * spacing;
                    const PointF start{fx + offset * nx, fy + offset * ny};
                    if (start.x < 4 || start.y < 4 || start.x > static_cast<float>(width - 5) ||
                        start.y > static_cast<float>(height - 5))
                        break;
                    const int start_k = pixel_under(*this, start.x, start.y);
                    // Neighbouring lines may start on weaker need than the seed: with a threshold
                    // of 0.10 the seed needs 0.10 left, the others 0.06.
                    if (mask[start_k] ||
                        need[start_k] - colour_deposit[start_k] < 0.6f * layer.threshold)
                        break;
                    TracerSetup setup;
                    setup.seed = start;
                    setup.length = (0.7f + 0.6f * next_random()) * layer.length;
                    setup.angle_field = &hatch_angle;
                    setup.angle_offset = angle_offset;
                    setup.bend = (next_random() - 0.5f) * 0.01f;
                    setup.rule = StopRule::pigment;
                    setup.mask = &mask;
                    setup.map = &need;
                    setup.threshold = layer.threshold;
                    const Polyline line = trace_both_ways(*this, setup);
                    if (2 * line.size() < layer.min_points)
                        continue;
                    const float f = 0.7f + 0.6f * next_random();
                    const auto n = static_cast<int64_t>(line.size());
                    // The ends fade over a fifth of the points, but at least 3. For 20 points the
                    // span is 4: the taper runs 0.3, 0.475, 0.65, 0.825 and reaches 1 at index 4.
                    const float taper_span = std::max(0.2f * static_cast<float>(n), 3.0f);
                    pressures.clear();
                    for (int64_t i = 0; i < n; ++i) {
                        const PointF& p = line[static_cast<size_t>(i)];
                        mark_square(*this, mask, p.x, p.y, mark);
                        const float taper = std::clamp(
                            0.7f * static_cast<float>(std::min(i, n - 1 - i)) / taper_span + 0.3f,
                            0.0f, 1.0f);
                        const int pk = pixel_under(*this, p.x, p.y);
                        // All pressures are worked out before the stroke is added, so a line does
                        // not react to its own deposit. With f = 1, need 0.5, deposit 0.2, gain 2
                        // and cap 0.5, the product 0.6 is cut to 0.5, and an end point gets 0.15.
                        pressures.push_back(
                            std::min(f * (need[pk] - colour_deposit[pk]) * layer.gain, layer.cap) *
                            taper);
                    }
                    add_stroke(line, style, pressures);
                }
            }
        }
    }
    // Emptying the plane switches the recording off again for the strokes of later routines.
    colour_deposit.clear();
    report_progress();
}

// Draws no random values: the strongest free pixel always starts the next stroke, which follows
// hatch_angle without an offset. Testing every second pixel in each direction keeps the candidate
// list short.
void DrawingState::lay_long_strokes(const Plane& map, float threshold, float length, float gain,
                                    float cap, const StrokeStyle& style) {
    Mask mask(static_cast<size_t>(pixel_count), 0);
    std::vector<int> candidates;
    for (int y = 4; y < height - 4; y += 2)
        for (int x = 4; x < width - 4; x += 2)
            if (map[x + y * width] > threshold)
                candidates.push_back(x + y * width);
    sort_strongest_first(candidates, map);

    std::vector<float> pressures;
    for (const int k : candidates) {
        if (mask[k])
            continue;
        TracerSetup setup;
        setup.seed = {static_cast<float>(k % width), static_cast<float>(k / width)};
        setup.length = length;
        setup.angle_field = &hatch_angle;
        setup.rule = StopRule::long_stroke;
        setup.mask = &mask;
        setup.map = &map;
        setup.threshold = threshold;
        const Polyline line = trace_both_ways(*this, setup);
        // The minimum of 4 points also keeps the taper's divisor at 1 or more. A rejected line is
        // not marked here, so nearby candidates can still start one.
        if (line.size() < 4)
            continue;
        const auto n = static_cast<int64_t>(line.size());
        pressures.clear();
        for (int64_t i = 0; i < n; ++i) {
            const PointF& p = line[static_cast<size_t>(i)];
            const int px = std::clamp(static_cast<int>(p.x), 0, width - 1);
            const int py = std::clamp(static_cast<int>(p.y), 0, height - 1);
            // Marks only the pixel, its right and its lower neighbour, so long strokes may lie
            // much closer together than hatch lines.
            mask[px + py * width] = 1;
            mask[std::min(px + 1, width - 1) + py * width] = 1;
            mask[px + std::min(py + 1, height - 1) * width] = 1;
            // Pressure swells over the first quarter and fades over the last: with 20 points the
            // taper is 0.4 at the ends and reaches 1 at index 5.
            const float taper = std::clamp(0.6f * static_cast<float>(std::min(i, n - 1 - i)) /
                                                   (0.25f * static_cast<float>(n)) +
                                               0.4f,
                                           0.0f, 1.0f);
            pressures.push_back(std::min(map[px + py * width] * gain, cap) * taper);
        }
        ++group_counter;
        add_stroke(line, style, pressures);
    }
    report_progress();
}

std::vector<Polyline> DrawingState::trace_ridges(const Plane& map, const StructureTensor& tensor,
                                                 float high, float low, size_t min_points,
                                                 int mark_radius, float length) {
    return trace_ridges_along(map, tensor.orientation, high, low, min_points, mark_radius, length);
}

// Works with two thresholds: a line must start on a local maximum of at least `high`, while the
// tracer is given `low` as its limit. Strongest seeds go first, so a main ridge claims its
// surroundings before weaker parallels.
std::vector<Polyline> DrawingState::trace_ridges_along(const Plane& map, const Plane& orientation,
                                                       float high, float low, size_t min_points,
                                                       int mark_radius, float length) const {
    std::vector<int> candidates;
    for (int y = 6; y < height - 6; ++y) {
        for (int x = 6; x < width - 6; ++x) {
            const int k = x + y * width;
            // Written as a negation so that a NaN in the map is rejected too.
            if (!(map[k] >= high))
                continue;
            const float theta = orientation[k];
            // Index step to the neighbour across the edge, rounded to one of eight directions. For
            // theta = 0 it is one row down, for 45 degrees one row down and one column left. The
            // border of 6 keeps both neighbours inside the plane.
            const int across = static_cast<int>(std::lroundf(-std::sin(theta))) +
                               static_cast<int>(std::lroundf(std::cos(theta))) * width;
            // Equal neighbours both pass, so a flat-topped ridge gives several candidates; the
            // visited mask sorts them out below.
            if (map[k] >= map[k + across] && map[k] >= map[k - across])
                candidates.push_back(k);
        }
    }
    sort_strongest_first(candidates, map);

    Mask visited(static_cast<size_t>(pixel_count), 0);
    std::vector<Polyline> lines;
    for (const int k : candidates) {
        if (visited[k])
            continue;
        TracerSetup setup;
        setup.seed = {static_cast<float>(k % width), static_cast<float>(k / width)};
        setup.length = length;
        setup.angle_field = &orientation;
        setup.rule = StopRule::ridge;
        setup.mask = &visited;
        setup.map = &map;
        setup.threshold = low;
        Polyline line = trace_both_ways(*this, setup);
        // Points are counted singly here, not doubled as in the hatching routines, so min_points =
        // 10 means 10 points.
        if (line.size() < min_points)
            continue;
        // Marking waits until the line is finished and accepted; mark_radius sets how near another
        // line may start.
        for (const PointF& p : line)
            mark_square(*this, visited, p.x, p.y, mark_radius);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads fine_orientation and edge_density by pixel index without a size check, so both must be
// filled before the call.
void DrawingState::add_edge_lines(const Plane& map, float high, float low, size_t min_points,
                                  int mark_radius, float length, const StrokeStyle& style) {
    const std::vector<Polyline> lines =
        trace_ridges_along(map, fine_orientation, high, low, min_points, mark_radius, length);
    // Twice the square of a spread of 0.3 picture heights. For height 500 that is 150 pixels, and
    // at this distance from the focus g has dropped to about 0.61.
    const float spread =
        2.0f * (0.3f * static_cast<float>(height)) * (0.3f * static_cast<float>(height));
    std::vector<float> pressures;
    for (const Polyline& line : lines) {
        pressures.clear();
        for (const PointF& p : line) {
            const int k = pixel_under(*this, p.x, p.y);
            const float px = static_cast<float>(k % width) - focus_x;
            const float py = static_cast<float>(k / width) - focus_y;
            const float g = std::exp(-(px * px + py * py) / spread);
            // Ranges from 0.35 far from the focus or on sparse edges up to 1, which is reached
            // once g times the relative density passes about 0.67.
            const float closeness = std::clamp(
                g * std::min(edge_density[k] / edge_reference, 1.0f) * 0.65f * 1.5f + 0.35f, 0.0f,
                1.0f);
            // At closeness 1 a map value of `high` gives about 0.57 and three times `high` gives
            // 1. At closeness 0.35 the same values give about 0.31 and 0.55. The floor of 0.12
            // keeps faint stretches from vanishing.
            pressures.push_back(std::clamp(
                (0.7f * closeness + 0.3f) * (0.65f * map[k] / (3.0f * high) + 0.35f), 0.12f, 1.0f));
        }
        // Every line is a group of its own, whereas the lines of one hatch patch share a number.
        ++group_counter;
        add_stroke(line, style, pressures);
    }
}

} // namespace vemo::montage
