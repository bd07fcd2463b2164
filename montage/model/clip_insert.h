// Putting a new clip onto the main track at a timeline time, into the gap or the clip boundary
// there, with room opened on every track when the gap is too short.
// Changes the caller's project in place (never one another thread reads); nothing throws.
#pragma once

#include "montage/model/montage_project.h"

namespace vemo {

// Inserts `clip` at time t (below 0 counts as 0). The clip fills the free time from t on; when
// that is shorter than the clip, everything from the next clip on, on every track, moves later by
// the difference. The boundary before the new clip loses its transitions. The clip keeps its id
// unless it is 0 or in use; linked items are not touched. Returns true, normalised; false, the
// project unchanged, for a t that is not a number, a project without clips, a clip without
// length, a t inside a clip, or a t after which no clip starts (appending is not this edit).
bool insert_clip_at(MontageProject& project, const Clip& clip, double t);

} // namespace vemo
