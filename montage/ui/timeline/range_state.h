// The timeline's selected range and the range clipboard: the range is kept with
// start <= end, both 0 once cleared; the clipboard is the copied part of the project shifted
// to start at 0, untouched by undo and redo. Plain data; user-interface thread only.
#pragma once

#include "montage/model/montage_project.h"

namespace vemo::gui {

struct TimelineRange {
    bool active = false;
    double start = 0;
    double end = 0;
    bool clip_valid = false;
    MontageProject clip;
    double clip_length = 0;
};

} // namespace vemo::gui
