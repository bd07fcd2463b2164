// The stroke adder and the brush stamps: one paper model shared by the planning simulation and
// the frame loop's repaint, so the video shows exactly what the passes planned against.
#include "artist/drawing_state.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vemo::montage {

namespace {

// Cuts off the fraction and pulls positions outside the picture to its nearest edge pixel.
int clamp_index(float v, int size) {
    return std::clamp(static_cast<int>(v), 0, size - 1);
}

// The canvas colour of picture pixel k: graphite darkens the paper, the colour layer filters it.
void repaint_pixel(const DrawingState& state, const StampCanvas& canvas, int64_t k, int x, int y) {
    const float g = state.graphite[k];
    const auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    // Widened to 64 bits before multiplying, so large canvases do not overflow an int.
    const int64_t row = static_cast<int64_t>(canvas.offset_y + y) * canvas.canvas_width;
    uint8_t* pixel = canvas.bytes + (row + canvas.offset_x + x) * 4;
    // Bytes are stored blue, green, red, which is why the transmittance indices run backwards. The
    // fourth byte is left alone.
    pixel[0] = channel((236.0f - 198.0f * g) * state.pigment_transmittance[2][k]);
    pixel[1] = channel((243.0f - 209.0f * g) * state.pigment_transmittance[1][k]);
    pixel[2] = channel((246.0f - 212.0f * g) * state.pigment_transmittance[0][k]);
}

// Lets the planning simulation run the same stamp code without a canvas.
struct NoRepaint {
    void operator()(int64_t, int, int) const {}
};

// One stamp; `repaint` gets every pixel (index, x, y) right after that pixel was updated.
template <typename Repaint>
void stamp(DrawingState& state, const DrawingStroke& stroke, int64_t index, Repaint repaint) {
    // Expects index between 0 and point_count - 1, with the stroke's points already stored.
    const StrokePoint& point = state.points[static_cast<size_t>(stroke.first_point + index)];
    const int w = state.width;
    const int h = state.height;
    Plane& graphite = state.graphite;
    auto& transmittance = state.pigment_transmittance;

    if (stroke.medium == 2 || stroke.medium == 3) {
        // Blending stump and hard eraser: a disc that ignores strength, pressure and taper.
        const int r = static_cast<int>(stroke.radius);
        const int cx = static_cast<int>(point.x);
        const int cy = static_cast<int>(point.y);
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                if (d > stroke.radius)
                    continue;
                const int px = dx + cx;
                const int py = dy + cy;
                // Leaves a two-pixel border untouched, which keeps the neighbours smear_plane
                // samples inside the picture.
                if (px < 2 || py < 2 || px >= w - 2 || py >= h - 2)
                    continue;
                const float weight = 1.0f - d / stroke.radius;
                const int64_t k = px + static_cast<int64_t>(py) * w;
                if (stroke.medium == 3) {
                    // The centre keeps 45 percent of its graphite and the rim all of it. Colour is
                    // not erased.
                    graphite[k] *= 1.0f - 0.55f * weight;
                } else {
                    // Smearing works in place, so pixels later in the scan already read smeared
                    // neighbours; another scan order would give a different result.
                    state.smear_plane(graphite, k, 0.22f * weight);
                    if (state.coloured)
                        for (Plane& plane : transmittance)
                            state.smear_plane(plane, k, 0.2f * weight);
                }
                repaint(k, px, py);
            }
        }
        return;
    }

    // Graphite, colour pencil and soft eraser: a soft round stamp.
    const float n = static_cast<float>(stroke.point_count);
    const float from_end = static_cast<float>(std::min(index, stroke.point_count - 1 - index));
    // Runs from 0.5 at both ends to 1 inside. With 40 points the full value is reached 6 points
    // from the end, and index 3 gives 0.75.
    const float taper = std::clamp(from_end / std::max(0.15f * n, 3.0f) * 0.5f + 0.5f, 0.0f, 1.0f);
    float r = stroke.radius;
    float amount = point.pressure;
    if (stroke.medium == 0) {
        r = stroke.radius * (0.65f + 0.35f * taper);
        amount = taper * stroke.strength * point.pressure;
    } else if (stroke.medium == 1) {
        // Dividing by the radius makes a broad pencil lay a thinner film. Strength plays no part
        // here.
        amount = point.pressure * 0.28f / stroke.radius;
    }
    // Written as a negation so that a NaN amount is rejected too.
    if (!(amount > 0))
        return;

    // Coverage ends half a pixel beyond r, and the extra margin also makes up for rounding the
    // centre down.
    const int box = static_cast<int>(std::ceil(r + 1.0f));
    const int fx = static_cast<int>(std::floor(point.x));
    const int fy = static_cast<int>(std::floor(point.y));
    const int y0 = std::max(fy - box, 0);
    const int y1 = std::min(fy + box, h - 1);
    const int x0 = std::max(fx - box, 0);
    const int x1 = std::min(fx + box, w - 1);
    const float strength_factor = std::min(stroke.strength * point.pressure * 1.6f, 1.0f);
    // Weak strokes shift the grain down and so leave more paper showing. From strength times
    // pressure of 0.625 upwards the shift is zero.
    const float grain_shift = (1.0f - strength_factor) * stroke.grain_influence;
    const bool deposit = !state.colour_deposit.empty();
    // Other media may carry pigment -1, so index 0 stands in as a valid entry that they do not
    // use.
    const auto& absorbance =
        state.pigments[static_cast<size_t>(stroke.medium == 1 ? stroke.pigment : 0)];

    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            const float ddx = static_cast<float>(px) - point.x;
            const float ddy = static_cast<float>(py) - point.y;
            const float d = std::sqrt(ddx * ddx + ddy * ddy);
            // Full up to half a pixel inside the edge, then a one-pixel ramp down to zero.
            const float coverage = std::min(r + 0.5f - d, 1.0f);
            if (coverage <= 0)
                continue;
            float a = coverage * amount;
            const int64_t k = px + static_cast<int64_t>(py) * w;
            if (stroke.medium == 0) {
                const float f =
                    std::clamp((state.grain[k] - grain_shift) * 1.5f + 0.62f, 0.34f, 1.1f);
                // Closes part of the gap to max_density, so repeated stamps approach it without
                // passing it: from 0.3 towards 0.5 with a factor of 0.25 adds 0.05. Graphite
                // already above the limit is left as it is.
                graphite[k] +=
                    std::min(a * f, 1.0f) * std::max(stroke.max_density - graphite[k], 0.0f);
            } else if (stroke.medium == 1) {
                a *= std::clamp(state.grain[k] + 0.45f, 0.45f, 1.4f);
                // Absorption multiplies, so two stamps of 0.1 filter exactly like one of 0.2, and
                // overlapping pigments mix in any order.
                for (int c = 0; c < 3; ++c)
                    transmittance[c][k] *= std::exp(-a * absorbance[c]);
                if (deposit)
                    state.colour_deposit[k] += a;
            } else {
                // One stamp takes off at most 60 percent: graphite of 0.5 drops to 0.2, and a
                // transmittance of 0.5 rises to 0.8.
                a = std::min(a, 0.6f);
                if (state.coloured)
                    for (Plane& plane : transmittance)
                        plane[k] += (1.0f - plane[k]) * a;
                graphite[k] *= 1.0f - a;
            }
            repaint(k, px, py);
        }
    }
}

} // namespace

