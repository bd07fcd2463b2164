// Edits of single clips: moving a main-track clip, splitting a clip or an audio clip, trimming a
// clip's out point, the part of a clip between two times, and counting or deleting the titles,
// graphics and video overlays linked to a clip.
// Each edit changes the caller's project in place (never one another thread reads) and returns
// true when it changed it, normalised; false, leaving it exactly as it was, when it is refused
// (index out of range, time not a number, the reasons given below). Nothing throws.
// Linked items are not moved here: the caller runs sync_linked_items afterwards.
#pragma once

#include "montage/model/montage_project.h"

#include <cstddef>
#include <cstdint>

namespace vemo {

// One frame of the project, 1 / clamp(fps, 1, 120) (30 fps for a rate that is not a number):
// the shortest piece an edit may leave.
double project_frame_duration(const MontageProject& project);

// Moves clip `index` to timeline time new_start (>= 0); every other clip keeps its place, the
// space left becomes a gap and the moved clip's boundaries are new (no transitions). Refused
// when it would overlap another clip by more than 1e-6 s, or would need a gap longer than an
// hour (the longest a project keeps) before it or after it. Moving onto its own start within 1e-6
// changes nothing and returns true. new_index receives the clip's place in the re-sorted track
// (`index` when refused).
bool move_clip_to(MontageProject& project, std::size_t index, double new_start,
                  std::size_t& new_index);

// Splits clip `index` at source time source_time into two clips meeting without a gap. Each part
// keeps at least one frame of the timeline; the keyframes, grade keyframes and sound fades are
// shared out so that the two parts play exactly as the clip did, with the state at the cut
// holding on both sides. The second part gets a fresh id; both keep the clip's origin.
bool split_clip(MontageProject& project, std::size_t index, double source_time);

// Splits audio clip `index` at timeline time t; both parts are at least 0.05 s long. The first
// loses its fade-out and the second its fade-in; volume keyframes hold the state at the cut.
bool split_audio_clip(MontageProject& project, std::size_t index, double t);

// Sets the out point of clip `index` without moving anything or normalising: the primitive
// behind trim_clip_out. Refused below one frame of the timeline, beyond the source (a generated
// slide may run up to an hour past its in point) and when the out point would not change.
bool set_clip_out(MontageProject& project, std::size_t index, double out);

// Trims the out point of clip `index`. The clips after it keep their places: the gap after the
// clip absorbs the change, and a boundary with transitions stops overlapping. Lengthening an
// ordinary clip beyond that gap is refused; a generated slide or a still picture pushes the
// following clips later, and titles and graphics on them move with them unless they are never
// linked. Titles and graphics that ended with the slide (within 1.5 frames) keep ending with it.
bool trim_clip_out(MontageProject& project, std::size_t index, double out);

// Swaps clip `index` with the clip after it (Move up and Move down). The joins of the track stay
// where they were, each with its transitions, gap and suppressed flag: only the two clips change
// places. Refused when there is no clip after it.
bool swap_with_next_clip(MontageProject& project, std::size_t index);

// The part of a clip between `from` and `to`, measured in timeline seconds from its start: in
// and out scaled by its speed, keyframes and grade keyframes cut with the states at both edges,
// a sound fade kept only at an edge the part shares with the clip.
Clip clip_subrange(const Clip& clip, double from, double to);

// Erases clip `index` (nothing outside the list) with the two boundaries that touched it; the
// boundary that now joins its former neighbours starts empty (no transitions, no gap, not
// suppressed). Normalises.
void remove_clip(MontageProject& project, std::size_t index);

// Titles, graphics and video overlays whose link_clip is clip_id, whatever their link mode; 0
// for clip_id 0.
std::size_t count_linked_items(const MontageProject& project, std::uint64_t clip_id);
// Erases them, keeping the order of the rest; nothing for clip_id 0.
void remove_linked_items(MontageProject& project, std::uint64_t clip_id);

} // namespace vemo
