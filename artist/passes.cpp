// The stroke passes: each derives a target map from the analysis and the paper simulated so
// far and lays its strokes through the hatching routines, so a later pass fills in around
// what the earlier ones laid down.
#include "artist/drawing_state.h"
#include "artist/stroke_tracer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vemo::montage {

namespace {

using Mask = std::vector<uint8_t>;

// One row of the pencil shading table, handed to hatch_tone field by field. The rows run from top
// to bottom and simulated strokes change the paper at once, so moving a row changes what the later
// ones find there.
struct ShadingLayer {
    float threshold;
    int spacing;
    float length;
    // The kind inside rises from 2 to 5 down the table. order_strokes therefore keeps the 2, 3, 4,
    // 5 sequence in the finished drawing, but rows that share a kind are mixed by position.
    StrokeStyle style;
    // Neighbouring rows hold different offsets, so their hatching crosses at an angle instead of
    // retracing the same lines.
    float angle_offset;
    // Drops from 14 to 8 and then 6 in the last four rows, the ones with the highest thresholds,
    // where the dark patches can be too small for long strokes.
    size_t min_points;
};

// Layer 2 comes second with its high threshold: a broad early layer in the dark areas, before
// the lighter layers 3 to 6.
const ShadingLayer shading_layers[] = {
    {0.03f, 4, 62, {1.2f, 0.2f, 2, 0.5f, 0.16f, 0, -1}, 0.0f, 14},
    {0.40f, 3, 54, {1.4f, 0.26f, 3, 0.45f, 0.46f, 0, -1}, 0.15f, 14},
    {0.09f, 3, 44, {1.05f, 0.24f, 3, 0.45f, 0.24f, 0, -1}, 0.3f, 14},
    {0.17f, 3, 40, {1.05f, 0.26f, 3, 0.42f, 0.33f, 0, -1}, 0.0f, 14},
    {0.25f, 3, 36, {1.1f, 0.28f, 4, 0.42f, 0.44f, 0, -1}, 0.35f, 14},
    {0.34f, 3, 34, {1.1f, 0.3f, 4, 0.4f, 0.54f, 0, -1}, 0.0f, 14},
    {0.48f, 3, 38, {1.35f, 0.28f, 4, 0.4f, 0.66f, 0, -1}, 0.5f, 8},
    {0.60f, 3, 34, {1.4f, 0.3f, 5, 0.38f, 0.78f, 0, -1}, 0.0f, 6},
    {0.72f, 3, 30, {1.5f, 0.34f, 5, 0.35f, 0.88f, 0, -1}, 0.3f, 6},
    {0.83f, 3, 26, {1.6f, 0.4f, 5, 0.3f, 0.95f, 0, -1}, 0.0f, 6},
};

using LayerStyle = DrawingState::PigmentLayerStyle;

// {angle offsets, spacing, length, radius, threshold, cap, gain, kind, min points}
const LayerStyle first_stage_light = {{0.0f, 0.3f}, 3, 70, 1.7f, 0.05f, 0.9f, 2.1f, 9, 10};
// Pink, middle and dark differ only in the kind, 9, 10 and 11, which puts the darker pencils later
// in the drawing order.
const LayerStyle first_stage_pink = {{0.0f, 0.4f}, 3, 56, 1.35f, 0.05f, 0.9f, 2.0f, 9, 10};
const LayerStyle first_stage_middle = {{0.0f, 0.4f}, 3, 56, 1.35f, 0.05f, 0.9f, 2.0f, 10, 10};
const LayerStyle first_stage_dark = {{0.0f, 0.4f}, 3, 56, 1.35f, 0.05f, 0.9f, 2.0f, 11, 10};
// Kind 13 leaves 12 free for the smudging that colour_pass runs between the first and second
// stage.
const LayerStyle second_stage = {{0.2f, -0.3f}, 4, 42, 1.15f, 0.09f, 0.9f, 1.9f, 13, 10};
const LayerStyle third_stage = {{0.0f, 0.15f}, 2, 26, 0.95f, 0.16f, 1.0f, 1.2f, 15, 8};

// Pigments 0 to 2 take the light style, 3 the pink, 4 to 8 the middle and 9 upwards the dark one.
// The tests rely on running in ascending order.
const LayerStyle& first_stage_style(int pigment) {
    if (pigment <= 2)
        return first_stage_light;
    if (pigment == 3)
        return first_stage_pink;
    if (pigment <= 8)
        return first_stage_middle;
    return first_stage_dark;
}

// Puts a swapped-out plane back however the scope is left.
class PlaneSwap {
public:
    // Swapping through the references exchanges the two planes themselves, so in the scope each
    // name gives the other's data. Both planes must outlive this object.
    PlaneSwap(Plane& a, Plane& b) : a_(a), b_(b) { std::swap(a_, b_); }
    // A copy would swap a second time on destruction and leave the planes exchanged.
    PlaneSwap(const PlaneSwap&) = delete;
    PlaneSwap& operator=(const PlaneSwap&) = delete;
    ~PlaneSwap() { std::swap(a_, b_); }

private:
    Plane& a_;
    Plane& b_;
};

} // namespace

