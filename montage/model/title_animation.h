// How a title moves while it is shown: the transform of its entrance, emphasis and exit at a
// time, and the timing that maps its local time to its progress along its motion path.
// Times are local: seconds since the title's start. Pure functions; safe from any thread.
#pragma once

#include "montage/model/title_records.h"

#include <vector>

namespace vemo {

// The animated transform of a title; the defaults are the neutral transform.
struct TitleTransform {
    double opacity = 1;  // multiplies the title's opacity, 0..1
    double offset_x = 0; // fraction of the frame width, positive to the right
    double offset_y = 0; // fraction of the frame height, positive downwards
    double scale = 1;    // about the title's centre
    double rotation = 0; // degrees

    bool operator==(const TitleTransform&) const = default;
};

// Entrance, exit and emphasis at local time t, plus the title's own rotation. Phases last their
// duration over the animation speed (0.25..4), at least 0.05 s and at most the title's length
// (itself at least 0.05 s). A fading exit multiplies the fading entrance's opacity. The
// `animations` list plays no part here.
TitleTransform title_transform_at(const Title& title, double t);

// One piece of the piecewise-linear map from local time to path progress.
struct PathTimingSegment {
    double start = 0;
    double end = 0;
    double progress_at_start = 0; // 0..1
    double progress_per_second = 0;

    bool operator==(const PathTimingSegment&) const = default;
};

// The title's span cut at its keyframes, each piece moving at the path speed of the state in its
// middle. Consecutive pieces with the same text, font file and path form one group that runs its
// path from 0 to 1: faster pieces reach the end early, and rates too slow to get there within the
// group are stretched so that they do. Empty only for a title whose times are not numbers.
std::vector<PathTimingSegment> title_path_timing(const Title& title);

// Progress along the path at local time t, 0..1; 0 up to the first piece's start.
double title_path_progress_at(const Title& title, double t);

} // namespace vemo
