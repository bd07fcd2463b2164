// Normalisation of a montage project: brings every bounded field back inside its bounds,
// replaces values that are not numbers, fills empty names, keeps the per-boundary lists in step
// with the clips, drops invalid transitions and sorts and de-duplicates keyframe lists.
// Every path that changes a project ends here. Works on the caller's value only (not to be called
// on a project another thread reads); never throws for data reasons and allocates nothing beyond
// the sizes the project already has.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/montage_project.h"

namespace vemo {

// Upper bound of every time and length field (seconds, a little over 115 days): far beyond any
// real montage, small enough that sums over a timeline stay finite and frame and millisecond
// counts fit 64-bit integers.
inline constexpr double kMaxTime = 1e7;

// Longest motion path kept, in points.
inline constexpr std::size_t kMaxPathPoints = 65536;

// Brightness, contrast, saturation and grain into their bounds; the looks are left alone.
void clamp_grade(Grade& grade);

// Normalises in place. While a main-track clip plays to the end of a source whose length is not
// known yet (source_duration 0, as after a read before the media are probed), the clamps that
// depend on the project duration (audio clip starts, graphic animation durations) are left
// alone; they apply once the durations are filled.
void normalise_project(MontageProject& project);

} // namespace vemo
