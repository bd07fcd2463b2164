// Opening a span of time on every track and laying another project's content into it: range
// insertion itself, the paste of a copied range, and clearing a range while keeping its space.
// Linked items are treated like any other item and their link fields are left alone.
// Value operations on the caller's project (never one another thread reads); nothing throws.
#pragma once

#include "montage/model/montage_project.h"

namespace vemo {

// Opens `length` seconds at timeline time `at` (below 0 counts as 0) on every track and lays
// into it the clips, audio clips, overlays, titles, graphics and grade keyframes of `inserted`
// (its settings, grade, sound and export fields are ignored). Everything from `at` on moves
// later by the length; items across `at` are split, except that a piece shorter than a frame is
// not cut off: an item that starts less than a frame before `at` moves whole, one that ends less
// than a frame after it stays whole. Boundaries inside the inserted block keep their
// transitions; the joins are new. Inserted clips whose ids the target already uses get fresh
// ones, and the inserted items linked to them follow, so the target's linked items stay with the
// target's clips. Normalises and returns true; false, the project untouched,
// when length or at is not a number or the length is below half a frame.
bool insert_project_at(MontageProject& target, const MontageProject& inserted, double length,
                       double at);

// Pastes a copied range of `length` seconds (the range's length, which the copy's own content
// may not fill) at `at`: inserts it, then closes as much of the free space that followed `at` as
// it filled, so content after a gap moves only by what does not fit. False only when the
// insertion is refused.
bool paste_project_at(MontageProject& target, const MontageProject& copied, double length,
                      double at);

// Removes [min(a, b), max(a, b)] (a start below 0 counts as 0) and, when content follows, opens
// the same span again empty, so what follows stays in place; at the end of the timeline the
// project simply gets shorter. False, the project untouched, when the removal changes nothing.
bool clear_project_range(MontageProject& project, double a, double b);

} // namespace vemo
