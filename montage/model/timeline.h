// Timeline arithmetic of a montage project: item lengths, where each main-track clip starts, the
// overlap of a boundary's transitions, the project's duration, the free space at a time, frame
// snapping, timecode text and the test for the editor's own slide clips.
// Pure functions that only read; they never fail or throw and cache nothing. Safe from any thread
// on a project no thread changes.
#pragma once

#include "montage/model/montage_project.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vemo {

// Source time where an item ends: `out` when in < out, else `source_duration` (to the end).
double effective_out(double in, double out, double source_duration);

// Timeline length in seconds (>= 0): the source span divided by the speed, where a speed not
// above 0 counts as 1 and the result is clamped to 0.25..4.
double clip_length(const Clip& clip);
// Source span in seconds (>= 0); these items have no speed.
double audio_clip_length(const AudioClip& clip);
double overlay_length(const VideoOverlay& overlay);

// clip_length of clip `index`; 0 beyond the list.
double clip_length_at(const MontageProject& project, std::size_t index);
// Start of clip `index`; for an index at or beyond the clip count, the end of the main track.
double clip_timeline_start(const MontageProject& project, std::size_t index);
// clip_timeline_start of every clip in one walk.
std::vector<double> clip_timeline_starts(const MontageProject& project);
// Entry `boundary` of timeline_gap; 0 beyond the list.
double timeline_gap_after(const MontageProject& project, std::size_t boundary);
// Seconds by which the clip after `boundary` is pulled earlier: the summed durations of the
// boundary's non-cut transitions, at most half the shorter neighbour; 0 when the boundary has a
// gap, is suppressed or has no clip after it.
double transition_overlap(const MontageProject& project, std::size_t boundary);
// Length of the montage (>= 0). Only the main track counts.
double project_duration(const MontageProject& project);

// Empty time from t to the next item start on any track; 0 when an item covers t (1e-6 s
// tolerance); +infinity when nothing starts after t.
double free_space_at(const MontageProject& project, double t);

// t rounded to the nearest frame of fps (halves away from zero); 0 for a t that is not finite.
// An fps that is not finite counts as 30; it is clamped to 1..120.
double snap_to_frame(double t, double fps);

// "HH:MM:SS" or "HH:MM:SS.mmm", with "-" before a negative time; hours are not wrapped. A value
// that is not a number reads as 0; magnitudes beyond what 64-bit milliseconds hold are capped.
std::string format_timecode(double seconds, bool with_ms);

// Whether the clip's source is a still picture by its name (PNG, JPEG, WebP, BMP, TIFF, any
// case): one frame that the export holds for as long as the clip lasts.
bool is_still_picture_clip(const MontageProject& project, std::size_t index);
// The same test on a file name.
bool is_still_picture_path(const std::filesystem::path& source);

// Whether clip `index` is a slide video the editor rendered itself: a file named "slide_..." in a
// folder named "slides" (both exact). False beyond the list.
bool is_generated_slide_clip(const MontageProject& project, std::size_t index);

} // namespace vemo
