// The record of a running preview session: its filter graph, sinks and frames, its place in the
// timeline and the windows after it. Private to the render module (its .cpp files and tests);
// other modules hold a session through preview_session.h alone. Thread rule as there.
#pragma once

#include "engine/ff/holders.h"
#include "montage/render/preview_session.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace vemo::montage {

struct PreviewWindows;

// One running preview graph.
struct PreviewSession {
    ff::FilterGraphPtr graph;
    AVFilterContext* video_sink = nullptr; // "vemo_preview_video_sink"
    AVFilterContext* audio_sink = nullptr; // "vemo_preview_audio_sink"; null without audio
    ff::FramePtr video_frame;
    ff::FramePtr audio_frame; // none without audio
    std::vector<std::filesystem::path> temp_files;
    std::vector<std::filesystem::path> temp_folders;
    bool video_ended = false;
    bool audio_ended = true; // true from the start without audio
    bool has_audio = false;
    double frame_duration = 1.0 / 30; // seconds per preview frame
    double audio_clock = 0;           // graph seconds up to which audio has been delivered
    double start_offset = 0;          // timeline seconds at the graph's time 0
    double duration = 0;              // seconds the graph runs, from its time 0
    std::string graph_text;           // the configured text, for tools that replay it
    // Timeline seconds where this graph's window ends (frames and samples from there on come
    // from the next window's graph); infinity for the last window.
    double window_end = std::numeric_limits<double>::infinity();
    std::shared_ptr<PreviewWindows> windows; // the windows after this one; null for the last
    // A window built ahead reads its first chunk while the one before still plays, so that the
    // switch only hands it over; empty once handed over.
    std::optional<PreviewChunk> primed;
    std::int64_t video_frames_read = 0;       // frames taken from the video sink so far
    std::int64_t video_frames_read_ahead = 0; // of them, while it was built ahead
};

} // namespace vemo::montage
