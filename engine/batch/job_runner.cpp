#include "engine/batch/job_runner.h"

#include "engine/batch/box_fit.h"
#include "engine/batch/publish.h"
#include "engine/batch/subtitle_charset.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/cut_list.h"
#include "engine/ops/frames.h"
#include "engine/ops/image.h"
#include "engine/ops/merge.h"
#include "engine/ops/metadata_strip.h"
#include "engine/ops/subtitle_bounds.h"
#include "engine/ops/subtitles.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/temporary_output.h"
#include "engine/runtime/text.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vemo {

namespace fs = std::filesystem;

namespace {

ff::VideoJobSettings video_settings(const ConvertOptions& o, int threads,
                                    const CancelToken* cancel) {
    ff::VideoJobSettings s;
    s.video_codec = o.video_codec;
    s.width = o.width;
    s.height = o.height;
    s.crf = o.crf;
    s.preset = o.preset;
    s.video_bitrate_kbps = o.video_bitrate_kbps;
    s.target_size_mb = o.target_size_mb;
    s.hw = o.hw;
    s.rotate = o.rotation;
    s.flip = o.flip;
    s.audio_codec = o.audio_codec;
    s.sample_rate = o.sample_rate;
    s.channels = o.channels;
    s.gain_db = o.gain_db;
    s.audio_bitrate_kbps = o.audio_bitrate_kbps;
    s.start_us = o.start_us;
    s.end_us = o.end_us;
    s.faststart = o.faststart;
    s.threads = threads;
    s.cancel = cancel;
    return s;
}

ff::AudioJobSettings audio_settings(const ConvertOptions& o, int threads,
                                    const CancelToken* cancel) {
    ff::AudioJobSettings s;
    s.codec = o.audio_codec;
    s.sample_rate = o.sample_rate;
    s.channels = o.channels;
    s.gain_db = o.gain_db;
    s.bitrate_kbps = o.audio_bitrate_kbps;
    s.start_us = o.start_us;
    s.end_us = o.end_us;
    s.threads = threads;
    s.cancel = cancel;
    return s;
}

// What one job works with besides its options.
struct JobContext {
    const Job& job;
    const ConvertOptions& options;
    ProgressTracker* tracker;
    int entry;
    int threads;
    const CancelToken* cancel;
    fs::path temporary;
    fs::path burn_subtitles; // made for subtitle-burn from the input's own stream
};

// Converts the input's own subtitle stream to SubRip for burning it in. The step has a private
// tracker, so it shows no progress in the batch.
fs::path extract_subtitles_for_burn(JobContext& c) {
    const fs::path srt = c.temporary.string() + ".burn.srt";
    SubtitleOptions subtitle = c.options.subtitle;
    subtitle.format = SubtitleFormat::srt;
    ProgressTracker private_tracker;
    const int entry = private_tracker.add("burn-in subtitle", 0);
    // The name follows this job's own temporary, so whatever sits there (a leftover, a planted
    // link) is no one else's: it goes, and the file is made anew rather than written through.
    ::unlink(srt.c_str());
    const int fd = ::open(srt.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ff::MediaError(AVERROR(errno), "cannot create '" + display_path(srt) + "'");
    ::close(fd);
    c.burn_subtitles = srt;
    ff::convert_subtitle_stream(c.job.input, srt, subtitle, &private_tracker, entry, c.cancel);
    return srt;
}

void run_video_task(JobContext& c) {
    const ConvertOptions& o = c.options;
    ff::VideoJobSettings s = video_settings(o, c.threads, c.cancel);
    if (c.job.task == TaskKind::compress) {
        target_size_bitrate(c.job, o, s);
        if (o.target_size_mb > 0 && s.hw != HwAccel::none) {
            s.hw = HwAccel::none;
            log_info("batch",
                     "target size requested: encoding in software for deterministic rate control");
        }
    }
    if (c.job.task == TaskKind::subtitle_burn) {
        if (s.video_codec == VideoCodec::copy)
            s.video_codec = VideoCodec::h264; // burning in needs a re-encode
        const fs::path& external = o.subtitle.subtitle_file;
        if (!external.empty()) {
            std::error_code ec;
            const fs::file_status status = fs::status(external, ec);
            if (!fs::exists(status))
                throw ff::MediaError(ff::invalid_argument_code, "subtitle file does not exist: '" +
                                                                    display_path(external) + "'");
            // Reading a pipe or device would wait for a writer that never comes.
            if (!fs::is_regular_file(status))
                throw ff::MediaError(ff::invalid_argument_code,
                                     "subtitle file is not a regular file: '" +
                                         display_path(external) + "'");
            s.burn_subtitle_path = external.string();
            s.burn_subtitle_charenc = detect_subtitle_charset(external);
        } else {
            s.burn_subtitle_path = extract_subtitles_for_burn(c).string();
        }
        // Past these bounds the renderer would take gigabytes and minutes on one cue, beyond the
        // reach of a cancel.
        ff::check_burn_subtitle_bounds(s.burn_subtitle_path);
    }
    if (s.width > 0 || s.height > 0) {
        // The box holds the picture as it is shown (pixel aspect and display turn applied).
        const ff::MediaInfo info = ff::probe_media(c.job.input);
        const BoxSize box = fit_video_box(info.shown.width, info.shown.height, s.width, s.height);
        s.width = box.width;
        s.height = box.height;
    }
    const std::vector<TimelinePart> parts = parts_for_job(c.job, o);
    if (!parts.empty()) {
        s.start_us = 0;
        s.end_us = 0;
        ff::render_edit(parts, c.temporary, s, c.tracker, c.entry);
        return;
    }
    if (!c.job.inputs.empty()) {
        ff::merge_files(c.job.inputs, c.temporary, s, c.tracker, c.entry);
        return;
    }
    if (c.job.task == TaskKind::compress && o.target_size_mb > 0) {
        compress_to_target(c.job, o, s, c.temporary, c.tracker, c.entry);
        return;
    }
    ff::transcode_video(c.job.input, c.temporary, s, c.tracker, c.entry);
}

void run_audio_task(JobContext& c) {
    const ConvertOptions& o = c.options;
    ff::AudioJobSettings s = audio_settings(o, c.threads, c.cancel);
    if (s.codec == AudioCodec::none)
        throw ff::MediaError(ff::invalid_argument_code,
                             "an audio task needs an audio codec, not 'no audio'");
    if (s.gain_db != 0 && s.codec == AudioCodec::copy)
        throw ff::MediaError(ff::invalid_argument_code,
                             "adjusting the volume requires re-encoding; choose "
                             "AAC/MP3/Opus/FLAC/WAV instead of copy");
    const std::vector<TimelinePart> parts = parts_for_job(c.job, o);
    if (!parts.empty()) {
        s.start_us = 0;
        s.end_us = 0;
        ff::render_edit_audio(parts, c.temporary, s, c.tracker, c.entry);
        return;
    }
    if (!c.job.inputs.empty()) {
        ff::merge_audio(c.job.inputs, c.temporary, s, c.tracker, c.entry);
        return;
    }
    ff::transcode_audio(c.job.input, c.temporary, s, c.tracker, c.entry);
}

// A requested box is fitted to the picture as it is shown (sides swapped for a quarter turn).
void fit_box_to_source(const fs::path& input, std::int32_t& width, std::int32_t& height) {
    if (width <= 0 && height <= 0)
        return;
    const ff::MediaInfo info = ff::probe_media(input);
    const BoxSize box = fit_picture_box(info.width, info.height, info.rotation, width, height);
    width = box.width;
    height = box.height;
}

TemporaryFolder make_frames_staging(const Job& job) {
    try {
        return TemporaryFolder(job.output, job.input.stem().string());
    } catch (const std::system_error& e) {
        throw ff::MediaError(ff::io_error_code, "cannot write into the frames folder '" +
                                                    display_path(job.output) +
                                                    "': " + e.code().message());
    }
}

void run_frames_task(JobContext& c) {
    const ConvertOptions& o = c.options;
    ff::FrameJobSettings s;
    s.interval_s = o.frame_interval_s;
    s.max_frames = o.max_frames;
    s.width = o.frame_width;
    s.height = o.frame_height;
    s.quality = o.frame_quality;
    s.format = o.frame_format;
    fit_box_to_source(c.job.input, s.width, s.height);
    // The pictures are made in a private folder and moved in only when all of them are written:
    // a failure keeps the old pictures of an earlier run, and a link planted under a picture's
    // name is replaced, never written through.
    const TemporaryFolder staging = make_frames_staging(c.job);
    ff::extract_frames(c.job.input, staging.path(), s, c.tracker, c.entry, c.cancel);
    publish_folder_files(staging.path(), c.job.output);
}

void run_image_task(JobContext& c) {
    const ConvertOptions& o = c.options;
    ff::ImageJobSettings s;
    s.width = o.image_width;
    s.height = o.image_height;
    s.quality = o.image_quality;
    fit_box_to_source(c.job.input, s.width, s.height);
    ff::convert_image(c.job.input, c.temporary, s, c.tracker, c.entry);
}

void run_subtitle_task(JobContext& c) {
    if (c.job.task == TaskKind::subtitle_sync) {
        ff::convert_subtitle_file(c.job.input, c.temporary, c.options.subtitle.offset_ms, c.tracker,
                                  c.entry);
        return;
    }
    ff::convert_subtitle_stream(c.job.input, c.temporary, c.options.subtitle, c.tracker, c.entry,
                                c.cancel);
}

void run_metadata_task(JobContext& c) {
    // Only faststart and the cancel flag matter to the remux; the rest stays at its defaults.
    ff::VideoJobSettings s = video_settings(ConvertOptions{}, 0, c.cancel);
    s.start_us = 0;
    s.end_us = 0;
    s.faststart = c.options.faststart;
    ff::remux_without_metadata(c.job.input, c.temporary, s, c.tracker, c.entry);
}

void run_operation(JobContext& c) {
    switch (task_family(static_cast<int>(c.job.task))) {
    case TaskFamily::video:
        return run_video_task(c);
    case TaskFamily::audio:
        return run_audio_task(c);
    case TaskFamily::image:
        if (c.job.task == TaskKind::frames)
            return run_frames_task(c);
        return run_image_task(c);
    case TaskFamily::subtitle:
        return run_subtitle_task(c);
    case TaskFamily::metadata:
        return run_metadata_task(c);
    }
}

std::set<fs::path> folder_entries(const fs::path& folder) {
    std::set<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename());
    return names;
}

// Removes what a failed frames job added to its folder, and the folder itself when this batch
// made it and nothing else is left in it.
void clean_frames_folder(const fs::path& folder, const std::set<fs::path>& before,
                         bool folder_created) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (!before.count(it->path().filename()) && it->is_regular_file(entry_ec))
            fs::remove(it->path(), entry_ec);
    }
    if (folder_created && fs::is_empty(folder, ec) && !ec)
        fs::remove(folder, ec);
}

} // namespace

