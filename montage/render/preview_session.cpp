#include "montage/render/preview_session.h"

#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/range_edits.h"
#include "montage/render/graph_config.h"
#include "montage/render/montage_export.h"
#include "montage/render/montage_graph.h"
#include "montage/render/montage_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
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

bool file_exists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !error;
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

template <typename Item> void fill_visual_length(Item& item) {
    if (item.out > item.in || item.source_duration > 0)
        return;
    const std::optional<ff::MediaInfo> info = try_probe(item.source);
    item.source_duration = info ? media_source_length(*info) : 0;
}

double container_seconds(const ff::MediaInfo& info) {
    return info.duration_us >= 1 ? static_cast<double>(info.duration_us) / 1e6 : 0;
}

// Even, never enlarged, at least 2.
int reduced_side(int side, double scale) {
    return std::max(2, 2 * static_cast<int>(std::floor(side * scale / 2)));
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

PlannedGraph plan_preview(const MontageProject& source, int max_width, int max_height,
                          double start_seconds, PreviewPace pace) {
    PlannedGraph p;
    const bool paced = pace == PreviewPace::paced;
    p.graph_threads = paced ? kPacedGraphThreads : 0;
    p.project = source;
    normalise_project(p.project);
    if (p.project.clips.empty())
        fail("the project has no clips to preview");
    if (std::isfinite(start_seconds) && start_seconds > 0.001) {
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
        if (!file_exists(clip.source))
            fail("missing clip: " + clip.source.native());
        const ff::MediaInfo info = ff::probe_media(clip.source);
        if (!info.has_video)
            fail("the clip has no video stream: " + clip.source.native());
        clip.source_duration = media_source_length(info);
        TimelineClipSource s = timeline_clip_source(clip, info, project.fps);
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
            if (!file_exists(copy.source))
                fail("missing audio clip: " + copy.source.native());
            const ff::MediaInfo info = ff::probe_media(copy.source);
            if (!info.has_audio)
                fail("the audio clip has no audio stream: " + copy.source.native());
            copy.source_duration = container_seconds(info);
            probed_audio_clip = true;
        }
        p.audio.push_back(std::move(copy));
    }
    const bool overlay_sound = append_overlay_audio(project, p.audio);
    for (VideoOverlay& overlay : project.video_overlays) {
        if (!file_exists(overlay.source))
            fail("missing video overlay: " + overlay.source.native());
        const ff::MediaInfo info = ff::probe_media(overlay.source);
        if (!info.has_video)
            fail("the video overlay has no video stream: " + overlay.source.native());
        overlay.source_duration = media_source_length(info);
    }
    const bool has_music = !project.audio.music.empty();
    if (has_music && !file_exists(project.audio.music))
        fail("the music file is missing: " + project.audio.music.native());

    bool clip_sound = false;
    for (const TimelineClipSource& s : p.clips)
        clip_sound = clip_sound || s.has_audio;
    p.with_audio =
        has_music || (!project.audio.mute && clip_sound) || probed_audio_clip || overlay_sound;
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
    // Appended row by row into reserved room: resizing first would zero every byte only to
    // overwrite it.
    chunk.pixels.clear();
    chunk.pixels.reserve(row * static_cast<std::size_t>(frame->height));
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

int read_rounds(PreviewSession& s, PreviewChunk& chunk, const std::atomic<bool>* cancel) {
    double want = 0;
    bool want_set = false;
    int idle = 0;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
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

bool open_realtime_preview(std::unique_ptr<PreviewSession>& session, const MontageProject& project,
                           int max_width, int max_height, std::string& error, double start_seconds,
                           PreviewPace pace) {
    // No session's temporaries may outlive it, so a held one is closed, not just released.
    close_preview_session(session);
    try {
        const PlannedGraph planned =
            plan_preview(project, max_width, max_height, start_seconds, pace);
        session = make_session(planned);
        error.clear();
        return true;
    } catch (const std::exception& e) {
        session.reset();
        error = e.what();
        return false;
    }
}

int read_preview_frame(std::unique_ptr<PreviewSession>& session, PreviewChunk& chunk,
                       std::string& error, const std::atomic<bool>* cancel) {
    // Cleared, not freed: a reused chunk keeps its buffers' room for the next frame.
    chunk.has_video = chunk.has_audio = false;
    chunk.width = chunk.height = 0;
    chunk.video_time = chunk.audio_time = 0;
    chunk.pixels.clear();
    chunk.samples.clear();
    if (!session) {
        error = "the real-time preview is not open";
        return 2;
    }
    try {
        const int result = read_rounds(*session, chunk, cancel);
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
    for (Clip& clip : copy.clips)
        fill_visual_length(clip);
    for (VideoOverlay& overlay : copy.video_overlays)
        fill_visual_length(overlay);
    for (AudioClip& clip : copy.audio_clips) {
        if (clip.out > clip.in || clip.source_duration > 0)
            continue;
        const std::optional<ff::MediaInfo> info = try_probe(clip.source);
        clip.source_duration = info ? container_seconds(*info) : 0;
    }

    MontageProject result = copy_project_range(copy, t, 1e9);
    result.titles.clear();
    for (const Title& title : project.titles) {
        if (!(title.end > t + 1e-9))
            continue;
        Title shifted = title;
        shifted.start -= t;
        shifted.end -= t;
        result.titles.push_back(std::move(shifted));
    }
    if (!project.grade_keyframes.empty()) {
        result.grade_keyframes.clear();
        result.grade_keyframes.push_back(
            GradeKeyframe{0, grade_at(project.grade, project.grade_keyframes, t)});
        for (const GradeKeyframe& k : project.grade_keyframes)
            if (k.time > t + 1e-9)
                result.grade_keyframes.push_back(GradeKeyframe{k.time - t, k.grade});
    }
    result.audio.fade_in = 0;
    return result;
}

} // namespace vemo::montage
