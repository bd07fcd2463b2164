// Exporting a montage project to one MP4, Matroska or WebM file: source checks, encoders with
// fall-back, one filter graph for the whole timeline, encoding and muxing, with stages, progress
// and log lines through callbacks and a cancel flag another thread may set.
// One synchronous call on the caller's thread; the callbacks run on it too.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/model/montage_project.h"
#include "montage/render/montage_graph.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct AVFrame;

namespace vemo::ff {
struct MediaInfo;
} // namespace vemo::ff

namespace vemo::montage {

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string message; // the error text; "Export cancelled."; empty on success
};

enum class ExportStage : int {
    checking_sources = 0,
    opening_video_encoder = 1,
    preparing_titles = 2,
    opening_sources = 3,
    seeking = 4,
    rendering = 5,
    finishing = 6,
    none = 7,
};

// Each may be empty.
struct ExportCallbacks {
    std::function<void(double fraction, double remaining_seconds)> progress;
    std::function<void(const std::string& text)> log_line;
    std::function<void(ExportStage stage, int done, int total)> stage;
    // The whole graph text once it is built, for developer tools that replay it (the first
    // window's picture and the sound when the timeline is rendered in windows).
    std::function<void(const std::string& text)> graph_text;
    // Every picture as it goes to the video encoder and every run of samples as it goes into
    // the audio encoder's queue, for tools and tests that compare renders.
    std::function<void(const AVFrame& frame)> video_frame;
    std::function<void(const AVFrame& frame)> audio_samples;
};

struct ExportStageTracker {
    ExportStage stage = ExportStage::none;
    std::chrono::steady_clock::time_point stage_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point run_start = stage_start;
    const ExportCallbacks* callbacks = nullptr;
};

// "checking the source files" ... "finishing the file"; "working" for none and other values.
const char* export_stage_name(ExportStage stage);

// Logs the time of a stage that ends and the start of the new one (logger only), then calls the
// stage callback, also when the stage does not change.
void set_export_stage(ExportStageTracker& tracker, ExportStage stage, int done, int total);

// The line to the log-line callback, then to the logger at info under "montage".
void export_log(const ExportCallbacks& callbacks, const std::string& text);

// Removes every path recursively; errors are ignored.
void remove_temp_paths(const std::vector<std::filesystem::path>& paths) noexcept;

// Whether both name one existing file (false for an empty source or any file-system error).
bool is_same_file(const std::filesystem::path& output, const std::filesystem::path& source);

// A source's length in seconds: the video stream's duration, else the container's, else 0.
double media_source_length(const ff::MediaInfo& info);

// The length of a still picture clip whose out point is not set, as the editor imports one.
inline constexpr double kStillPictureSeconds = 5;

// Whether the file is a still picture: an image file name whose one video stream has a
// still-picture codec and no sound.
bool is_still_picture(const std::filesystem::path& path, const ff::MediaInfo& info);

// One main-track clip as the graph builder reads it, at the output frame rate fps.
TimelineClipSource timeline_clip_source(const Clip& clip, const ff::MediaInfo& info, double fps);

// The overlap of every clip boundary (clamped to half the shorter neighbour) and the timeline's
// length from the leading gap, the clips, the overlaps and the gaps. Empty for no clips.
struct TimelinePlan {
    std::vector<double> transition_lengths;
    double duration = 0;
};
TimelinePlan plan_montage_timeline(const MontageProject& project,
                                   const std::vector<TimelineClipSource>& clips);

// How long an export window runs before it may end, and how many clips it holds at most: the
// sources of one window are open at once, so memory follows these, not the project's length.
inline constexpr double kExportWindowSeconds = 8;
inline constexpr std::size_t kExportWindowClips = 6;

// The windows an export renders in turn, in timeline order; one window for a short timeline or
// for window_seconds <= 0. A window ends at the first clip boundary without a transition once it
// has run window_seconds or holds window_clips clips, else inside a clip away from both of its
// transitions; no clip is cut twice, so none is decoded more than twice over. first_frame, start
// and end are for the run to set; length_carry holds the builder's running length at the window's
// start.
std::vector<MontageWindow> plan_export_windows(const MontageProject& project,
                                               const std::vector<TimelineClipSource>& clips,
                                               const std::vector<double>& transition_lengths,
                                               double window_seconds, std::size_t window_clips);

// The whole export; the caller's project is copied at once and never changed. settings replace
// the project's own export settings. Every std::exception ends in the result. The file is written
// as "<stem>.vemo-tmp<ext>" beside the output and renamed over it after the trailer; on failure
// or cancel that temporary is removed and an earlier file at the output stays as it was.
// The timeline is rendered in windows of window_seconds (plan_export_windows), every window's
// frames going into the one encoder in order, while the sound of the whole timeline runs as a
// graph of its own, which takes the clips' sound in windows of whole clips
// (plan_clip_sound_windows) when it has more than one; a timeline of one window is one graph, as
// it always was.
ExportResult run_montage_export(const MontageProject& project, const std::filesystem::path& output,
                                const ExportSettings& settings, const ExportCallbacks& callbacks,
                                const CancelToken* cancel,
                                double window_seconds = kExportWindowSeconds);

} // namespace vemo::montage
