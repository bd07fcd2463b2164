// The sound section of the montage graph: clip sound laid end to end like the picture, music
// ducked under it, audio clips and overlay sound placed to the sample, one mix with the project
// fades ending in [aout]; plus the tempo chain and the overlay-sound step the callers run first.
// Text building on the caller's thread; append_overlay_audio and the source chains probe files.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/render/montage_graph.h"

#include <ostream>
#include <string>
#include <vector>

namespace vemo::montage {

// "atempo=..." filters, each followed by a comma, that change a sound's speed by the factor
// (clamped to 0.25..4) in steps within atempo's own 0.5..2. Never throws except std::bad_alloc.
std::string atempo_chain(double speed);

// Appends one AudioClip per audible video overlay (volume above 0, an existing source with an
// audio stream and a usable span). A probe that throws leaves the overlay out. Returns whether
// it appended any. Never throws except std::bad_alloc.
bool append_overlay_audio(const MontageProject& project, std::vector<AudioClip>& audio);

// The amovie options that let FFmpeg 5.1 read the file's sound: for MP2 (and MP1) sound, a
// decoder list for the stream probe; "" for every other file and for one that cannot be probed.
std::string sound_decoder_options(const std::filesystem::path& path);

// The source chain of one sound, "amovie" from in to out, on the same origin as the file's
// picture: a file whose sound starts after its first video frame gets that much silence first
// and one whose sound starts earlier is trimmed on the shared clock.
std::string sound_source_chain(const std::filesystem::path& path, double in, double out);

// Writes the sound chains and [aout]; returns whether [aout] was written (false when nothing is
// audible). duration is the timeline length, sample_format FFmpeg's output sample format.
// Throws std::bad_alloc only.
bool write_montage_sound(std::ostream& graph, const MontageProject& project,
                         const std::vector<TimelineClipSource>& sources,
                         const std::vector<AudioClip>& audio,
                         const std::vector<double>& transition_lengths, double duration,
                         int sample_format, double time_offset);

// Whether the clips' own sound is heard: a clip with sound and the project's clip sound on.
bool has_clip_sound(const MontageProject& project, const std::vector<TimelineClipSource>& sources);

// The clip sound's length of transition boundary (0 past the list), and the filter that
// crossfades two clips' sound over it.
double clip_sound_overlap(const std::vector<double>& transition_lengths, std::size_t boundary);
std::string clip_sound_crossfade(double overlap);

// The clip sound of clips [first, end) alone, ending in [aout]: their chains and joins as
// write_montage_sound writes them, with the leading gap when first is 0 and the gap after clip
// end - 1 when another clip follows. Throws std::bad_alloc only.
void write_clip_sound_window(std::ostream& graph, const MontageProject& project,
                             const std::vector<TimelineClipSource>& sources,
                             const std::vector<double>& transition_lengths, std::size_t first,
                             std::size_t end, int sample_format);

// What write_montage_sound writes after the clip sound (music and ducking, the audio list, the
// project fades, [aout]) over the clip sound of the filter clip_sound_source, a source the
// caller feeds (its text without a label). Throws std::bad_alloc only.
void write_sound_mix_over(std::ostream& graph, const MontageProject& project,
                          const std::vector<AudioClip>& audio, double duration, int sample_format,
                          const std::string& clip_sound_source);

} // namespace vemo::montage
