// The montage as one filter-graph text: movie sources, the video chain of every main-track clip
// (speed, turn, framing, tilt, grades), the main track with its gaps and transitions, the project
// grade over time, the video overlays, live effects, graphics and titles over it and the [vout]
// output, then the mixed sound and [aout].
// Text building on the caller's thread; sources are probed, the painters write files.
#pragma once

#include "engine/ff/orientation_value.h"
#include "montage/model/montage_project.h"
#include "montage/render/prerender_seam.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::montage {

// The builder's result; the caller owns and deletes the listed temporary files and folders.
struct MontageGraph {
    std::string graph;
    bool has_audio = false; // the text defines [aout]
    std::vector<std::filesystem::path> temp_files;
    std::vector<std::filesystem::path> temp_folders;
    // Graphs the pictures of [vout] pass through in order (VideoStages), each reading
    // kStageInputLabel and ending in [vout]; only when the painters ask for stage_titles.
    std::vector<std::string> video_stages;
};

// Decoder threads of each movie source in an export or a flat-out session. Every source of a
// graph is open at once, and a decoder with one thread per processor keeps a picture buffer per
// thread: two per source decode 1080p faster than the encoder takes it, and the encoder and the
// filters keep the rest of the machine.
constexpr int kSourceDecoderThreads = 2;

// One probed main-track clip, in timeline order.
struct TimelineClipSource {
    std::filesystem::path path;
    double in = 0;       // source seconds
    double out = 0;      // source seconds
    double speed = 1;    // 0.25..4
    double fps = 0;      // the source's rate, else the output rate
    double duration = 0; // timeline seconds: frame_count / output fps
    double tail = 0;     // seconds a slide video's last frame is held beyond the file
    // A still picture (PNG, JPEG, WebP, BMP, TIFF): its one frame repeats from 0 to `out`, so
    // that keyed framing and grades run over the clip's whole length.
    bool still = false;
    ff::Orientation upright; // a still picture's EXIF orientation, applied before the framing
    std::string codec;       // the video codec's FFmpeg name
    std::int64_t frame_count = 1;
    bool has_audio = false;
    int decoder_threads = 0; // 0: as many as the machine offers
};

// Writes the whole graph text for a normalised project with at least one source.
// transition_lengths has one overlap per clip boundary; duration is the timeline's length;
// audio is the audio list (audio clips, then append_overlay_audio's entries). Pictures and
// title texts go to one private run folder listed in temp_folders, which the caller removes.
// Throws std::runtime_error from the painters and the title font lookup (the run folder is
// removed first), std::bad_alloc.
MontageGraph build_montage_graph(const MontageProject& project,
                                 const std::vector<TimelineClipSource>& sources,
                                 const std::vector<AudioClip>& audio,
                                 const std::vector<double>& transition_lengths, double duration,
                                 int pixel_format, int sample_format, bool with_audio,
                                 bool prerender_titles, bool prerender_effects_graphics,
                                 double time_offset);
// The same with other painters (default_prerender_writers() above).
MontageGraph build_montage_graph(const MontageProject& project,
                                 const std::vector<TimelineClipSource>& sources,
                                 const std::vector<AudioClip>& audio,
                                 const std::vector<double>& transition_lengths, double duration,
                                 int pixel_format, int sample_format, bool with_audio,
                                 bool prerender_titles, bool prerender_effects_graphics,
                                 double time_offset, const PrerenderWriters& writers);

// One export window: a run of whole main-track clips whose frames continue the ones before.
struct MontageWindow {
    std::size_t first_clip = 0;
    std::size_t end_clip = 0; // one past the window's last clip
    // A window may begin or end inside a clip, away from its transitions: the first clip shows
    // its chain's frames from first_from_frame on, the last one up to last_to_frame (0: all).
    std::int64_t first_from_frame = 0;
    std::int64_t last_to_frame = 0;
    std::int64_t first_frame = 0; // main-track frames the windows before it delivered
    // The builder's running timeline length before first_clip (main_track_lengths) less
    // first_frame frames: what gaps and overlaps added that no whole frame shows, so that the
    // window's transitions trim the same frames as the whole track's.
    double length_carry = 0;
    double start = 0; // timeline seconds of the window's first frame
    double end = 0;   // timeline seconds where it ends, near enough to choose its layers
};

// Whether clip boundary+1 simply follows clip boundary (no transition drawn across the join):
// where a window may end.
bool joins_plainly(const MontageProject& project, const std::vector<double>& transition_lengths,
                   std::size_t boundary);

// The builder's running timeline length in seconds just before each clip's own length is added
// (after the gap before it), summed as the builder sums it. One per source.
std::vector<double> main_track_lengths(const MontageProject& project,
                                       const std::vector<TimelineClipSource>& sources,
                                       const std::vector<double>& transition_lengths);

// The picture of one window: its clips with the gap after the last (unless the last clip of the
// timeline), frame times continuing from window.first_frame, and every layer over it built for
// the whole timeline from the overlays, graphics, titles and live effects that meet the window.
// The first window of a timeline that ends after its last clip writes what build_montage_graph
// writes for the picture. Throws as build_montage_graph does.
MontageGraph build_montage_window_graph(const MontageProject& project,
                                        const std::vector<TimelineClipSource>& sources,
                                        const std::vector<double>& transition_lengths,
                                        double duration, int pixel_format,
                                        const MontageWindow& window,
                                        const PrerenderWriters& writers);

// The sound of the whole timeline alone, ending in [aout] (has_audio false and no text when
// nothing is audible): the sound build_montage_graph writes. Throws std::bad_alloc only.
MontageGraph build_montage_sound_graph(const MontageProject& project,
                                       const std::vector<TimelineClipSource>& sources,
                                       const std::vector<AudioClip>& audio,
                                       const std::vector<double>& transition_lengths,
                                       double duration, int sample_format);

// One source file trimmed to in..out, timestamps from 0: filter "movie" with ":s=v", "trim" and
// "setpts", or "amovie", "", "atrim", "asetpts". A picture seeks to the key frame before its in
// point when find_key_frame_seek finds one; otherwise an in point past 15 s seeks to 10 s before
// it and trims on the file's own timestamps (media_type 0 video, 1 audio for the probe).
std::string movie_source_chain(const char* filter, const std::filesystem::path& path,
                               int media_type, const char* stream_option, double in, double out,
                               const char* trim_filter, const char* setpts_filter);

// Seconds of the first decoded frame of the best stream of the media type (0 video, 1 audio);
// -1 when none is found within 2000 reads or the file cannot be read. Never throws.
double first_frame_time(const std::filesystem::path& path, int media_type);

// Whether the file is a slide video the editor wrote: stem "slide_..." in a folder "slides".
bool is_slide_video_path(const std::filesystem::path& path);

// The demuxer that reads a still picture by its bytes ("png_pipe" for codec "png"), or null when
// the codec is not a still-picture codec. Named to the movie source, so that a "%d", "*" or "{"
// in the file's name is not read as a numbered or wildcard sequence.
const char* still_picture_demuxer(std::string_view video_codec);

// The xfade transition drawn for a transition name: the name itself when the linked FFmpeg has
// it; else, for the wind, cover and reveal kinds newer FFmpeg added, the smooth or slide
// transition of the same direction; else "fade".
std::string available_xfade_transition(const std::string& name);

} // namespace vemo::montage
