/*
 * Places a new clip on the main track by finding the first clip that starts at or after the wanted
 * time, opening room in front of it if needed, and rewriting the boundaries on both sides. All of
 * this happens on a normalised copy that replaces the project at the end.
 */
#include "montage/model/clip_insert.h"

#include "montage/model/normalise.h"
#include "montage/model/range_paste.h"
#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>

namespace vemo {

namespace {

constexpr double kPlaceTolerance = 1e-6;

double clip_end(const MontageProject& project, std::size_t index) {
    return clip_timeline_start(project, index) + clip_length(project.clips[index]);
}

} // namespace

bool insert_clip_at(MontageProject& project, const Clip& clip, double t) {
    const double length = clip_length(clip);
    if (!std::isfinite(t) || project.clips.empty() || !(length > 0))
        return false;
    // Worked on a copy so that a refusal leaves even an unnormalised project as it was.
    MontageProject work = project;
    normalise_project(work);
    t = std::max(t, 0.0);

    const std::vector<double> starts = clip_timeline_starts(work);
    std::size_t next = 0;
    // Stops at the first clip starting at t or later, within the tolerance. With clips at 0-4 and
    // 6-9, t = 4.5 gives next = 1, and t = 3 is refused as inside the first.
    while (next < starts.size() && starts[next] < t - kPlaceTolerance) {
        if (starts[next] + clip_length(work.clips[next]) > t + kPlaceTolerance)
            return false;
        ++next;
    }
    if (next == starts.size())
        return false;

    // For t = 4.5 and the next clip at 6, room is 1.5; a clip of length 2 makes an empty insertion
    // of 0.5 s at 6.
    const double room = starts[next] - t;
    if (length > room + kPlaceTolerance)
        insert_project_at(work, MontageProject{}, length - room, starts[next]);
    // Read after the room was opened and before the boundary in front is rewritten, as both change
    // where the next clip starts.
    const double gap_after = std::max(clip_timeline_start(work, next) - (t + length), 0.0);

    const std::size_t boundaries = work.clips.size() - 1;
    work.transitions.resize(boundaries);
    work.timeline_gap.resize(boundaries, 0.0);
    work.timeline_transition_suppressed.resize(boundaries, false);
    if (next > 0) {
        const std::size_t before = next - 1;
        work.timeline_gap[before] = std::max(t - clip_end(work, before), 0.0);
        work.transitions[before].clear();
        work.timeline_transition_suppressed[before] = false;
    } else {
        work.timeline_leading_gap = t;
    }
    const auto at = static_cast<std::ptrdiff_t>(next);
    // `clip` may belong to the project itself: the insertion goes into the copy, so the reference
    // stays valid.
    work.clips.insert(work.clips.begin() + at, clip);
    // A copy of a clip further on would otherwise keep the id, and the items linked to the
    // original would follow the copy.
    const bool id_in_use = std::any_of(work.clips.begin(), work.clips.end(), [&](const Clip& c) {
        return &c != &work.clips[next] && c.id == clip.id;
    });
    if (id_in_use)
        work.clips[next].id = 0;
    work.transitions.insert(work.transitions.begin() + at, std::vector<Transition>{});
    work.timeline_gap.insert(work.timeline_gap.begin() + at, gap_after);
    work.timeline_transition_suppressed.insert(work.timeline_transition_suppressed.begin() + at,
                                               false);
    normalise_project(work);
    project = std::move(work);
    return true;
}

} // namespace vemo
