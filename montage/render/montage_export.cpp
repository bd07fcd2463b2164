#include "montage/render/montage_export.h"

#include "engine/batch/file_types.h"
#include "engine/ff/compat.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/temporary_output.h"
#include "montage/model/normalise.h"
#include "montage/model/project_limits.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/render/clip_sound_windows.h"
#include "montage/render/encoder_thread.h"
#include "montage/render/export_threads.h"
#include "montage/render/graph_config.h"
#include "montage/render/montage_encoder.h"
#include "montage/render/montage_graph.h"
#include "montage/render/montage_sound.h"
#include "montage/render/paint_cache.h"
#include "montage/render/source_file.h"
#include "montage/render/video_stages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace vemo::montage {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

bool info_enabled() {
    return Logger::instance().enabled(LogLevel::info);
}

void fail(const std::string& text) {
    throw std::runtime_error(text);
}

void check(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

std::string utf8(const fs::path& path) {
    // Paths are bytes here; messages carry them as they are.
    return path.native();
}

// A picture FFmpeg reports no size for, or one too large for its decoders, would fail only when
// the graph is configured, without a name.
void require_decodable_size(const ff::MediaInfo& info, const std::string& role,
                            const fs::path& path) {
    if (info.width < 1 || info.height < 1 ||
        av_image_check_size(info.width, info.height, 0, nullptr) < 0)
        fail(role +
             "'s picture cannot be decoded (its size is missing or too large): " + utf8(path));
}

// The project's own file under any spelling: the same file when both exist, else the same
// absolute path once "." and ".." are resolved.
bool is_project_file(const fs::path& output, const fs::path& document) {
    if (document.empty())
        return false;
    if (is_same_file(output, document))
        return true;
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::absolute(output, error), error);
    const fs::path b = fs::weakly_canonical(fs::absolute(document, error), error);
    return !error && a == b;
}

// Everything FFmpeg-owned of one run, released in the right order on every way out: the graph
// and frames first, then the encoders, then the output (closed before its temporary is renamed
// or removed).
struct RunState {
    ff::OutputFormatPtr output;
    std::unique_ptr<MontageEncoder> video;
    std::unique_ptr<MontageEncoder> audio;
    ff::FilterGraphPtr graph;       // the whole timeline, or the window being rendered
    VideoStages stages;             // the titles after its [vout], when they are many
    ff::FilterGraphPtr sound_graph; // the sound of a timeline rendered in windows
    std::unique_ptr<ClipSoundWindows> clip_sound; // what sound_graph mixes, when windowed too
    ff::FramePtr clip_sound_frame;
    // Painted pictures of windows already rendered, which later windows may still show.
    std::vector<fs::path> window_folders;
    ff::PacketPtr packet;
    ff::FramePtr video_frame;
    ff::FramePtr audio_frame;
    ff::AudioFifoPtr fifo;
    MontageGraph montage;

    ~RunState() {
        fifo.reset();
        audio_frame.reset();
        video_frame.reset();
        packet.reset();
        stages = VideoStages{};
        graph.reset();
        sound_graph.reset();
        clip_sound.reset();
        clip_sound_frame.reset();
        remove_temp_paths(montage.temp_folders);
        remove_temp_paths(montage.temp_files);
        remove_temp_paths(window_folders);
        audio.reset();
        video.reset();
        output.reset();
    }
};

// One picture window's configured graph, made before the window before it has ended.
struct BuiltWindow {
    std::size_t index = 0;
    std::int64_t first_frame = 0; // the frame its first picture is numbered as
    MontageWindow window;
    MontageGraph montage; // its painted folders; its read-once files are gone once configured
    ff::FilterGraphPtr graph;
    AVFilterContext* sink = nullptr;
    VideoStages stages;
};

// One run, step by step; every failure throws and leaves the clean-up to RunState.
class Exporter {
public:
    Exporter(RunState& run, const MontageProject& project, const TemporaryOutput& output,
             const ExportSettings& settings, const ExportCallbacks& callbacks,
             const CancelToken* cancel, double window_seconds)
        : run_(run), project_(project), output_(output.output()), temporary_(output.path()),
          output_utf8_(utf8(output_)), settings_(settings), callbacks_(callbacks), cancel_(cancel),
          window_seconds_(window_seconds) {
        tracker_.callbacks = &callbacks;
    }

