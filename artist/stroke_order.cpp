// Drawing order: kinds in ascending number; inside a kind, outwards from the centre of interest
// in rings of 110 pixels swept by angle, every second ring backwards, each outline kept whole.
#include "artist/drawing_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo::montage {

namespace {

// A stretch of neighbouring strokes sharing kind and group, sorted as one unit so that an outline
// is never split.
struct StrokeRun {
    int64_t first = 0;
    int64_t count = 0;
    int64_t key = 0;
    float tie = 0;
};

} // namespace

// Only the stroke records move. Their first_point indices still hold because the shared points
// array stays untouched.
void DrawingState::order_strokes() {
    std::vector<StrokeRun> runs;
    const int64_t total = static_cast<int64_t>(strokes.size());
    for (int64_t i = 0; i < total;) {
        int64_t end = i + 1;
        while (end < total && strokes[end].kind == strokes[i].kind &&
               strokes[end].group == strokes[i].group)
            ++end;
        const DrawingStroke& lead = strokes[i];
        // The middle point of the first stroke places the whole run.
        const StrokePoint& p = points[lead.first_point + lead.point_count / 2];
        const float dx = p.x - focus_x, dy = p.y - focus_y;
        const int64_t ring = static_cast<int64_t>(std::hypot(dx, dy) / 110);
        const double f =
            (std::atan2(double(dy), double(dx)) + std::numbers::pi) / (2 * std::numbers::pi);
        // Ring 2 has 10 sectors, so a point level with the focus on its right has f = 0.5 and
        // lands in sector 5.
        int64_t sector =
            std::min<int64_t>(static_cast<int64_t>(f * std::max<int64_t>(1, 5 * ring)), 999);
        if (ring % 2 == 1)
            sector = 999 - sector;
        // Kind 7, ring 2, sector 5 gives 70020005. The parts cannot overlap while the ring stays
        // below 1000.
        runs.push_back(
            {i, end - i, lead.kind * int64_t{10000000} + ring * 10000 + sector, p.x + p.y});
        i = end;
    }
    // Runs equal in key and tie keep the order in which they were laid.
    std::stable_sort(runs.begin(), runs.end(), [](const StrokeRun& a, const StrokeRun& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.tie < b.tie;
    });
    std::vector<DrawingStroke> ordered;
    ordered.reserve(strokes.size());
    for (const StrokeRun& run : runs)
        ordered.insert(ordered.end(), strokes.begin() + run.first,
                       strokes.begin() + run.first + run.count);
    strokes = std::move(ordered);
}

} // namespace vemo::montage
