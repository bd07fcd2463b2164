// Clip identities and the bookkeeping that keeps titles, graphics and video overlays attached
// to the clip they follow. Work on the caller's project value only (not on one another thread
// reads); never throw for data reasons.
#pragma once

#include "montage/model/montage_project.h"

namespace vemo {

// Gives every clip a unique non-zero id: the first clip holding an id keeps it; a clip with id 0
// or a repeated id gets a fresh one above the largest id in use (or, once the id space above it
// is used up, the lowest id not in use). No other id changes.
void ensure_clip_ids(MontageProject& project);

// Updates each item's link and moves an item whose linked clip has moved on the timeline since
// the previous call, so it stays at the same moment of the clip's source; then records every
// clip's origin. The first call after a read only records origins and offsets. An unknown
// link_mode acts as the default mode.
void sync_linked_items(MontageProject& project);

} // namespace vemo