    // A window still being built ahead (the export failed or was cancelled) is waited for here,
    // while what it reads is still alive, and its files are handed to the run's clean-up.
    ~Exporter() { drop_ahead(); }

    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    void run() {
        prepare();
        check_clips();
        plan_timeline();
        create_container();
        check_audio_clips_and_overlays();
        open_encoders();
        configure_graph();
        open_output();
        render();
        finish();
    }

private:
    void prepare() {
        const ExportProfileSize profile = export_profile_size(settings_.profile);
        if (profile.width > 0 && profile.height > 0 && profile.fps > 0) {
            project_.width = profile.width;
            project_.height = profile.height;
            project_.fps = profile.fps;
        }
        normalise_project(project_);
        tracker_.run_start = tracker_.stage_start = Clock::now();
        throw_if_cancelled(cancel_);

        if (project_.clips.empty())
            fail("the project has no clips to export");
        if (const std::string limit = project_limit_error(project_); !limit.empty())
            fail(limit);
        total_ = static_cast<int>(project_.clips.size() + project_.audio_clips.size() +
                                  project_.video_overlays.size());
        set_export_stage(tracker_, ExportStage::checking_sources, 0, total_);
        if (output_.empty())
            fail("no output file was selected");
        // A device or a pipe would take the whole render and then refuse to be replaced.
        refuse_unless_regular(output_, "the output file");
        if (settings_.container == ExportContainer::webm && settings_.codec != ExportCodec::av1)
            fail("WebM export supports AV1 video in this studio");

        std::vector<fs::path> sources{project_.audio.music};
        for (const Clip& clip : project_.clips)
            sources.push_back(clip.source);
        for (const AudioClip& clip : project_.audio_clips)
            sources.push_back(clip.source);
        for (const VideoOverlay& overlay : project_.video_overlays)
            sources.push_back(overlay.source);
        for (const Graphic& graphic : project_.graphics)
            sources.push_back(graphic.image);
        // The temporary's name is taken over at the end, so a source of that name would be lost.
        const fs::path temporary_name = temporary_output_path(output_);
        for (const fs::path& source : sources)
            if (is_same_file(output_, source) || is_same_file(temporary_name, source))
                fail("the output file is one of the project's source files; choose another name");
        if (is_project_file(output_, project_.document_path))
            fail("the output file is the project file itself; choose another name");
        // A missing picture is left out of the graph; one that is no file would stall it.
        for (const Graphic& graphic : project_.graphics)
            if (graphic.kind == GraphicKind::picture)
                refuse_unless_regular(graphic.image, "the graphic's picture");
        if (output_.has_parent_path()) {
            std::error_code error;
            fs::create_directories(output_.parent_path(), error);
            if (error)
                fail("cannot create the output folder: " + error.message());
        }
    }

    void check_clips() {
        for (Clip& clip : project_.clips) {
            throw_if_cancelled(cancel_);
            set_export_stage(tracker_, ExportStage::checking_sources, ++checked_, total_);
            require_source_file(clip.source, "missing clip: ", "the clip");
            const ff::MediaInfo info = ff::probe_media(clip.source);
            if (!info.has_video)
                fail("the clip has no video stream: " + utf8(clip.source));
            require_decodable_size(info, "the clip", clip.source);
            // The model's lengths (transition overlaps, gaps) need the source's length.
            clip.source_duration = media_source_length(info);
            TimelineClipSource source = timeline_clip_source(clip, info, project_.fps);
            source.decoder_threads = kSourceDecoderThreads;
            if (source.still)
                clip.source_duration = std::max(clip.in, 0.0) + source.out;
            if (source.in + 0.001 >= source.out)
                fail("the clip has no usable duration: " + utf8(clip.source));
            clips_.push_back(std::move(source));
        }
    }

    void plan_timeline() {
        TimelinePlan plan = plan_montage_timeline(project_, clips_);
        overlaps_ = std::move(plan.transition_lengths);
        duration_ = plan.duration;
        if (duration_ <= 0.01)
            fail("the montage timeline is empty");
    }

    void create_container() {
        static constexpr const char* kMuxers[] = {"mp4", "matroska", "webm"};
        container_ = std::clamp(settings_.container, 0, 2);
        AVFormatContext* raw = nullptr;
        // The muxer keeps this name: MP4's fast start reads the written file back through it.
        const int rc = ff::alloc_output_context(&raw, kMuxers[container_], utf8(temporary_));
        run_.output.reset(raw);
        if (rc < 0 || !raw)
            throw ff::MediaError(rc < 0 ? rc : AVERROR(EINVAL), "create the output container");
        global_header_ = run_.output->oformat->flags & AVFMT_GLOBALHEADER;
    }

    void check_audio_clips_and_overlays() {
        for (const AudioClip& clip : project_.audio_clips) {
            set_export_stage(tracker_, ExportStage::checking_sources, ++checked_, total_);
            AudioClip copy = clip;
            // A silent clip is never heard, so its file is not needed; volume keyframes may
            // still raise one.
            if (!(copy.volume > 0) && copy.volume_keyframes.empty()) {
                audio_list_.push_back(std::move(copy));
                continue;
            }
            require_source_file(copy.source, "missing audio clip: ", "the audio clip");
            const ff::MediaInfo info = ff::probe_media(copy.source);
            if (!info.has_audio)
                fail("the audio clip has no audio stream: " + utf8(copy.source));
            copy.source_duration = info.duration_us >= 1 ? info.duration_us / 1e6 : 0;
            const double end = copy.out > copy.in ? copy.out : copy.source_duration;
            if (copy.in + 0.001 >= end)
                fail("the audio clip has no usable duration: " + utf8(copy.source));
            audio_list_.push_back(std::move(copy));
            audio_clips_present_ = true;
        }
        for (VideoOverlay& overlay : project_.video_overlays) {
            set_export_stage(tracker_, ExportStage::checking_sources, ++checked_, total_);
            require_source_file(overlay.source, "missing video overlay: ", "the video overlay");
            const ff::MediaInfo info = ff::probe_media(overlay.source);
            if (!info.has_video)
                fail("the video overlay has no video stream: " + utf8(overlay.source));
            require_decodable_size(info, "the video overlay", overlay.source);
            const double length = media_source_length(info);
            const double end = overlay.out > overlay.in ? std::min(overlay.out, length) : length;
            if (end <= overlay.in + 0.001)
                fail("the video overlay has no usable duration: " + utf8(overlay.source));
            // Without an out point the overlay plays to the source's end, which the graph needs,
            // as the preview has it.
            overlay.source_duration = length;
        }
        if (append_overlay_audio(project_, audio_list_))
            audio_clips_present_ = true;
    }