std::vector<TimelinePart> parts_for_job(const Job& job, const ConvertOptions& options) {
    std::vector<TimelinePart> parts;
    if (job.task == TaskKind::trim || job.task == TaskKind::audio_trim) {
        for (const TimelinePart& part : options.parts)
            if (part.source == job.input)
                parts.push_back(part);
    } else if (is_merge_task(static_cast<int>(job.task))) {
        parts = options.parts;
    }
    return parts;
}

JobResult run_job(const Job& job, const ConvertOptions& options, ProgressTracker* tracker,
                  int entry, int threads, const CancelToken* cancel) {
    return run_job(job, options, tracker, entry, threads, cancel, !options.overwrite);
}

JobResult run_job(const Job& job, const ConvertOptions& options, ProgressTracker* tracker,
                  int entry, int threads, const CancelToken* cancel, bool output_folder_created) {
    const auto started = std::chrono::steady_clock::now();
    JobResult result;
    // The operations require a tracker; a caller without one still gets a result.
    ProgressTracker fallback;
    if (!tracker) {
        tracker = &fallback;
        entry = fallback.add(job.input.filename().string(), 0);
    }
    const bool frames = job.task == TaskKind::frames;
    JobContext context{job, options, tracker, entry, threads, cancel, {}, {}};
    std::set<fs::path> frames_before;
    try {
        throw_if_cancelled(cancel);
        if (frames) {
            frames_before = folder_entries(job.output);
            context.temporary = job.output;
            run_operation(context);
            result.output = job.output;
        } else {
            // Removes the temporary on every way out but the move to the final name.
            TemporaryOutput temporary(job.output, TemporaryKind::named);
            if (const std::error_code error = temporary.error())
                throw ff::MediaError(ff::io_error_code, "cannot create a temporary file beside '" +
                                                            display_path(job.output) +
                                                            "': " + error.message());
            context.temporary = temporary.path();
            run_operation(context);
            // Without overwriting, a file another run published under the name meanwhile stays.
            if (options.overwrite)
                publish_output(temporary);
            else
                claim_output(temporary);
            result.output = temporary.output();
        }
        tracker->finish(entry, true);
        result.ok = true;
    } catch (const std::exception& e) {
        result.message = e.what();
        result.output.clear();
        tracker->finish(entry, false);
        if (frames)
            clean_frames_folder(job.output, frames_before, output_folder_created);
        try {
            log_error("job", "{}: {}", display_path(job.input), result.message);
        } catch (const std::exception&) {
            // A logger that cannot start must not turn a failed job into an escaped exception.
        }
    }
    if (!context.burn_subtitles.empty()) {
        std::error_code ec;
        fs::remove(context.burn_subtitles, ec);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace vemo
