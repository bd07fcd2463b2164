// The clips' own sound of a long timeline, a few clips at a time: each window's clip chains run
// as a small graph of their own and meet the next window's through the crossfade or plain join
// the whole track has there, so only the sources near the current time are open and every sample
// is the one-graph track's. The mix over it (music, audio list, fades) takes it from a buffer
// source. One object belongs to the thread that pulls it.
#pragma once

#include "engine/ff/holders.h"
#include "montage/model/montage_project.h"
#include "montage/render/montage_graph.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
}

struct AVFrame;

namespace vemo::montage {

struct SoundWindow {
    std::size_t first_clip = 0;
    std::size_t end_clip = 0; // one past the window's last clip
};

// Windows of whole clips in timeline order. A window ends once it has run window_seconds or
// holds window_clips clips, but only before a clip whose sound passes untouched between the
// crossfades at its two ends: there the joins of the whole track regroup without changing a
// sample. One window for window_seconds <= 0 or when no such clip comes.
std::vector<SoundWindow> plan_clip_sound_windows(const std::vector<TimelineClipSource>& sources,
                                                 const std::vector<double>& transition_lengths,
                                                 double window_seconds, std::size_t window_clips);

// The instance name of the buffer source in the mix graph that takes the clip sound (FFmpeg names
// a parsed "abuffer@x" instance by the whole text).
inline constexpr const char* kClipSoundSourceName = "abuffer@vemo_clip_sound";

// The sound graph over the windowed clip sound: the mix write_montage_sound writes after the
// clip sound, ending in [aout], fed by the buffer source kClipSoundSourceName (48 kHz stereo in
// sample_format, pts in samples). Throws std::bad_alloc only.
std::string clip_sound_mix_graph(const MontageProject& project, const std::vector<AudioClip>& audio,
                                 double duration, int sample_format);

class ClipSoundWindows {
public:
    // The project, sources and lengths are held by reference and outlive the object; windows
    // come from plan_clip_sound_windows over the same sources.
    ClipSoundWindows(const MontageProject& project, const std::vector<TimelineClipSource>& sources,
                     const std::vector<double>& transition_lengths,
                     std::vector<SoundWindow> windows, int sample_format);

    // The next run of clip sound into frame (its old content released), pts counting samples
    // from 0 at 48 kHz; false after the last sample. Throws vemo::ff::MediaError or
    // std::runtime_error when a window's graph fails, std::bad_alloc.
    bool next(AVFrame* frame);

private:
    void open_window(std::size_t k);
    void open_join(double overlap);
    int pull(AVFrame* frame);

    const MontageProject& project_;
    const std::vector<TimelineClipSource>& sources_;
    const std::vector<double>& transition_lengths_;
    const std::vector<SoundWindow> windows_;
    const int sample_format_;
    std::size_t window_ = 0;
    ff::FilterGraphPtr clips_graph_; // the current window's clips
    AVFilterContext* clips_sink_ = nullptr;
    // The join into the current window, while it runs: the last window's held tail crossfaded
    // into this window's first samples, then this window passed through.
    ff::FilterGraphPtr join_graph_;
    AVFilterContext* join_head_ = nullptr;
    AVFilterContext* join_sink_ = nullptr;
    bool head_closed_ = false;
    std::int64_t head_pts_ = 0;
    // Samples not yet handed out; the last holdback_ of a window wait for the next join.
    ff::AudioFifoPtr held_;
    int holdback_ = 0;
    ff::FramePtr pulled_;
    ff::FramePtr fed_;
    bool ended_ = false;
    std::int64_t samples_out_ = 0;
};

} // namespace vemo::montage