    void open_encoders() {
        set_export_stage(tracker_, ExportStage::opening_video_encoder, 0, 0);
        std::string last_error;
        for (const std::string& name :
             video_encoder_candidates(settings_.codec, settings_.hardware)) {
            throw_if_cancelled(cancel_);
            run_.video = open_video_encoder(project_, settings_, name, global_header_, last_error);
            if (run_.video)
                break;
            export_log(callbacks_, "Encoder " + name + " unavailable: " + last_error);
        }
        if (!run_.video)
            fail("no usable video encoder was found (last error: " + last_error + ")");
        export_log(callbacks_,
                   fmt::format("Video encoder: {}  {}x{} @ {:.3f} fps", run_.video->name,
                               project_.width, project_.height, project_.fps));

        const bool has_music = !project_.audio.music.empty();
        bool clip_sound = false;
        for (const TimelineClipSource& s : clips_)
            clip_sound = clip_sound || s.has_audio;
        with_audio_ = has_music || (!project_.audio.mute && clip_sound) || audio_clips_present_;
        if (has_music)
            require_source_file(project_.audio.music,
                                "the music file is missing: ", "the music file");
        if (with_audio_) {
            std::string error;
            run_.audio = open_audio_encoder(settings_.container, global_header_, error);
            if (!run_.audio)
                fail("cannot open the audio encoder: " + error);
            export_log(callbacks_, "Audio encoder: " + run_.audio->name + "  48000 Hz stereo");
        }
        throw_if_cancelled(cancel_);
    }

    void configure_graph() {
        set_export_stage(tracker_, ExportStage::preparing_titles, 0, 0);
        windows_ =
            plan_export_windows(project_, clips_, overlaps_, window_seconds_, kExportWindowClips);
        if (windows_.size() > 1) {
            configure_windows();
            return;
        }
        run_.montage = build_montage_graph(project_, clips_, audio_list_, overlaps_, duration_,
                                           run_.video->format,
                                           run_.audio ? run_.audio->format : AV_SAMPLE_FMT_FLTP,
                                           with_audio_, true, true, 0.0, painters());
        const std::string& text = run_.montage.graph;
        if (callbacks_.graph_text && run_.montage.video_stages.empty()) {
            callbacks_.graph_text(text);
        } else if (callbacks_.graph_text) {
            // Developer tools replay one graph, the titles in it.
            MontageGraph whole = build_montage_graph(
                project_, clips_, audio_list_, overlaps_, duration_, run_.video->format,
                run_.audio ? run_.audio->format : AV_SAMPLE_FMT_FLTP, with_audio_, true, true, 0.0);
            remove_temp_paths(whole.temp_files);
            remove_temp_paths(whole.temp_folders);
            callbacks_.graph_text(whole.graph);
        }
        if (text.size() > 12000)
            export_log(callbacks_, "Filter graph: " + std::to_string(text.size()) + " characters");

        run_.graph.reset(avfilter_graph_alloc());
        if (!run_.graph)
            throw std::bad_alloc();
        run_.graph->nb_threads = export_graph_threads();
        video_sink_ = create_graph_sink(run_.graph.get(), "buffersink", "vemo_video_sink");
        if (run_.montage.has_audio)
            audio_sink_ = create_graph_sink(run_.graph.get(), "abuffersink", "vemo_audio_sink");
        set_export_stage(tracker_, ExportStage::opening_sources, 0, 0);
        configure_montage_graph(run_.graph.get(), text, video_sink_, audio_sink_);
        run_.stages.configure(run_.montage.video_stages, video_sink_);
        // The filters have read them.
        remove_temp_paths(run_.montage.temp_files);
        audio_out_ = run_.montage.has_audio && run_.audio;
    }