// Pulls one pixel towards the mean of nine samples two pixels apart, itself included. Samples
// beyond the edge repeat the border pixel. Only element k is written.
void DrawingState::smear_plane(Plane& plane, int64_t k, float amount) {
    const int x = static_cast<int>(k % width);
    const int y = static_cast<int>(k / width);
    float sum = 0;
    for (int oy = -2; oy <= 2; oy += 2) {
        const int64_t row = static_cast<int64_t>(std::clamp(y + oy, 0, height - 1)) * width;
        for (int ox = -2; ox <= 2; ox += 2)
            sum += plane[row + std::clamp(x + ox, 0, width - 1)];
    }
    plane[k] += amount * (sum / 9.0f - plane[k]);
}

void DrawingState::simulate_stamp(const DrawingStroke& stroke, int64_t index) {
    stamp(*this, stroke, index, NoRepaint{});
}

// Applies the same changes to the planes as simulate_stamp, so replaying onto planes that already
// hold the simulated drawing would lay every stroke twice.
void DrawingState::render_stamp(const DrawingStroke& stroke, int64_t index,
                                const StampCanvas& canvas) {
    stamp(*this, stroke, index,
          [&](int64_t k, int x, int y) { repaint_pixel(*this, canvas, k, x, y); });
}

// Checks the stroke, puts it aside or drops it in colour mode where its kind asks for that, and
// otherwise stores and simulates it at once, so the next stroke is planned on the changed paper.
// The checks come first, so even a stroke too short to draw throws when its arguments are
// inconsistent.
void DrawingState::add_stroke(const Polyline& polyline, const StrokeStyle& style,
                              const std::vector<float>& pressures) {
    if (!pressures.empty() && pressures.size() != polyline.size())
        throw std::invalid_argument("a stroke needs one pressure per point or none");
    if (style.medium == 1 && (style.pigment < 0 || style.pigment >= pigment_count))
        throw std::invalid_argument("a colour-pencil stroke needs one of the 13 pigments");
    if (polyline.size() < 3)
        return;
    // Kept without touching points or planes; colour_pass redraws these in pencil colour.
    if (coloured && style.kind == 7 && style.medium == 0) {
        deferred_strokes.push_back({polyline, pressures, style.strength});
        return;
    }
    if (coloured && style.kind == 8)
        return;

    float max_density = style.max_density;
    if (style.medium == 0 && style.kind >= 2) {
        // Graphite shading builds only up to about the darkness the picture asks for here.
        const Plane& shade = style.kind < 7 ? shade_smooth : shade_detail;
        double sum = 0;
        for (const PointF& p : polyline)
            sum += shade[clamp_index(p.x, width) + clamp_index(p.y, height) * width];
        const float mean = static_cast<float>(sum / static_cast<double>(polyline.size()));
        float t = 0;
        // Kinds 2 to 5 scale with the local shade and a random variation. Detail strokes may go
        // 0.22 above it, closing strokes only 0.04: a mean of 0.5 allows 0.72 or 0.54, unless the
        // style's own limit is lower.
        if (style.kind <= 5)
            t = mean * (0.84f + 0.3f * next_random());
        else if (style.kind <= 15)
            t = mean + 0.22f;
        else
            t = mean + 0.04f;
        max_density = std::min(style.max_density, t);
    }

    DrawingStroke stroke;
    stroke.first_point = static_cast<int64_t>(points.size());
    stroke.point_count = static_cast<int64_t>(polyline.size());
    stroke.kind = style.kind;
    stroke.group = group_counter;
    stroke.medium = style.medium;
    stroke.pigment = style.pigment;
    stroke.radius = style.radius;
    stroke.strength = style.strength;
    stroke.grain_influence = style.grain_influence;
    stroke.max_density = max_density;

    // The points must be stored before the simulation below, which reads them through first_point.
    for (size_t i = 0; i < polyline.size(); ++i)
        points.push_back({polyline[i].x, polyline[i].y, pressures.empty() ? 1.0f : pressures[i]});
    strokes.push_back(stroke);
    for (int64_t i = 0; i < stroke.point_count; ++i)
        simulate_stamp(stroke, i);
}

} // namespace vemo::montage
