// Edits of a time range across every track at once: cutting a range out and closing the gap,
// copying a range into a project of its own, the parts of audio clips and video overlays
// between two times, and the rebuild of the main track from cut pieces that the range edits
// share (range_paste.h uses it too). Titles, graphics and overlays linked to a clip are cut and
// moved like any other item; their link fields are not read or changed.
// Value operations on the caller's project (never one another thread reads); nothing throws.
#pragma once

#include "montage/model/montage_project.h"

#include <cstddef>
#include <vector>

namespace vemo {

// Where a piece of the main track comes from, relative to the edit point.
struct ClipPieceGroup {
    static constexpr int before = 0;   // lies before the edit point
    static constexpr int inserted = 1; // comes from an inserted project
    static constexpr int after = 2;    // lies after the edit point
};

// A clip, or the cut part of one, as it will stand on the rebuilt track.
struct ClipPiece {
    Clip clip;
    double start = 0; // on the new timeline
    int group = ClipPieceGroup::before;
    std::size_t source_index = 0; // index of its clip in its group's source project
    bool keeps_start = true;      // begins where its source clip began
    bool keeps_end = true;        // ends where its source clip ended
};

// Replaces the clips, the three per-boundary lists and the leading gap with the pieces in order.
// A boundary between two pieces that were neighbours in their source, both keeping the edge they
// share, keeps its transitions, gap and suppressed flag from `outer` (groups before and after)
// or `inserted`; every other boundary is new: no transitions, not suppressed, its gap the
// distance between the pieces. The sources may be the project itself; without `inserted`, pieces
// of that group get new boundaries. Does not normalise.
void rebuild_clip_track(MontageProject& project, std::vector<ClipPiece> pieces,
                        const MontageProject& outer, const MontageProject* inserted = nullptr);

// Removes [min(a, b), max(a, b)] from every track (a start below 0 counts as 0) and closes the
// gap: what lies after the range moves back by its length; items meeting it are cut, leaving no
// piece shorter than a frame, and titles and graphics are shortened, never split. True when
// anything changed, the project then normalised. False, the project untouched, for a bound that
// is not a number, a range shorter than half a frame, or a range with nothing in it or after it.
bool remove_project_range(MontageProject& project, double a, double b);

// A copy of the project holding only [min(a, b), max(a, b)], moved to start at 0, with no
// document path. Bounds the removal refuses leave the corresponding part in the copy.
MontageProject copy_project_range(const MontageProject& project, double a, double b);

// The part of an audio clip between the item-local times from and to, placed at new_start;
// volume keyframes (when it has any) hold the states at both edges; a fade is kept only at an
// edge the part shares with the clip.
AudioClip audio_clip_subrange(const AudioClip& clip, double from, double to, double new_start);
// The same for a video overlay, which has no fades.
VideoOverlay overlay_subrange(const VideoOverlay& overlay, double from, double to,
                              double new_start);

} // namespace vemo