    // The sound of the whole timeline as a graph of its own (exactly the sound the one-graph
    // export writes), its clip sound taken in windows of a few clips when the timeline is long
    // (one graph opening every clip's sound would walk all of them for every run of samples),
    // then the first picture window.
    void configure_windows() {
        const int sample_format = run_.audio ? run_.audio->format : AV_SAMPLE_FMT_FLTP;
        if (callbacks_.graph_text) {
            // Developer tools replay the one graph of the whole timeline.
            MontageGraph whole = build_montage_graph(project_, clips_, audio_list_, overlaps_,
                                                     duration_, run_.video->format, sample_format,
                                                     with_audio_, true, true, 0.0);
            remove_temp_paths(whole.temp_files);
            remove_temp_paths(whole.temp_folders);
            callbacks_.graph_text(whole.graph);
        }
        export_log(callbacks_,
                   "Rendering the timeline in " + std::to_string(windows_.size()) + " windows");
        set_export_stage(tracker_, ExportStage::opening_sources, 0, 0);
        if (with_audio_) {
            MontageGraph sound;
            std::vector<SoundWindow> sound_windows;
            if (has_clip_sound(project_, clips_))
                sound_windows =
                    plan_clip_sound_windows(clips_, overlaps_, window_seconds_, kExportWindowClips);
            if (sound_windows.size() > 1) {
                sound.graph = clip_sound_mix_graph(project_, audio_list_, duration_, sample_format);
                sound.has_audio = true;
            } else {
                sound = build_montage_sound_graph(project_, clips_, audio_list_, overlaps_,
                                                  duration_, sample_format);
            }
            if (sound.has_audio) {
                run_.sound_graph.reset(avfilter_graph_alloc());
                if (!run_.sound_graph)
                    throw std::bad_alloc();
                run_.sound_graph->nb_threads = kSoundGraphThreads;
                audio_sink_ =
                    create_graph_sink(run_.sound_graph.get(), "abuffersink", "vemo_audio_sink");
                configure_montage_graph(run_.sound_graph.get(), sound.graph, nullptr, audio_sink_);
                if (sound_windows.size() > 1) {
                    clip_sound_source_ =
                        avfilter_graph_get_filter(run_.sound_graph.get(), kClipSoundSourceName);
                    if (!clip_sound_source_)
                        fail("the sound graph has no clip sound source");
                    export_log(callbacks_, "Clip sound in " + std::to_string(sound_windows.size()) +
                                               " windows");
                    run_.clip_sound = std::make_unique<ClipSoundWindows>(
                        project_, clips_, overlaps_, std::move(sound_windows), sample_format);
                    run_.clip_sound_frame = ff::alloc_frame();
                }
            }
        }
        audio_out_ = run_.sound_graph && run_.audio;
        paint_cache_ = std::make_unique<PaintCache>(painters());
        open_window(0);
    }

    // Window k configured, its frames continuing from frame first_frame; built on the export
    // thread or ahead on a worker, which reads only what does not change while the export runs
    // (the painter is the builder's alone: one window is built at a time).
    BuiltWindow build_window(std::size_t k, std::int64_t first_frame) const {
        BuiltWindow built;
        built.index = k;
        built.first_frame = first_frame;
        MontageWindow window = windows_[k];
        const double fps = project_.fps;
        const double cut = window.length_carry;
        const double next = k + 1 < windows_.size() ? windows_[k + 1].length_carry : duration_;
        window.first_frame = first_frame;
        window.start = static_cast<double>(first_frame) / fps;
        window.length_carry = cut - window.start;
        window.end = window.start + (next - cut);
        built.window = window;
        built.montage =
            build_montage_window_graph(project_, clips_, overlaps_, duration_, run_.video->format,
                                       window, paint_cache_->writers());
        built.graph.reset(avfilter_graph_alloc());
        if (!built.graph) {
            release_files(built);
            throw std::bad_alloc();
        }
        built.graph->nb_threads = export_graph_threads();
        try {
            built.sink = create_graph_sink(built.graph.get(), "buffersink", "vemo_video_sink");
            configure_montage_graph(built.graph.get(), built.montage.graph, built.sink, nullptr);
            built.stages.configure(built.montage.video_stages, built.sink);
        } catch (...) {
            built.stages = VideoStages{};
            built.graph.reset();
            release_files(built);
            throw;
        }
        // The filters have read them.
        remove_temp_paths(built.montage.temp_files);
        built.montage.temp_files.clear();
        return built;
    }

    // A built window's files: its read-once files go, its painted folders stay with the run
    // (the paint cache may hand them to later windows).
    void release_files(BuiltWindow& built) const noexcept {
        remove_temp_paths(built.montage.temp_files);
        built.montage.temp_files.clear();
        try {
            std::lock_guard lock(folders_mutex_);
            run_.window_folders.insert(run_.window_folders.end(),
                                       built.montage.temp_folders.begin(),
                                       built.montage.temp_folders.end());
        } catch (...) {
            remove_temp_paths(built.montage.temp_folders);
        }
        built.montage.temp_folders.clear();
    }

    // Where the window after the current one is expected to begin: the frame nearest its cut.
    // Gaps off the frame grid may move it; such a window is built again at the hand-over.
    std::int64_t expected_first_frame(std::size_t k) const {
        return std::llround(windows_[k].length_carry * project_.fps);
    }

    // The window after the current one, built on a worker while the current one runs.
    void build_next_ahead() {
        const std::size_t k = window_ + 1;
        if (k >= windows_.size())
            return;
        const std::int64_t first = expected_first_frame(k);
        ahead_ =
            std::async(std::launch::async, [this, k, first] { return build_window(k, first); });
    }

    // Waits for a window being built ahead and frees it with its files; the run is ending or
    // the window does not begin where the frames did.
    void drop_ahead() noexcept {
        if (!ahead_.valid())
            return;
        try {
            BuiltWindow built = ahead_.get();
            built.graph.reset();
            release_files(built);
        } catch (...) {
        }
    }