void DrawingState::pencil_shading_pass() {
    for (const ShadingLayer& layer : shading_layers)
        hatch_tone(shade_smooth, layer.threshold, layer.spacing, layer.length, layer.style,
                   layer.angle_offset, layer.min_points);
}

// Scans a coarse grid for flat, moderately shaded spots of the subject and sends a blending stump
// along the hatching direction from each. The mask keeps strokes of one repeat apart; the next
// repeat starts with an empty mask and may go over the same places.
void DrawingState::smudge_pass(int kind, int repeats) {
    // Medium 2 is the stump, whose stamp ignores strength and pressure, so the strokes below pass
    // no pressures. The caller's kind decides when the smudging happens in the drawing order.
    const StrokeStyle style{6.0f, 0.2f, kind, 0.5f, 0.95f, 2, -1};
    Mask mask(static_cast<size_t>(pixel_count));
    Polyline stroke;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        std::fill(mask.begin(), mask.end(), uint8_t{0});
        // Starting 10 pixels in keeps the seeds clear of the two-pixel border that the stump never
        // changes.
        for (int y = 10; y < height - 10; y += 5) {
            for (int x = 10; x < width - 10; x += 5) {
                const int k = x + y * width;
                if (mask[k] || subject_mask[k] < 0.6f || flatness[k] < 0.45f ||
                    shade_smooth[k] < 0.04f || shade_smooth[k] > 0.8f)
                    continue;
                TracerSetup setup;
                setup.seed = {static_cast<float>(x), static_cast<float>(y)};
                setup.length = 36;
                setup.angle_field = &hatch_angle;
                setup.rule = StopRule::flat;
                setup.mask = &mask;
                const Polyline line = trace_both_ways(*this, setup);
                for (const PointF& p : line) {
                    const int cx = static_cast<int>(p.x);
                    const int cy = static_cast<int>(p.y);
                    // Marks a 7 x 7 block around each traced point. With seeds 5 pixels apart, the
                    // line's direct neighbours are mostly ruled out as new starts. This happens
                    // before the length test, so a spot that gave too short a line is not tried
                    // again from next to it.
                    for (int b = -3; b <= 3; ++b) {
                        const int py = std::clamp(cy + b, 0, height - 1);
                        for (int a = -3; a <= 3; ++a)
                            mask[std::clamp(cx + a, 0, width - 1) + py * width] = 1;
                    }
                }
                // Groups are only compared for equality, so numbers used up by rejected lines
                // leave harmless gaps.
                ++group_counter;
                // Nine points is the least that survives the thinning: indices 0, 3 and 6 remain,
                // and add_stroke ignores anything under three points.
                if (line.size() < 9)
                    continue;
                stroke.clear();
                for (size_t i = 0; i < line.size(); i += 3)
                    stroke.push_back(line[i]);
                add_stroke(stroke, style, {});
            }
        }
        report_progress();
    }
}

