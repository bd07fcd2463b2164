// Reordering the main track: a clip taken out of the clip list and put back at another index,
// with the boundary data (transitions, gaps, suppressed flags) kept only where two clips stay
// neighbours in the same order. Works on the caller's project value; never throws.
#pragma once

#include "montage/model/montage_project.h"

namespace vemo::gui {

// Moves clip `from` to index `to` and normalises; nothing (not even normalising) when either is
// not a clip index or they are equal.
void move_clip_with_boundaries(MontageProject& project, int from, int to);

} // namespace vemo::gui