    // Frees the window before (its sources; its painted files stay for later windows), then
    // installs window k, its frames continuing the ones sent so far: the one built ahead when it
    // begins at this very frame, else one built here.
    void open_window(std::size_t k) {
        run_.stages = VideoStages{};
        run_.graph.reset();
        video_sink_ = nullptr;
        BuiltWindow current;
        current.montage = std::move(run_.montage);
        release_files(current);
        run_.montage = MontageGraph{};

        std::optional<BuiltWindow> built;
        if (ahead_.valid()) {
            const auto waited = Clock::now();
            BuiltWindow ahead = ahead_.get(); // its failure is the export's
            if (ahead.index == k && ahead.first_frame == frames_sent_) {
                built = std::move(ahead);
                ++windows_ahead_;
            } else {
                ahead.graph.reset();
                release_files(ahead);
            }
            wait_seconds_ += seconds_between(waited, Clock::now());
        }
        if (!built) {
            const auto start = Clock::now();
            built = build_window(k, frames_sent_);
            wait_seconds_ += seconds_between(start, Clock::now());
        }
        run_.graph = std::move(built->graph);
        run_.stages = std::move(built->stages);
        run_.montage = std::move(built->montage);
        video_sink_ = built->sink;
        const MontageWindow& window = built->window;
        window_ = k;
        if (info_enabled())
            log_info("montage",
                     "window {} of {}: clips {}..{} (frames {}..{} of them), from frame {}", k + 1,
                     windows_.size(), window.first_clip, window.end_clip - 1,
                     window.first_from_frame, window.last_to_frame, frames_sent_);
        build_next_ahead();
    }

    // The painters, reading the cancel flag between the pictures they paint.
    const PrerenderWriters& painters() {
        painters_ = default_prerender_writers();
        painters_.cancel = cancel_;
        painters_.stage_titles = true;
        return painters_;
    }

    void add_stream(MontageEncoder& encoder, const char* step) {
        encoder.stream = avformat_new_stream(run_.output.get(), nullptr);
        if (!encoder.stream)
            throw std::bad_alloc();
        encoder.stream->time_base = encoder.context->time_base;
        check(avcodec_parameters_from_context(encoder.stream->codecpar, encoder.context.get()),
              step);
    }

    void open_output() {
        add_stream(*run_.video, "copy the video encoder parameters");
        if (audio_out_)
            add_stream(*run_.audio, "copy the audio encoder parameters");
        // The file is written under its temporary name; the old output stays until the end.
        check(avio_open(&run_.output->pb, ff::ffmpeg_file_url(utf8(temporary_)).c_str(),
                        AVIO_FLAG_WRITE),
              "open the output file");
        ff::Dictionary options;
        if (container_ == ExportContainer::mp4)
            options.set("movflags", "+faststart");
        // Matroska has no edit list: shifting every stream by the AAC priming would start the
        // picture late and the sound early. Its blocks may lie before 0, where the priming
        // belongs.
        if (container_ == ExportContainer::mkv)
            options.set("avoid_negative_ts", "disabled");
        check(avformat_write_header(run_.output.get(), options.slot()), "write the output header");
        export_log(callbacks_, "Timeline: " + std::to_string(project_.clips.size()) + " clip(s), " +
                                   format_timecode(duration_, false) + "  ->  " + output_utf8_);
    }

    // Frame n gets pts n at one frame per tick, whatever timestamps the graph delivers.
    bool pull_video() {
        AVFrame* frame = run_.video_frame.get();
        // The sink runs the graph until a frame or the end comes out.
        const int rc = av_buffersink_get_frame(video_sink_, frame);
        if (rc == AVERROR_EOF) {
            if (window_ + 1 < windows_.size())
                open_window(window_ + 1);
            else
                video_end_ = true;
            return true;
        }
        if (rc == AVERROR(EAGAIN))
            return false;
        check(rc, "read the filtered video");
        if (!run_.stages.empty())
            run_.stages.pass(frame);
        if (frames_sent_ == 0)
            set_export_stage(tracker_, ExportStage::rendering, 0, 0);
        frame->pts = frames_sent_;
        ff::compat::set_frame_duration(frame, 1);
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (callbacks_.video_frame)
            callbacks_.video_frame(*frame);
        ff::FramePtr picture = ff::alloc_frame();
        av_frame_move_ref(picture.get(), frame);
        encoder_->send_video(std::move(picture));
        ++frames_sent_;
        return true;
    }

    // Samples go through the FIFO so the encoder always gets whole frames of its own size.
    bool pull_audio() {
        AVFrame* samples = run_.audio_frame.get();
        int rc = av_buffersink_get_frame(audio_sink_, samples);
        // The mix waits for clip sound only when the windowed clip sound feeds it.
        while (rc == AVERROR(EAGAIN) && run_.clip_sound && !clip_sound_closed_) {
            feed_clip_sound();
            rc = av_buffersink_get_frame(audio_sink_, samples);
        }
        if (rc == AVERROR_EOF) {
            audio_end_ = true;
            return true;
        }
        if (rc == AVERROR(EAGAIN))
            return false;
        check(rc, "read the filtered audio");
        if (callbacks_.audio_samples)
            callbacks_.audio_samples(*samples);
        const int written = av_audio_fifo_write(
            run_.fifo.get(), reinterpret_cast<void**>(samples->extended_data), samples->nb_samples);
        av_frame_unref(samples);
        check(written, "buffer decoded audio");
        // The last picture's worth stays in the FIFO until the end, where the sound is cut to the
        // picture's length.
        while (av_audio_fifo_size(run_.fifo.get()) - reserve_samples_ >= run_.audio->frame_size)
            encoder_->send_audio(take_audio_frame(run_.fifo.get(), *run_.audio, samples_sent_));
        return true;
    }

    void feed_clip_sound() {
        AVFrame* frame = run_.clip_sound_frame.get();
        if (run_.clip_sound->next(frame)) {
            check(av_buffersrc_add_frame(clip_sound_source_, frame), "feed the clip sound");
            return;
        }
        check(av_buffersrc_add_frame(clip_sound_source_, nullptr), "end the clip sound");
        clip_sound_closed_ = true;
    }