// Hatches what stands out from its surroundings in the shading, then draws contour lines and,
// without colour, lifts highlights. In colour, add_stroke puts the kind 7 strokes aside, so
// nothing here marks the paper until colour_pass redraws them.
void DrawingState::detail_pass() {
    const auto n = static_cast<size_t>(pixel_count);
    const Plane local_mean = blur(shade_detail, 9);
    Plane deviation(n);
    for (size_t k = 0; k < n; ++k) {
        const float d = shade_detail[k] - local_mean[k];
        deviation[k] = d * d;
    }
    // The blurred squared deviation is a local variance, used below to even out weak and strong
    // texture.
    const Plane variance = blur(deviation, 22);
    // Twice the square of a standard deviation of 0.3 picture heights: at that distance from the
    // focus the bell curve has dropped to about 0.61.
    const float spread =
        2.0f * (0.3f * static_cast<float>(height)) * (0.3f * static_cast<float>(height));
    Plane detail(n);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t k = static_cast<size_t>(x) + static_cast<size_t>(y) * width;
            const float dx = static_cast<float>(x) - focus_x;
            const float dy = static_cast<float>(y) - focus_y;
            // Closeness to the focus counts only where there are edges as well. The result lies
            // between 0.35 and 1, so distant detail is toned down but not lost.
            const float centre =
                std::clamp(std::exp(-(dx * dx + dy * dy) / spread) *
                                   std::min(edge_density[k] / edge_reference, 1.0f) * 0.65f * 1.5f +
                               0.35f,
                           0.0f, 1.0f);
            // A local deviation of 0.08 gives a factor of 1. A nearly even area is boosted to at
            // most 1.5, a strongly textured one reduced to no less than 0.7, and the 0.05 prevents
            // a division by zero.
            const float contrast =
                std::clamp(0.13f / (std::sqrt(std::max(variance[k], 0.0f)) + 0.05f), 0.7f, 1.5f);
            // Positive only where the shading is darker than its local mean; fully flat areas come
            // out as zero.
            detail[k] = (shade_detail[k] - local_mean[k]) * contrast * (0.6f * centre + 0.4f) *
                        (1.0f - flatness[k]);
        }
    }

    {
        // The hatching follows the fine structure here; the broad direction comes back after.
        PlaneSwap fine(hatch_angle, fine_orientation);
        hatch_tone(detail, 0.055f, 2, 30, {0.85f, 0.3f, 7, 0.35f, 0.9f, 0, -1}, 0.0f, 8);
        hatch_tone(detail, 0.12f, 2, 24, {0.95f, 0.46f, 7, 0.3f, 0.98f, 0, -1}, 0.0f, 6);
    }

    // The difference of a narrow and a wider blur keeps thin dark lines and cancels broad shading.
    const Plane fine_detail = blur(shade_detail, 1);
    const Plane coarse_detail = blur(shade_detail, 3);
    Plane contours(n);
    for (size_t k = 0; k < n; ++k)
        contours[k] = (1.0f - flatness[k]) * (fine_detail[k] - coarse_detail[k]);
    add_edge_lines(contours, 0.017f, 0.006f, 8, 2, 120, {0.85f, 0.46f, 7, 0.35f, 0.95f, 0, -1});

    // add_stroke drops kind 8 in colour anyway, so returning here just saves the tracing.
    if (coloured)
        return;
    // Highlight lifting: a hard eraser along the light ridges of the subject.
    const Plane tone_mean = blur(tone, 8);
    // Pixels outside the subject or not above half tone stay at zero and cannot form a ridge.
    Plane lights(n, 0.0f);
    for (size_t k = 0; k < n; ++k)
        if (subject_mask[k] > 0.5f && tone[k] > 0.5f)
            lights[k] = (1.0f - flatness[k]) * (tone[k] - tone_mean[k]);
    // Runs after the swap scope has closed, so fine_orientation holds the fine structure again.
    const std::vector<Polyline> lines =
        trace_ridges_along(lights, fine_orientation, 0.1f, 0.05f, 6, 3, 60);
    const StrokeStyle lift{2.0f, 0.2f, 8, 0.5f, 0.95f, 3, -1};
    Polyline stroke;
    for (const Polyline& line : lines) {
        ++group_counter;
        stroke.clear();
        for (size_t i = 0; i < line.size(); i += 2)
            stroke.push_back(line[i]);
        add_stroke(stroke, lift, {});
    }
}

