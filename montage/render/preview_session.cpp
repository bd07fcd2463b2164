#include "montage/render/preview_session_state.h"

#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/range_edits.h"
#include "montage/model/timeline.h"
#include "montage/render/graph_config.h"
#include "montage/render/montage_export.h"
#include "montage/render/montage_graph.h"
#include "montage/render/montage_sound.h"
#include "montage/render/rgb32_row.h"
#include "montage/render/source_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 48000;
// The export run's bound on rounds in which the graph delivers nothing.
constexpr int kIdleRoundLimit = 5000;
// Threads of a paced session: enough for a 4K source at 30 frames a second with room to spare.
constexpr int kPacedDecoderThreads = 4;
constexpr int kPacedGraphThreads = 2;

void fail(const std::string& text) {
    throw std::runtime_error(text);
}

// A pipe or device would hold the probe for ever; only a regular file counts.
bool file_exists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error) && !error;
}

// The probed info of an existing file; nullopt when it is missing or cannot be read.
std::optional<ff::MediaInfo> try_probe(const fs::path& path) {
    if (!file_exists(path))
        return std::nullopt;
    try {
        return ff::probe_media(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each file probed once: a long project uses the same few sources over and over.
class ProbedFiles {
public:
    const std::optional<ff::MediaInfo>& info(const fs::path& path) {
        auto at = seen_.find(path);
        if (at == seen_.end())
            at = seen_.emplace(path, try_probe(path)).first;
        return at->second;
    }

private:
    std::map<fs::path, std::optional<ff::MediaInfo>> seen_;
};

template <typename Item> void fill_visual_length(Item& item, ProbedFiles& probed) {
    if (item.out > item.in || item.source_duration > 0)
        return;
    const std::optional<ff::MediaInfo>& info = probed.info(item.source);
    item.source_duration = info ? media_source_length(*info) : 0;
}

double container_seconds(const ff::MediaInfo& info) {
    return info.duration_us >= 1 ? static_cast<double>(info.duration_us) / 1e6 : 0;
}

// Even, never enlarged, at least 2.
int reduced_side(int side, double scale) {
    return std::max(2, 2 * static_cast<int>(std::floor(side * scale / 2)));
}

// Lengths the cuts need: a source that cannot be probed counts as length 0.
void fill_lengths(MontageProject& copy) {
    ProbedFiles probed;
    for (Clip& clip : copy.clips)
        fill_visual_length(clip, probed);
    for (VideoOverlay& overlay : copy.video_overlays)
        fill_visual_length(overlay, probed);
    for (AudioClip& clip : copy.audio_clips) {
        if (clip.out > clip.in || clip.source_duration > 0)
            continue;
        const std::optional<ff::MediaInfo>& info = probed.info(clip.source);
        clip.source_duration = info ? container_seconds(*info) : 0;
    }
}

// [t, end) of a project whose lengths are filled, shifted so that t becomes 0: titles meeting it
// kept whole, the grade in effect at t first, no fade-in of the project sound.
MontageProject cut_filled_project(const MontageProject& filled, double t, double end) {
    MontageProject result = copy_project_range(filled, t, end);
    result.titles.clear();
    for (const Title& title : filled.titles) {
        if (!(title.end > t + 1e-9) || !(title.start < end))
            continue;
        Title shifted = title;
        shifted.start -= t;
        shifted.end -= t;
        result.titles.push_back(std::move(shifted));
    }
    if (!filled.grade_keyframes.empty()) {
        result.grade_keyframes.clear();
        result.grade_keyframes.push_back(
            GradeKeyframe{0, grade_at(filled.grade, filled.grade_keyframes, t)});
        for (const GradeKeyframe& k : filled.grade_keyframes)
            if (k.time > t + 1e-9)
                result.grade_keyframes.push_back(GradeKeyframe{k.time - t, k.grade});
    }
    result.audio.fade_in = 0;
    return result;
}

// One window that the timeline goes on after: the project sound fades neither in (unless the
// window opens the timeline) nor out at its end.
MontageProject project_window(const MontageProject& filled, double a, double b) {
    MontageProject result = cut_filled_project(filled, a, b);
    if (a <= 0.001)
        result.audio.fade_in = filled.audio.fade_in;
    result.audio.fade_out = 0;
    return result;
}

// One of the export's window cuts: where it lies and, for a cut at a plain join, how far into the
// clip after it the cut may move (0 for a cut inside a clip, already clear of its transitions).
struct WindowCut {
    double at = 0;   // timeline seconds
    double room = 0; // seconds
};

// The export's window cuts, ascending, for a normalised project whose lengths are filled, taken
// from the model's lengths so that no source is opened to plan them.
std::vector<WindowCut> window_cuts(const MontageProject& project, double window_seconds) {
    // Frames a moved cut keeps clear of the transition at the clip's end.
    constexpr double kRoomMarginFrames = 2;
    std::vector<WindowCut> cuts;
    if (!(window_seconds > 0) || project.clips.empty())
        return cuts;
    const double fps = std::clamp(std::isfinite(project.fps) ? project.fps : 30, 1.0, 120.0);
    std::vector<TimelineClipSource> sources;
    sources.reserve(project.clips.size());
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        const Clip& clip = project.clips[i];
        const bool unset_still = is_still_picture_clip(project, i) && !(clip.out > clip.in);
        const double length = unset_still ? kStillPictureSeconds : clip_length(clip);
        TimelineClipSource s;
        s.frame_count = std::max<std::int64_t>(1, std::llround(length * fps));
        s.duration = static_cast<double>(s.frame_count) / fps;
        sources.push_back(std::move(s));
    }
    MontageProject planned = project;
    planned.fps = fps;
    const TimelinePlan plan = plan_montage_timeline(planned, sources);
    const std::vector<MontageWindow> windows = plan_export_windows(
        planned, sources, plan.transition_lengths, window_seconds, kPreviewWindowClips);
    for (std::size_t k = 1; k < windows.size(); ++k) {
        const MontageWindow& w = windows[k];
        WindowCut cut{w.length_carry, 0};
        if (w.first_from_frame == 0) {
            const std::size_t i = w.first_clip;
            const double after =
                i < plan.transition_lengths.size() ? plan.transition_lengths[i] : 0;
            cut.room = std::max(0.0, sources[i].duration - after - kRoomMarginFrames / fps);
        }
        cuts.push_back(cut);
    }
    return cuts;
}

struct PlannedGraph {
    MontageProject project;
    std::vector<TimelineClipSource> clips;
    std::vector<AudioClip> audio;
    TimelinePlan plan;
    double start_offset = 0;
    bool with_audio = false;
    int graph_threads = 0; // 0: as many as the machine offers
};

// window_end: timeline seconds where the graph ends (+infinity: the timeline's end); source is
// normalised, and its lengths filled when a window end is given. sound_throughout gives the graph
// a sound output even where its part of the timeline is silent (a window of a timeline that
// sounds elsewhere, so that the playback's sound runs on across windows).
PlannedGraph plan_preview(const MontageProject& source, int max_width, int max_height,
                          double start_seconds, double window_end, PreviewPace pace,
                          bool sound_throughout = false) {
    PlannedGraph p;
    const bool paced = pace == PreviewPace::paced;
    p.graph_threads = paced ? kPacedGraphThreads : 0;
    p.project = source;
    if (p.project.clips.empty())
        fail("the project has no clips to preview");
    if (std::isfinite(window_end)) {
        MontageProject cut = project_window(p.project, start_seconds, window_end);
        if (cut.clips.empty())
            fail("the preview window holds no clips");
        p.project = std::move(cut);
        p.start_offset = start_seconds;
    } else if (std::isfinite(start_seconds) && start_seconds > 0.001) {
        MontageProject cut = project_subrange(p.project, start_seconds);
        if (!cut.clips.empty()) {
            p.project = std::move(cut);
            p.start_offset = start_seconds;
        }
    }

    MontageProject& project = p.project;
    const double width = std::max(1, project.width);
    const double height = std::max(1, project.height);
    const double scale =
        std::min({1.0, std::max(2, max_width) / width, std::max(2, max_height) / height});
    project.width = reduced_side(static_cast<int>(width), scale);
    project.height = reduced_side(static_cast<int>(height), scale);
    const double fps = std::isfinite(project.fps) ? project.fps : 30;
    project.fps = std::min(std::clamp(fps, 1.0, 120.0), 30.0);

    for (Clip& clip : project.clips) {
        require_source_file(clip.source, "missing clip: ", "the clip");
        const ff::MediaInfo info = ff::probe_media(clip.source);
        if (!info.has_video)
            fail("the clip has no video stream: " + clip.source.native());
        clip.source_duration = media_source_length(info);
        TimelineClipSource s = timeline_clip_source(clip, info, project.fps);
        if (s.still)
            clip.source_duration = std::max(clip.in, 0.0) + s.out;
        s.decoder_threads = paced ? kPacedDecoderThreads : kSourceDecoderThreads;
        if (s.in + 0.001 >= s.out)
            fail("the clip has no usable duration: " + clip.source.native());
        p.clips.push_back(std::move(s));
    }
    p.plan = plan_montage_timeline(project, p.clips);
    if (p.plan.duration <= 0.01)
        fail("the montage timeline is empty");

    bool probed_audio_clip = false;
    for (const AudioClip& clip : project.audio_clips) {
        AudioClip copy = clip;
        // As in the export: volume keyframes may raise a silent clip, so its file is needed.
        if (copy.volume > 0 || !copy.volume_keyframes.empty()) {
            require_source_file(copy.source, "missing audio clip: ", "the audio clip");
            const ff::MediaInfo info = ff::probe_media(copy.source);
            if (!info.has_audio)
                fail("the audio clip has no audio stream: " + copy.source.native());
            copy.source_duration = container_seconds(info);
            probed_audio_clip = true;
        }
        p.audio.push_back(std::move(copy));
    }
    // Checked before their sound is probed, so a pipe among them is refused rather than opened.
    for (VideoOverlay& overlay : project.video_overlays) {
        require_source_file(overlay.source, "missing video overlay: ", "the video overlay");
        const ff::MediaInfo info = ff::probe_media(overlay.source);
        if (!info.has_video)
            fail("the video overlay has no video stream: " + overlay.source.native());
        overlay.source_duration = media_source_length(info);
    }
    const bool overlay_sound = append_overlay_audio(project, p.audio);
    const bool has_music = !project.audio.music.empty();
    if (has_music)
        require_source_file(project.audio.music, "the music file is missing: ", "the music file");

    bool clip_sound = false;
    for (const TimelineClipSource& s : p.clips)
        clip_sound = clip_sound || s.has_audio;
    p.with_audio = sound_throughout || has_music || (!project.audio.mute && clip_sound) ||
                   probed_audio_clip || overlay_sound;
    return p;
}

std::unique_ptr<PreviewSession> make_session(const PlannedGraph& p) {
    MontageGraph montage = build_montage_graph(
        p.project, p.clips, p.audio, p.plan.transition_lengths, p.plan.duration, AV_PIX_FMT_RGBA,
        AV_SAMPLE_FMT_S16, p.with_audio, false, false, p.start_offset);

    auto session = std::make_unique<PreviewSession>();
    session->frame_duration = 1.0 / p.project.fps;
    session->start_offset = p.start_offset;
    session->duration = p.plan.duration;
    session->has_audio = montage.has_audio;
    session->audio_ended = !montage.has_audio;
    try {
        session->graph.reset(avfilter_graph_alloc());
        if (!session->graph)
            throw std::bad_alloc();
        session->graph->nb_threads = p.graph_threads;
        session->video_sink =
            create_graph_sink(session->graph.get(), "buffersink", "vemo_preview_video_sink");
        if (montage.has_audio)
            session->audio_sink =
                create_graph_sink(session->graph.get(), "abuffersink", "vemo_preview_audio_sink");
        configure_montage_graph(session->graph.get(), montage.graph, session->video_sink,
                                session->audio_sink);
    } catch (...) {
        session.reset();
        remove_temp_paths(montage.temp_files);
        remove_temp_paths(montage.temp_folders);
        throw;
    }
    session->temp_files = std::move(montage.temp_files);
    session->temp_folders = std::move(montage.temp_folders);
    session->graph_text = std::move(montage.graph);
    try {
        session->video_frame = ff::alloc_frame();
        if (session->has_audio)
            session->audio_frame = ff::alloc_frame();
    } catch (...) {
        close_preview_session(session);
        throw;
    }
    return session;
}

double frame_seconds(const AVFrame* frame, AVRational time_base) {
    return frame->pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(frame->pts) * av_q2d(time_base);
}

void take_video(PreviewSession& s, const AVFrame* frame, PreviewChunk& chunk) {
    if (frame->format != AV_PIX_FMT_RGBA || frame->width <= 0 || frame->height <= 0 ||
        !frame->data[0])
        fail("the preview video frame is not RGBA");
    chunk.width = frame->width;
    chunk.height = frame->height;
    chunk.video_time = frame_seconds(frame, av_buffersink_get_time_base(s.video_sink));
    const std::size_t row = static_cast<std::size_t>(frame->width) * 4;
    const std::size_t size = row * static_cast<std::size_t>(frame->height);
    if (chunk.layout == PreviewPixels::rgb32) {
        // Turned straight from the graph's frame into the buffer, which keeps its size from read
        // to read: the one pass over the picture this layout is for.
        if (chunk.pixels.size() != size)
            chunk.pixels.resize(size);
        for (int y = 0; y < frame->height; ++y)
            rgba_row_to_rgb32(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                              chunk.pixels.data() + row * static_cast<std::size_t>(y),
                              frame->width);
        chunk.has_video = true;
        return;
    }
    // Appended row by row into reserved room: resizing first would zero every byte only to
    // overwrite it.
    chunk.pixels.clear();
    chunk.pixels.reserve(size);
    for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t* from = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        chunk.pixels.insert(chunk.pixels.end(), from, from + row);
    }
    chunk.has_video = true;
}

void take_audio(PreviewSession& s, const AVFrame* frame, PreviewChunk& chunk, double& want,
                bool& want_set) {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->format != AV_SAMPLE_FMT_S16 || frame->sample_rate != kSampleRate || channels != 2 ||
        !frame->data[0]) {
        const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        fail("unsupported preview audio format: " + std::string(name ? name : "unknown") + ", " +
             std::to_string(frame->sample_rate) + " Hz, " + std::to_string(channels) + " channels");
    }
    const double time = frame->pts != AV_NOPTS_VALUE
                            ? frame_seconds(frame, av_buffersink_get_time_base(s.audio_sink))
                        : chunk.has_audio ? chunk.audio_end()
                                          : 0;
    const auto count = static_cast<std::size_t>(std::max(frame->nb_samples, 0));
    std::size_t skip = 0;
    if (chunk.has_audio) {
        const double gap = (time - chunk.audio_end()) * kSampleRate;
        if (gap > 1)
            chunk.samples.resize(
                chunk.samples.size() + 2 * static_cast<std::size_t>(std::llround(gap)), 0);
        else if (gap < -1)
            skip = std::min(static_cast<std::size_t>(std::llround(-gap)), count);
    } else {
        chunk.audio_time = time;
        chunk.has_audio = true;
        if (!want_set) {
            want = time + s.frame_duration;
            want_set = true;
        }
    }
    const auto* data = reinterpret_cast<const std::int16_t*>(frame->data[0]);
    chunk.samples.insert(chunk.samples.end(), data + 2 * skip, data + 2 * count);
    s.audio_clock = chunk.audio_end();
}

