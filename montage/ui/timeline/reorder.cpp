/*
 * Builds the new sequence of old clip indexes, then uses it twice: to refill the clip list and to
 * decide which boundary data survives. Boundary b lies between clips b and b + 1, so it is kept
 * where two adjacent entries are consecutive numbers. The old lists are moved out first, which
 * leaves the project incomplete until the refill ends.
 */
#include "montage/ui/timeline/reorder.h"

#include "montage/model/normalise.h"

#include <numeric>
#include <utility>
#include <vector>

namespace vemo::gui {

void move_clip_with_boundaries(MontageProject& project, int from, int to) {
    const int n = static_cast<int>(project.clips.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    std::vector<Clip> clips = std::move(project.clips);
    std::vector<std::vector<Transition>> transitions = std::move(project.transitions);
    std::vector<double> gaps = std::move(project.timeline_gap);
    std::vector<bool> suppressed = std::move(project.timeline_transition_suppressed);

    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Erasing first makes `to` the index in the final list: with four clips, from 0 to 2 gives 1,
    // 2, 0, 3, and only the boundary between 1 and 2 survives.
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, from);

    project.clips.clear();
    project.clips.reserve(clips.size());
    for (int old_index : order)
        project.clips.push_back(std::move(clips[static_cast<std::size_t>(old_index)]));

    // At least 1, as two different valid indexes need two clips.
    const std::size_t boundaries = static_cast<std::size_t>(n - 1);
    project.transitions.assign(boundaries, {});
    project.timeline_gap.assign(boundaries, 0.0);
    project.timeline_transition_suppressed.assign(boundaries, false);
    for (std::size_t j = 0; j < boundaries; ++j) {
        if (order[j + 1] != order[j] + 1)
            continue;
        // Boundary data read beyond the old lists counts as empty, as normalisation makes it.
        const auto old = static_cast<std::size_t>(order[j]);
        if (old < transitions.size())
            project.transitions[j] = std::move(transitions[old]);
        if (old < gaps.size())
            project.timeline_gap[j] = gaps[old];
        if (old < suppressed.size())
            project.timeline_transition_suppressed[j] = suppressed[old];
    }
    normalise_project(project);
}

} // namespace vemo::gui