// Builds a colour target as it should look on this paper, then lays it in three stages from coarse
// to fine: a strongly simplified target, a lightly simplified one, and the target itself. The
// pigments are unmixed anew for each stage, after the strokes of the one before. The deferred
// outlines come last. closing_pass reuses colour_target, so it must stay filled.
void DrawingState::colour_pass() {
    const auto n = static_cast<size_t>(pixel_count);
    for (Plane& plane : colour_target)
        plane.assign(n, 0.0f);
    Plane target_luma(n);
    for (size_t k = 0; k < n; ++k) {
        // Scales the picture's colour to the brightness in tone. With tone 0.8 and luminance 102
        // the gain is 204 / 102 = 2. The floor of 6 and the cap of 3 keep near-black pixels from
        // blowing up into coloured noise.
        const float gain = std::min(tone[k] * 255.0f / std::max(luminance[k], 6.0f), 3.0f);
        float c[3];
        for (int ch = 0; ch < 3; ++ch)
            c[ch] = std::min(gain * picture_rgb[ch][k], 255.0f);
        const float v = 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
        // Full subject colour is reached from a mask value of about 0.83; below that the target
        // fades into bare paper.
        const float m = std::min(1.2f * subject_mask[k], 1.0f);
        for (int ch = 0; ch < 3; ++ch) {
            // Pushes each channel 12 percent away from the grey value v, then keeps it within 0.1
            // and 1 so that no channel reaches zero.
            const float saturated = std::clamp(((c[ch] - v) * 1.12f + v) / 255.0f, 0.1f, 1.0f);
            colour_target[ch][k] =
                saturated * paper_rgb[ch] / 255.0f * m + (1.0f - m) * paper_rgb[ch] / 255.0f;
        }
        target_luma[k] =
            0.3f * colour_target[0][k] + 0.59f * colour_target[1][k] + 0.11f * colour_target[2][k];
    }

    // Colour spreads wide in flat areas and keeps its edges elsewhere.
    Plane difference(n);
    // Only the offset from target_luma is blurred, so light and dark detail stays sharp while the
    // colour spreads. target_luma is not recomputed in the loop, which makes the result
    // independent of the channel order.
    for (Plane& plane : colour_target) {
        for (size_t k = 0; k < n; ++k)
            difference[k] = plane[k] - target_luma[k];
        const Plane near = blur(difference, 8);
        const Plane wide = blur(difference, 22);
        // At flatness 1 the offset is 0.4 of the near blur plus 0.6 of the wide one; at flatness 0
        // it is the near blur alone.
        for (size_t k = 0; k < n; ++k)
            plane[k] = std::clamp(
                target_luma[k] + near[k] + (wide[k] - near[k]) * 0.6f * flatness[k], 0.0f, 1.0f);
        const Plane soft = blur(plane, 7);
        for (size_t k = 0; k < n; ++k)
            plane[k] += (soft[k] - plane[k]) * flatness[k] * 0.85f;
    }

    {
        auto densities = unmix_pigments(simplify_colour_target(6), 0.8f);
        // The first stage goes up from pigment 0, the later two go down from the last.
        for (int i = 0; i < pigment_count; ++i) {
            Plane& density = densities[i];
            const Plane soft = blur(density, 4);
            for (size_t k = 0; k < n; ++k)
                density[k] += (soft[k] - density[k]) * flatness[k];
            hatch_pigment(density, i, first_stage_style(i));
        }
    }
    // Kind 12 sorts after the first stage's 9 to 11 and before the second stage's 13, so the
    // finished drawing keeps this step in its place.
    smudge_pass(12, 1);
    {
        const auto densities = unmix_pigments(simplify_colour_target(3), 0.9f);
        for (int i = pigment_count - 1; i >= 0; --i)
            hatch_pigment(densities[i], i, second_stage);
    }
    {
        auto densities = unmix_pigments(colour_target, 0.95f);
        for (int i = pigment_count - 1; i >= 0; --i) {
            Plane& density = densities[i];
            // Flat areas keep as little as 40 percent of the density, which saves the finest
            // strokes for structured parts.
            for (size_t k = 0; k < n; ++k)
                density[k] *= 1.0f - 0.6f * flatness[k];
            hatch_pigment(density, i, third_stage);
        }
    }

    // The outlines put aside by the detail pass, in the dark brown pencil.
    const StrokeStyle outline{0.85f, 0.2f, 15, 0.5f, 0.95f, 1, 12};
    std::vector<DeferredStroke> deferred = std::move(deferred_strokes);
    // A moved-from vector is valid but its contents are unspecified; clearing makes sure the list
    // is empty.
    deferred_strokes.clear();
    for (DeferredStroke& entry : deferred) {
        // An empty list stands for full pressure everywhere and must be written out before it can
        // be scaled.
        if (entry.pressures.empty())
            entry.pressures.assign(entry.polyline.size(), 1.0f);
        // The colour pencil stamp takes its amount from pressure and not from strength, so the
        // strength of the deferred stroke is folded in here: 0.46 at full pressure becomes about
        // 0.21.
        for (float& pressure : entry.pressures)
            pressure *= 0.45f * entry.strength;
        ++group_counter;
        add_stroke(entry.polyline, outline, entry.pressures);
    }
}

