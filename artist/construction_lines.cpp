// The sketch that opens every drawing: light straight construction lines over the main outlines,
// split where the outline bends, then the first outlines.
#include "artist/drawing_state.h"

#include <cmath>
#include <numbers>

namespace vemo::montage {

// Reads tone and subject_mask through edge_map and structure_tensor, and edge_strength directly,
// so analyse must have run first. group_counter rises once per ridge, not once per piece that the
// recursion cuts from it.
void DrawingState::plan_construction_lines() {
    const StructureTensor tensor = structure_tensor(5, 8);
    const Plane edges = edge_map(6);
    const std::vector<Polyline> lines = trace_ridges(edges, tensor, 0.02f, 0.009f, 70, 14, 420);
    for (const Polyline& line : lines) {
        group_counter += 1;
        if (!line.empty())
            add_construction_segment(line, 0, line.size() - 1);
    }
    const StrokeStyle outline{0.85f, 0.2f, 1, 0.35f, 0.95f, 0, -1};
    add_edge_lines(edge_strength, 0.04f, 0.018f, 14, 4, 300, outline);
}

void DrawingState::add_construction_segment(const Polyline& polyline, size_t first, size_t last) {
    const PointF a = polyline[first];
    const float dx = polyline[last].x - a.x;
    const float dy = polyline[last].y - a.y;
    const float chord = std::hypot(dx, dy);
    if (last > first + 1) {
        size_t farthest = first + 1;
        float deviation = -1;
        for (size_t i = first + 1; i < last; ++i) {
            const PointF p = polyline[i];
            // The cross product is the distance from the chord times the chord's length, so the
            // division leaves pixels; with a zero chord it would be 0 / 0.
            float d = std::abs((p.x - a.x) * dy - (p.y - a.y) * dx);
            if (chord > 0)
                d /= chord;
            if (d > deviation) {
                deviation = d;
                farthest = i;
            }
        }
        if (deviation > 9) {
            // farthest lies strictly between first and last, so both halves are shorter and the
            // recursion ends. They share that point: 0..10 bent at 4 gives 0..4 and 4..10.
            add_construction_segment(polyline, first, farthest);
            add_construction_segment(polyline, farthest, last);
            return;
        }
    }
    if (chord < 24)
        return;

    const float overshoot = 9 / chord;
    Polyline line;
    line.reserve(static_cast<size_t>(chord) + 1);
    for (int n = 0; n <= chord; ++n) {
        const float t = n / chord;
        const float d = (2 * overshoot + 1) * t - overshoot;
        const float bow = 1.2f * std::sin(std::numbers::pi_v<float> * t);
        const PointF p{a.x + d * dx + bow, a.y + d * dy + bow};
        if (p.x < 2 || p.y < 2 || p.x >= width - 2 || p.y >= height - 2)
            continue;
        line.push_back(p);
    }
    const StrokeStyle style{0.8f, coloured ? 0.1f : 0.13f, 0, 0.4f, 0.95f, 0, -1};
    add_stroke(line, style, {});
}

} // namespace vemo::montage