int read_rounds(PreviewSession& s, PreviewChunk& chunk, const CancelToken* cancel) {
    double want = 0;
    bool want_set = false;
    int idle = 0;
    for (;;) {
        if (is_cancelled(cancel, std::memory_order_relaxed))
            fail("cancelled");
        bool progress = false;
        if (!s.video_ended) {
            AVFrame* frame = s.video_frame.get();
            const int rc = av_buffersink_get_frame(s.video_sink, frame);
            if (rc == AVERROR_EOF) {
                s.video_ended = true;
                progress = true;
            } else if (rc != AVERROR(EAGAIN)) {
                if (rc < 0)
                    throw ff::MediaError(rc, "read the preview video");
                ++s.video_frames_read;
                try {
                    take_video(s, frame, chunk);
                } catch (...) {
                    av_frame_unref(frame);
                    throw;
                }
                av_frame_unref(frame);
                progress = true;
                want = chunk.video_time + s.frame_duration;
                want_set = true;
            }
        }
        while (!s.audio_ended && !(chunk.has_video && !chunk.has_audio && s.audio_clock >= want) &&
               !(want_set && chunk.has_audio && chunk.audio_end() >= want)) {
            AVFrame* frame = s.audio_frame.get();
            const int rc = av_buffersink_get_frame(s.audio_sink, frame);
            if (rc == AVERROR_EOF) {
                s.audio_ended = true;
                progress = true;
                break;
            }
            if (rc == AVERROR(EAGAIN))
                break;
            if (rc < 0)
                throw ff::MediaError(rc, "read the preview audio");
            try {
                take_audio(s, frame, chunk, want, want_set);
            } catch (...) {
                av_frame_unref(frame);
                throw;
            }
            av_frame_unref(frame);
            progress = true;
        }
        if (chunk.has_video || chunk.has_audio) {
            chunk.video_time += s.start_offset;
            chunk.audio_time += s.start_offset;
            return 0;
        }
        if (s.video_ended && s.audio_ended)
            return 1;
        if (progress) {
            idle = 0;
        } else {
            if (++idle > kIdleRoundLimit)
                fail("the filter graph stopped producing frames");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

} // namespace

// The windows a session plays after its first one; shared by the window playing and the build of
// the next, which runs on a thread of its own and reads only what does not change after the open.
struct PreviewWindows {
    MontageProject project; // normalised, lengths filled
    int max_width = 0;
    int max_height = 0;
    PreviewPace pace = PreviewPace::flat_out;
    bool sounds = false; // whether any window may have sound: then every one has a sound output
    std::vector<double> starts; // timeline seconds where each window starts, the first included
    std::size_t next = 0;       // the window to swap in when the one playing ends
    std::future<std::unique_ptr<PreviewSession>> pending;
    PreviewPixels layout = PreviewPixels::rgba; // how the reader takes frames, for the primed one
    CancelToken abandoned;                      // a build no longer wanted stops reading ahead
    bool joining_audio = false; // the sound of a window just swapped in is still to be lined up
    double audio_next = 0;      // timeline seconds of the next sample to deliver
    double video_next = 0;      // timeline seconds of the next frame to deliver
    // The last frame near a window's end, held over the frame a cut off the clips' own frame grid
    // may leave short (a piece of a clip shorter than a frame is not drawn).
    std::vector<std::uint8_t> held_pixels;
    int held_width = 0;
    int held_height = 0;

    double end_of(std::size_t k) const {
        return k + 1 < starts.size() ? starts[k + 1] : std::numeric_limits<double>::infinity();
    }

    // A window built and not reached is closed with its files.
    void discard_pending() noexcept {
        if (!pending.valid())
            return;
        abandoned.cancel();
        try {
            std::unique_ptr<PreviewSession> built = pending.get();
            close_preview_session(built);
        } catch (...) {
        }
    }

    ~PreviewWindows() { discard_pending(); }
};

namespace {

// The shortest window worth a graph of its own: a cut closer than this to the start is skipped.
constexpr double kMinPreviewWindowSeconds = 1;
// A window plays this share of itself before the next one is built.
constexpr double kPrepareNextAt = 0.5;
// Frames before a window's end from which the last one is kept to hold over a short window.
constexpr double kHeldFrames = 3;
// How often a read waiting for the next window looks at the cancel flag.
constexpr auto kWindowWaitStep = std::chrono::milliseconds(10);

std::unique_ptr<PreviewSession> open_window(const PreviewWindows& w, std::size_t k) {
    const PlannedGraph planned = plan_preview(w.project, w.max_width, w.max_height, w.starts[k],
                                              w.end_of(k), w.pace, w.sounds);
    std::unique_ptr<PreviewSession> session = make_session(planned);
    session->window_end = w.end_of(k);
    return session;
}

// A window after the first, built while the one before plays: its sources open, seek and decode
// up to its first frame and the sound with it here, off the reader's thread, so that the switch
// costs no decoding.
std::unique_ptr<PreviewSession> open_window_ahead(PreviewWindows& w, std::size_t k) {
    std::unique_ptr<PreviewSession> session = open_window(w, k);
    PreviewChunk first;
    first.layout = w.layout;
    try {
        if (read_rounds(*session, first, &w.abandoned) == 0)
            session->primed = std::move(first);
        session->video_frames_read_ahead = session->video_frames_read;
    } catch (...) {
        close_preview_session(session);
        throw;
    }
    return session;
}

void prepare_next(PreviewWindows& w, PreviewPixels layout) {
    if (w.pending.valid() || w.next >= w.starts.size())
        return;
    const std::size_t k = w.next;
    w.layout = layout;
    w.pending = std::async(std::launch::async, [&w, k] { return open_window_ahead(w, k); });
}

// Where windows start from `start` on: the export's cuts laid on the preview's frame grid from
// the start, so that frame times run on across every cut. A cut at a plain join that falls off
// the grid moves into the clip after it by more than a frame, as a piece of a clip shorter than
// a frame would not be drawn; one without room for that is left out.
std::vector<double> window_starts(const MontageProject& filled, double start, double preview_fps,
                                  double window_seconds) {
    std::vector<double> starts{start};
    const double end = project_duration(filled);
    const double frame = 1.0 / std::clamp(std::isfinite(filled.fps) ? filled.fps : 30, 1.0, 120.0);
    const auto on_grid = [&](double t, double (*round)(double)) {
        return start + round((t - start) * preview_fps) / preview_fps;
    };
    for (const WindowCut& cut : window_cuts(filled, window_seconds)) {
        double at = on_grid(cut.at, std::round);
        if (cut.room > 0 && std::fabs(at - cut.at) > 1e-6) {
            at = on_grid(cut.at + frame + 1e-9, std::ceil);
            if (at > cut.at + cut.room)
                continue;
        }
        if (at > starts.back() + kMinPreviewWindowSeconds && at < end - kMinPreviewWindowSeconds)
            starts.push_back(at);
    }
    return starts;
}

// Keeps the chunk to its window: a frame at or past the window's end belongs to the next
// window, and so do samples; a window's first sound starts where the one before stopped.
void keep_to_window(const PreviewSession& s, PreviewWindows& w, PreviewChunk& chunk) {
    const double end = s.window_end;
    if (chunk.has_video && chunk.video_time >= end - s.frame_duration / 2)
        chunk.has_video = false;
    if (chunk.has_video) {
        w.video_next = chunk.video_time + s.frame_duration;
        if (std::isfinite(end) && chunk.video_time >= end - kHeldFrames * s.frame_duration) {
            w.held_pixels = chunk.pixels;
            w.held_width = chunk.width;
            w.held_height = chunk.height;
        }
    }
    if (!chunk.has_audio)
        return;
    if (w.joining_audio) {
        const double gap = (chunk.audio_time - w.audio_next) * kSampleRate;
        const auto count = static_cast<std::size_t>(std::llround(std::fabs(gap)));
        if (gap > 0.5)
            chunk.samples.insert(chunk.samples.begin(), 2 * count, 0);
        else if (gap < -0.5)
            chunk.samples.erase(
                chunk.samples.begin(),
                chunk.samples.begin() +
                    static_cast<std::ptrdiff_t>(2 * std::min(count, chunk.samples.size() / 2)));
        chunk.audio_time = w.audio_next;
        w.joining_audio = false;
    }
    if (std::isfinite(end)) {
        const double room = std::max(0.0, (end - chunk.audio_time) * kSampleRate);
        const auto keep = static_cast<std::size_t>(std::llround(room));
        if (chunk.samples.size() / 2 > keep)
            chunk.samples.resize(2 * keep);
    }
    if (chunk.samples.empty())
        chunk.has_audio = false;
    else
        w.audio_next = chunk.audio_end();
}

void swap_in_next(std::unique_ptr<PreviewSession>& session, PreviewPixels layout,
                  const CancelToken* cancel) {
    const std::shared_ptr<PreviewWindows> w = session->windows;
    prepare_next(*w, layout);
    while (w->pending.wait_for(kWindowWaitStep) != std::future_status::ready)
        if (is_cancelled(cancel, std::memory_order_relaxed))
            fail("cancelled");
    std::unique_ptr<PreviewSession> next = w->pending.get();
    ++w->next;
    next->windows = w;
    w->joining_audio = true;
    session->windows.reset();
    close_preview_session(session);
    session = std::move(next);
}

void clear_chunk(PreviewChunk& chunk) {
    // Cleared, not freed: a reused chunk keeps its buffers' room for the next frame.
    chunk.has_video = chunk.has_audio = false;
    chunk.width = chunk.height = 0;
    chunk.video_time = chunk.audio_time = 0;
    // RGB32 frames are written over the buffer as it is, so that it is not zeroed every frame.
    if (chunk.layout == PreviewPixels::rgba)
        chunk.pixels.clear();
    chunk.samples.clear();
}

// The next chunk of the session: the one read ahead first, then the graph's. A primed chunk takes
// the caller's pixel buffer in exchange for its own, which keeps a caller's buffers in use.
int next_chunk(PreviewSession& s, PreviewChunk& chunk, const CancelToken* cancel) {
    if (!s.primed)
        return read_rounds(s, chunk, cancel);
    PreviewChunk& first = *s.primed;
    std::swap(chunk.pixels, first.pixels);
    chunk.samples.swap(first.samples);
    chunk.has_video = first.has_video;
    chunk.has_audio = first.has_audio;
    chunk.width = first.width;
    chunk.height = first.height;
    chunk.video_time = first.video_time;
    chunk.audio_time = first.audio_time;
    s.primed.reset();
    return 0;
}

int read_windows(std::unique_ptr<PreviewSession>& session, PreviewChunk& chunk,
                 const CancelToken* cancel) {
    for (;;) {
        PreviewSession& s = *session;
        const int result = next_chunk(s, chunk, cancel);
        if (!s.windows)
            return result;
        PreviewWindows& w = *s.windows;
        if (result == 0) {
            keep_to_window(s, w, chunk);
            if (chunk.has_video || chunk.has_audio) {
                const double at = chunk.has_video ? chunk.video_time : chunk.audio_time;
                if (std::isfinite(s.window_end) &&
                    at >= s.start_offset + (s.window_end - s.start_offset) * kPrepareNextAt)
                    prepare_next(w, chunk.layout);
                return 0;
            }
        } else if (result == 1 && w.next < w.starts.size()) {
            if (w.video_next < s.window_end - s.frame_duration / 2 && !w.held_pixels.empty()) {
                chunk.has_video = true;
                chunk.video_time = w.video_next;
                chunk.width = w.held_width;
                chunk.height = w.held_height;
                chunk.pixels = w.held_pixels;
                w.video_next += s.frame_duration;
                return 0;
            }
            w.held_pixels.clear();
            swap_in_next(session, chunk.layout, cancel);
        } else {
            return result;
        }
        clear_chunk(chunk);
    }
}

} // namespace

bool open_realtime_preview(std::unique_ptr<PreviewSession>& session, const MontageProject& project,
                           int max_width, int max_height, std::string& error, double start_seconds,
                           PreviewPace pace, double window_seconds) {
    // No session's temporaries may outlive it, so a held one is closed, not just released.
    close_preview_session(session);
    try {
        MontageProject normalised = project;
        normalise_project(normalised);
        std::vector<double> starts;
        auto windows = std::make_shared<PreviewWindows>();
        if (window_seconds > 0 && !normalised.clips.empty()) {
            windows->project = normalised;
            fill_lengths(windows->project);
            const double fps = std::isfinite(normalised.fps) ? normalised.fps : 30;
            const double preview_fps = std::min(std::clamp(fps, 1.0, 120.0), 30.0);
            const bool inside = std::isfinite(start_seconds) && start_seconds > 0.001 &&
                                start_seconds < project_duration(windows->project);
            windows->starts = window_starts(windows->project, inside ? start_seconds : 0,
                                            preview_fps, window_seconds);
        }
        if (windows->starts.size() > 1) {
            windows->max_width = max_width;
            windows->max_height = max_height;
            windows->pace = pace;
            const MontageProject& p = windows->project;
            windows->sounds = !p.audio.music.empty() || !p.audio_clips.empty() ||
                              !p.video_overlays.empty() || !p.audio.mute;
            session = open_window(*windows, 0);
            windows->next = 1;
            windows->video_next = windows->audio_next = windows->starts.front();
            session->windows = std::move(windows);
        } else {
            const PlannedGraph planned =
                plan_preview(normalised, max_width, max_height, start_seconds,
                             std::numeric_limits<double>::infinity(), pace);
            session = make_session(planned);
        }
        error.clear();
        return true;
    } catch (const std::exception& e) {
        session.reset();
        error = e.what();
        return false;
    }
}

int read_preview_frame(std::unique_ptr<PreviewSession>& session, PreviewChunk& chunk,
                       std::string& error, const CancelToken* cancel) {
    clear_chunk(chunk);
    if (!session) {
        error = "the real-time preview is not open";
        return 2;
    }
    try {
        const int result = read_windows(session, chunk, cancel);
        error.clear();
        return result;
    } catch (const std::exception& e) {
        error = e.what();
        return 2;
    }
}

bool preview_session_has_audio(const std::unique_ptr<PreviewSession>& session) {
    return session && session->has_audio;
}

const std::string& preview_graph_text(const std::unique_ptr<PreviewSession>& session) {
    static const std::string none;
    return session ? session->graph_text : none;
}

void close_preview_session(std::unique_ptr<PreviewSession>& session) noexcept {
    if (!session)
        return;
    remove_temp_paths(session->temp_files);
    remove_temp_paths(session->temp_folders);
    session.reset();
}

void reset_preview_session(std::unique_ptr<PreviewSession>& session,
                           PreviewSession* replacement) noexcept {
    session.reset(replacement);
}

MontageProject project_subrange(const MontageProject& project, double t) {
    MontageProject copy = project;
    fill_lengths(copy);
    return cut_filled_project(copy, t, 1e9);
}

} // namespace vemo::montage

void std::default_delete<vemo::montage::PreviewSession>::operator()(
    vemo::montage::PreviewSession* session) const noexcept {
    delete session;
}