    void report_progress(Clock::time_point now, std::int64_t budget) {
        if (now - last_report_ < std::chrono::milliseconds(120))
            return;
        if (callbacks_.progress) {
            const double fraction = std::min(static_cast<double>(frames_sent_) / budget, 1.0);
            const double remaining =
                fraction > 0.01 ? seconds_between(render_start_, now) * (1 - fraction) / fraction
                                : 0;
            callbacks_.progress(fraction, remaining);
        }
        last_report_ = now;
    }

    void render() {
        set_export_stage(tracker_, ExportStage::seeking, 0, 0);
        const std::int64_t budget =
            std::max<std::int64_t>(1, std::llround(duration_ * project_.fps));
        render_start_ = last_report_ = Clock::now();
        run_.packet = ff::alloc_packet();
        run_.video_frame = ff::alloc_frame();
        run_.audio_frame = ff::alloc_frame();
        if (audio_out_) {
            reserve_samples_ = static_cast<int>(
                av_rescale_q_rnd(1, av_inv_q(frame_rate_rational(project_.fps)),
                                 AVRational{1, run_.audio->context->sample_rate}, AV_ROUND_UP));
            run_.fifo.reset(av_audio_fifo_alloc(static_cast<AVSampleFormat>(run_.audio->format),
                                                run_.audio->context->ch_layout.nb_channels, 1));
            if (!run_.fifo)
                throw std::bad_alloc();
        }
        encoder_ = std::make_unique<EncoderThread>(
            MuxTarget{run_.packet.get(), run_.video.get(), project_.fps, run_.output.get()},
            *run_.video, audio_out_ ? run_.audio.get() : nullptr);
        audio_end_ = !audio_out_;
        int idle = 0;
        while (!video_end_ || !audio_end_) {
            throw_if_cancelled(cancel_);
            bool progress = false;
            if (!video_end_)
                progress = pull_video();
            if (!audio_end_)
                progress = pull_audio() || progress;
            if (progress) {
                idle = 0;
                report_progress(Clock::now(), budget);
            } else if (++idle > 5000) {
                fail("the filter graph stopped producing frames");
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    // The sound cut or padded with silence to the length of the pictures sent (the timeline's
    // length rounded to frames), then encoded to its last sample: a last frame shorter than the
    // encoder's own is handed over as it is when the encoder takes one, so the file says where
    // the sound ends; otherwise it is padded with silence to a whole frame.
    void encode_audio_tail() {
        AVAudioFifo* fifo = run_.fifo.get();
        const int rate = run_.audio->context->sample_rate;
        const std::int64_t target = av_rescale_q(
            frames_sent_, av_inv_q(frame_rate_rational(project_.fps)), AVRational{1, rate});
        const std::int64_t have = samples_sent_ + av_audio_fifo_size(fifo);
        int left = av_audio_fifo_size(fifo);
        if (have > target)
            left = static_cast<int>(std::max<std::int64_t>(left - (have - target), 0));
        const std::int64_t silence = std::max<std::int64_t>(target - have, 0);
        const int frame_size = run_.audio->frame_size;
        const bool small_last =
            run_.audio->context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        std::int64_t remaining = left + silence;
        while (remaining > 0) {
            const int count = static_cast<int>(std::min<std::int64_t>(remaining, frame_size));
            ff::FramePtr frame = ff::alloc_frame();
            AVFrame* out = frame.get();
            out->nb_samples = count < frame_size && !small_last ? frame_size : count;
            out->format = run_.audio->format;
            out->sample_rate = rate;
            check(av_channel_layout_copy(&out->ch_layout, &run_.audio->context->ch_layout),
                  "allocate the final audio frame");
            check(av_frame_get_buffer(out, 0), "allocate the final audio frame");
            check(av_samples_set_silence(out->extended_data, 0, out->nb_samples,
                                         out->ch_layout.nb_channels,
                                         static_cast<AVSampleFormat>(out->format)),
                  "pad the final audio frame");
            const int from_fifo = std::min(left, count);
            if (from_fifo > 0)
                check(av_audio_fifo_read(fifo, reinterpret_cast<void**>(out->extended_data),
                                         from_fifo),
                      "read the final audio samples");
            left -= from_fifo;
            remaining -= count;
            out->pts = samples_sent_;
            samples_sent_ += out->nb_samples;
            encoder_->send_audio(std::move(frame));
        }
    }

    void finish() {
        set_export_stage(tracker_, ExportStage::finishing, 0, 0);
        encoder_->send_video(nullptr);
        if (audio_out_) {
            encode_audio_tail();
            encoder_->send_audio(nullptr);
        }
        encoder_->finish();
        encoder_.reset();
        check(av_write_trailer(run_.output.get()), "finish the output file");
        if (callbacks_.progress)
            callbacks_.progress(1.0, 0.0);
        const Clock::time_point end = Clock::now();
        if (info_enabled())
            log_info("montage", "export stage '{}' took {:.2f}s",
                     export_stage_name(ExportStage::finishing),
                     seconds_between(tracker_.stage_start, end));
        if (windows_.size() > 1)
            export_log(callbacks_, fmt::format("Windows built ahead: {} of {} ({:.2f}s spent "
                                               "waiting for windows)",
                                               windows_ahead_, windows_.size() - 1, wait_seconds_));
        const double preparing = seconds_between(tracker_.run_start, render_start_);
        const double rendering = seconds_between(render_start_, end);
        export_log(callbacks_,
                   fmt::format("Export finished in {:.1f}s (preparing {:.1f}s, rendering {:.1f}s): "
                               "{}",
                               preparing + rendering, preparing, rendering, output_utf8_));
    }

    RunState& run_;
    MontageProject project_; // the working copy
    const fs::path& output_;
    const fs::path& temporary_;
    const std::string output_utf8_;
    const ExportSettings& settings_;
    const ExportCallbacks& callbacks_;
    const CancelToken* cancel_;
    const double window_seconds_;
    ExportStageTracker tracker_;
    std::vector<MontageWindow> windows_;
    std::size_t window_ = 0;
    PrerenderWriters painters_; // outlives paint_cache_, which copies it
    std::unique_ptr<PaintCache> paint_cache_;
    // Encodes and writes what render() queues; joined with the Exporter, which is gone before
    // RunState frees the encoders and the output it writes through.
    std::unique_ptr<EncoderThread> encoder_;
    std::future<BuiltWindow> ahead_;   // the window after the current one, being built
    mutable std::mutex folders_mutex_; // run_.window_folders, added to from the worker too
    int windows_ahead_ = 0;            // windows taken over as built ahead
    double wait_seconds_ = 0;          // the export thread's time building or awaiting windows

    int total_ = 0;
    int checked_ = 0; // sources checked so far: clips, then audio clips, then overlays
    std::vector<TimelineClipSource> clips_;
    std::vector<double> overlaps_;
    double duration_ = 0;
    std::vector<AudioClip> audio_list_;
    bool audio_clips_present_ = false;
    int container_ = 0;
    bool global_header_ = false;
    bool with_audio_ = false;
    bool audio_out_ = false;
    int reserve_samples_ = 0; // samples of one picture, kept back until the end
    AVFilterContext* video_sink_ = nullptr;
    AVFilterContext* audio_sink_ = nullptr;
    AVFilterContext* clip_sound_source_ = nullptr; // in the sound graph, with windowed clip sound
    bool clip_sound_closed_ = false;
    bool video_end_ = false;
    bool audio_end_ = true;
    std::int64_t frames_sent_ = 0;
    std::int64_t samples_sent_ = 0;
    Clock::time_point render_start_;
    Clock::time_point last_report_;
};

} // namespace

double media_source_length(const ff::MediaInfo& info) {
    const std::int64_t us = info.video_duration_us >= 1 ? info.video_duration_us
                            : info.duration_us >= 1     ? info.duration_us
                                                        : 0;
    return static_cast<double>(us) / 1e6;
}

bool is_still_picture(const fs::path& path, const ff::MediaInfo& info) {
    return info.has_video && !info.has_audio && still_picture_demuxer(info.video_codec) &&
           is_image_file(path);
}

TimelineClipSource timeline_clip_source(const Clip& clip, const ff::MediaInfo& info, double fps) {
    TimelineClipSource s;
    s.path = clip.source;
    const double length = media_source_length(info);
    s.in = std::max(clip.in, 0.0);
    s.out = clip.out > s.in ? std::min(clip.out, length) : length;
    s.speed = std::clamp(clip.speed > 0 ? clip.speed : 1.0, 0.25, 4.0);
    s.fps = info.fps > 0 ? info.fps : fps;
    s.codec = info.video_codec;
    if (is_still_picture(clip.source, info)) {
        // One frame, held for the clip's own length: no source length bounds it.
        s.still = true;
        s.upright = info.upright;
        s.fps = fps;
        s.in = 0;
        s.out = clip.out > clip.in ? clip.out - std::max(clip.in, 0.0) : kStillPictureSeconds;
    } else if (is_slide_video_path(clip.source) && clip.out > length + 0.001)
        s.tail = clip.out - length;
    s.frame_count =
        std::max<std::int64_t>(1, std::llround((s.out - s.in + s.tail) / s.speed * fps));
    s.duration = static_cast<double>(s.frame_count) / fps;
    bool audible = !clip.mute;
    for (const ClipKeyframe& k : clip.keyframes)
        audible = audible || !k.mute;
    s.has_audio = info.has_audio && audible;
    return s;
}

TimelinePlan plan_montage_timeline(const MontageProject& project,
                                   const std::vector<TimelineClipSource>& clips) {
    TimelinePlan plan;
    if (clips.empty())
        return plan;
    plan.transition_lengths.assign(clips.size() - 1, 0.0);
    for (std::size_t j = 0; j + 1 < clips.size(); ++j) {
        if (j >= project.transitions.size())
            continue;
        const double overlap = transition_overlap(project, j);
        if (!(overlap > 0))
            continue;
        double half = std::min(clips[j].duration, clips[j + 1].duration) / 2;
        if (!(half > 0))
            half = 0;
        plan.transition_lengths[j] = std::clamp(overlap, 0.0, half);
    }
    plan.duration = project.timeline_leading_gap + clips[0].duration;
    for (std::size_t j = 0; j + 1 < clips.size(); ++j)
        plan.duration +=
            clips[j + 1].duration - plan.transition_lengths[j] + timeline_gap_after(project, j);
    return plan;
}

std::vector<MontageWindow> plan_export_windows(const MontageProject& project,
                                               const std::vector<TimelineClipSource>& clips,
                                               const std::vector<double>& transition_lengths,
                                               double window_seconds, std::size_t window_clips) {
    // Frames kept between a cut inside a clip and either of its transitions.
    constexpr std::int64_t kCutMarginFrames = 2;
    std::vector<MontageWindow> windows(1);
    const std::size_t n = clips.size();
    windows.front().end_clip = n;
    if (n == 0 || !(window_seconds > 0))
        return windows;
    const double fps = project.fps;
    const std::vector<double> before = main_track_lengths(project, clips, transition_lengths);
    const auto overlap = [&](std::size_t boundary) {
        return boundary < transition_lengths.size() ? transition_lengths[boundary] : 0.0;
    };
    const auto full = [&](double length, std::size_t held) {
        const MontageWindow& w = windows.back();
        return length - w.length_carry >= window_seconds || held >= window_clips;
    };
    std::size_t held = 0; // clips (or pieces) of the open window
    for (std::size_t i = 0; i < n; ++i) {
        const bool plain_before = i > 0 && joins_plainly(project, transition_lengths, i - 1);
        if (plain_before && windows.back().first_clip < i && full(before[i], held)) {
            windows.back().end_clip = i;
            MontageWindow next;
            next.first_clip = i;
            next.end_clip = n;
            next.length_carry = before[i];
            windows.push_back(next);
            held = 0;
        }
        ++held;
        // A plain join ahead is the better cut; the last clip has none.
        if (i + 1 < n && joins_plainly(project, transition_lengths, i))
            continue;
        // The clip's own frames free of both transitions.
        const double left = i == 0 || plain_before ? 0.0 : overlap(i - 1);
        const std::int64_t lo = static_cast<std::int64_t>(std::ceil(left * fps)) + kCutMarginFrames;
        const std::int64_t hi = clips[i].frame_count -
                                static_cast<std::int64_t>(std::ceil(overlap(i) * fps)) -
                                kCutMarginFrames;
        if (hi <= lo)
            continue;
        const std::int64_t m = (lo + hi) / 2;
        const double clip_start =
            i == 0 ? (project.timeline_leading_gap > 0.001 ? project.timeline_leading_gap : 0.0)
                   : before[i] - left;
        const double at = clip_start + static_cast<double>(m) / fps;
        if (!full(at, held))
            continue;
        windows.back().end_clip = i + 1;
        windows.back().last_to_frame = m;
        MontageWindow next;
        next.first_clip = i;
        next.end_clip = n;
        next.first_from_frame = m;
        next.length_carry = at;
        windows.push_back(next);
        held = 1;
    }
    return windows;
}

const char* export_stage_name(ExportStage stage) {
    switch (stage) {
    case ExportStage::checking_sources:
        return "checking the source files";
    case ExportStage::opening_video_encoder:
        return "opening the video encoder";
    case ExportStage::preparing_titles:
        return "preparing titles and effects";
    case ExportStage::opening_sources:
        return "opening the source videos";
    case ExportStage::seeking:
        return "seeking to the first frames";
    case ExportStage::rendering:
        return "rendering";
    case ExportStage::finishing:
        return "finishing the file";
    default:
        return "working";
    }
}

void set_export_stage(ExportStageTracker& tracker, ExportStage stage, int done, int total) {
    if (stage != tracker.stage) {
        const Clock::time_point now = Clock::now();
        if (tracker.stage != ExportStage::none && info_enabled())
            log_info("montage", "export stage '{}' took {:.2f}s", export_stage_name(tracker.stage),
                     seconds_between(tracker.stage_start, now));
        if (info_enabled())
            log_info("montage", "export stage '{}' at {:.2f}s", export_stage_name(stage),
                     seconds_between(tracker.run_start, now));
        tracker.stage = stage;
        tracker.stage_start = now;
    }
    if (tracker.callbacks && tracker.callbacks->stage)
        tracker.callbacks->stage(stage, done, total);
}

void export_log(const ExportCallbacks& callbacks, const std::string& text) {
    if (callbacks.log_line)
        callbacks.log_line(text);
    if (info_enabled())
        log_info("montage", "{}", text);
}

void remove_temp_paths(const std::vector<fs::path>& paths) noexcept {
    for (const fs::path& path : paths) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

bool is_same_file(const fs::path& output, const fs::path& source) {
    if (source.empty())
        return false;
    std::error_code error;
    const bool same = fs::equivalent(source, output, error);
    return !error && same;
}

ExportResult run_montage_export(const MontageProject& project, const fs::path& output,
                                const ExportSettings& settings, const ExportCallbacks& callbacks,
                                const CancelToken* cancel, double window_seconds) {
    ExportResult result;
    try {
        // Removes whatever was written on every way out but the rename at the end.
        TemporaryOutput temporary(output);
        {
            RunState run;
            Exporter(run, project, temporary, settings, callbacks, cancel, window_seconds).run();
        }
        // The run's objects, the output file handle among them, are gone by now.
        if (const std::error_code error = temporary.publish()) {
            result.message = "cannot replace " + utf8(output) + ": " + error.message();
            return result;
        }
        result.ok = true;
    } catch (const CancelledError&) {
        result.cancelled = true;
        result.message = "Export cancelled.";
    } catch (const std::exception& e) {
        result.message = e.what();
    }
    return result;
}

} // namespace vemo::montage