// Compares the simulated paper with the target in two rounds, each adding long strokes where
// something is missing and then erasing where the result is too dark. hatch_angle is overwritten
// for good, unlike the temporary swap in detail_pass.
void DrawingState::closing_pass() {
    const auto n = static_cast<size_t>(pixel_count);
    // Checked before anything is modified, so a call without colour_pass's target leaves the state
    // as it was.
    if (coloured && colour_target[0].size() != n)
        throw std::logic_error("the closing pass in colour needs the colour pass's target");
    {
        const StructureTensor fine = structure_tensor(1, 3);
        for (size_t k = 0; k < n; ++k) {
            const float b = (1.0f - flatness[k]) * std::clamp(2.0f * fine.coherence[k], 0.0f, 1.0f);
            const float h = hatch_angle[k];
            const float o = fine.orientation[k];
            // Directions repeat every half turn, so they are blended as doubled angles. Midway
            // between 80 and -80 degrees this gives 90, where a plain average would give 0, across
            // both.
            hatch_angle[k] =
                0.5f * std::atan2((1.0f - b) * std::sin(2.0f * h) + b * std::sin(2.0f * o),
                                  (1.0f - b) * std::cos(2.0f * h) + b * std::cos(2.0f * o));
        }
    }

    Plane weight(n);
    const float reach = 0.62f * static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t k = static_cast<size_t>(x) + static_cast<size_t>(y) * width;
            // Stays at 1 up to about 0.22 picture heights from the focus and reaches 0 at about
            // 0.84.
            const float e = std::clamp(1.35f - std::hypot(static_cast<float>(x) - focus_x,
                                                          static_cast<float>(y) - focus_y) /
                                                   reach,
                                       0.0f, 1.0f);
            weight[k] = (0.55f * e + 0.45f) * (1.0f - 0.8f * flatness[k]) *
                        std::min(1.3f * subject_mask[k], 1.0f);
        }
    }

    Plane target;
    if (coloured) {
        target.resize(n);
        // Darkness relative to blank paper, whose red, green and blue are 246, 243 and 236 as in
        // repaint_pixel. Paper-coloured pixels give 0, which makes the value comparable with
        // current below.
        for (size_t k = 0; k < n; ++k)
            target[k] = std::clamp(1.0f - 255.0f * (0.3f * colour_target[0][k] / 246.0f +
                                                    0.59f * colour_target[1][k] / 243.0f +
                                                    0.11f * colour_target[2][k] / 236.0f),
                                   0.0f, 1.0f);
    } else {
        target = shade_detail;
    }

    Plane map(n);
    Plane current(n);
    // The kinds come out as 16 and 17 in the first round and 18 and 19 in the second, so sorting
    // keeps adding and lifting in turn.
    for (int r = 0; r < 2; ++r) {
        if (coloured) {
            const auto densities = unmix_pigments(colour_target, 1.0f);
            for (int i = pigment_count - 1; i >= 0; --i) {
                for (size_t k = 0; k < n; ++k)
                    map[k] = densities[i][k] * weight[k];
                lay_long_strokes(map, 0.1f, 30, 0.8f, 0.8f,
                                 {0.7f, 0.2f, 16 + 2 * r, 0.5f, 0.95f, 1, i});
            }
        } else {
            const Plane drawn = blur(graphite, 1);
            // Negative where the graphite is already darker than wanted; the lifting step below
            // deals with those places.
            for (size_t k = 0; k < n; ++k)
                map[k] = (target[k] - drawn[k]) * weight[k];
            lay_long_strokes(map, 0.05f, 34, r == 0 ? 0.9f : 0.8f, 0.8f,
                             {0.7f, 1.0f, 16 + 2 * r, 0.25f, 0.95f, 0, -1});
        }

        // Lifting where the simulated drawing came out darker than its target.
        if (coloured) {
            // The factor 0.86 approximates how strongly repaint_pixel darkens the paper with
            // graphite, so this estimate follows the visible result. It has to be computed after
            // this round's strokes.
            for (size_t k = 0; k < n; ++k)
                current[k] = 1.0f - (0.3f * pigment_transmittance[0][k] +
                                     0.59f * pigment_transmittance[1][k] +
                                     0.11f * pigment_transmittance[2][k]) *
                                        (1.0f - 0.86f * graphite[k]);
        } else {
            current = graphite;
        }
        const Plane drawn = blur(current, 1);
        // Excess beyond a tolerance of 0.02, taken relative to the darkness. Drawn 0.5 against a
        // target of 0.38 gives 0.10 / 0.6, about 0.17; the same excess at drawn 0.2 gives 0.33, as
        // it shows more on light paper.
        for (size_t k = 0; k < n; ++k)
            map[k] = std::max(drawn[k] - target[k] - 0.02f, 0.0f) / (drawn[k] + 0.1f) * weight[k];
        lay_long_strokes(map, 0.07f, 26, 0.8f, 0.5f, {0.8f, 0.2f, 17 + 2 * r, 0.5f, 0.95f, 4, -1});
    }
}

} // namespace vemo::montage
