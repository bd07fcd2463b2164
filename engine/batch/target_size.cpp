/*
 * Turns a wanted file size into a video bit rate and, after real encodes, corrects that rate by
 * the size they reached. Both steps take the duration from probing the inputs and cutting it to
 * the trim range. The first estimate subtracts the audio track's expected rate from the total
 * budget and writes the rest into the settings. The encode loop takes those settings as its
 * starting point, so target_size_bitrate has to run before compress_to_target for the first pass
 * to aim at the size.
 */
#include "engine/batch/target_size.h"

#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vemo {

namespace fs = std::filesystem;

namespace {

// An estimate in bits per second. Lossy codecs count at no less than 8 kbps, and a copied track of
// unknown rate counts as 128000.
std::int64_t audio_bits_per_second(const ConvertOptions& options, const ff::MediaInfo& info) {
    if (!info.has_audio)
        return 0;
    switch (options.audio_codec) {
    case AudioCodec::aac:
    case AudioCodec::mp3:
    case AudioCodec::opus:
        return static_cast<std::int64_t>(std::max(options.audio_bitrate_kbps, 8)) * 1000;
    case AudioCodec::none:
        return 0;
    case AudioCodec::copy:
        return info.audio_bit_rate > 0 ? info.audio_bit_rate : 128000;
    case AudioCodec::flac:
    case AudioCodec::pcm_s16le: {
        const std::int64_t channels = info.channels > 0 ? info.channels : 2;
        const std::int64_t rate = info.sample_rate > 0 ? info.sample_rate : 48000;
        // Stereo at 48000 Hz gives 1536000 for PCM, at 16 bits a sample, and 768000 for FLAC,
        // which is reckoned at half of that.
        return channels * rate * (options.audio_codec == AudioCodec::pcm_s16le ? 16 : 8);
    }
    }
    return 0;
}

std::int64_t trimmed_duration_us(const Job& job, const ConvertOptions& options) {
    return trim_duration_us(options.start_us, options.end_us, job_duration_us(job));
}

} // namespace

std::int64_t job_duration_us(const Job& job) {
    if (job.inputs.empty())
        return ff::probe_media(job.input).duration_us;
    std::int64_t total = 0;
    for (const fs::path& input : job.inputs)
        total += ff::probe_media(input).duration_us;
    return total;
}

void target_size_bitrate(const Job& job, const ConvertOptions& options,
                         ff::VideoJobSettings& settings) {
    if (!(options.target_size_mb > 0))
        return;
    const std::int64_t duration = trimmed_duration_us(job, options);
    if (duration <= 0)
        throw ff::MediaError(ff::invalid_argument_code,
                             "cannot honour the target size: the media duration is unknown");
    const std::int64_t audio = audio_bits_per_second(options, ff::probe_media(job.input));
    // Duration is in microseconds, hence the factor of a million. For 10 MB over 60 s this gives
    // about 1328196 bits per second, with 5 % of the size held back; 128000 of audio then leaves
    // 1200 kbps for video.
    const auto total = static_cast<std::int64_t>(options.target_size_mb * 1024 * 1024 * 8 * 0.95 *
                                                 1000000.0 / static_cast<double>(duration));
    // More than 50000 bits per second must remain for video; a remainder below 100 kbps is then
    // raised to 100 by the clamp.
    if (audio + 50000 >= total)
        throw ff::MediaError(ff::invalid_argument_code,
                             "the target size is too small for this duration and audio track");
    const auto kbps =
        static_cast<std::int32_t>(std::clamp<std::int64_t>((total - audio) / 1000, 100, 100000));
    settings.video_bitrate_kbps = kbps;
    log_info("batch", "target {} MB over {} us -> {} kbps (audio {} bps)", options.target_size_mb,
             duration, kbps, audio);
}

void compress_to_target(const Job& job, const ConvertOptions& options,
                        const ff::VideoJobSettings& settings, const fs::path& temporary,
                        ProgressTracker* tracker, int entry) {
    const std::int64_t target = std::llround(options.target_size_mb * 1024 * 1024);
    const std::int64_t duration = trimmed_duration_us(job, options);
    if (target <= 0 || duration <= 0) {
        ff::transcode_video(job.input, temporary, settings, tracker, entry);
        return;
    }
    ff::VideoJobSettings attempt_settings = settings;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // Each encode truncates the temporary; removing it would give its exclusively created
        // name back to whoever takes it first.
        std::error_code ec;
        ff::transcode_video(job.input, temporary, attempt_settings, tracker, entry);
        const std::uintmax_t written = fs::file_size(temporary, ec);
        // With no readable size there is nothing to correct against, so the encode just made
        // stands.
        if (ec)
            return;
        const auto size = static_cast<std::int64_t>(written);
        const double deviation = static_cast<double>(size - target) / static_cast<double>(target);
        if (std::fabs(deviation) <= 0.05)
            return;
        const std::int32_t current = attempt_settings.video_bitrate_kbps;
        std::int32_t next = current;
        // Scales the rate by target over actual size: 12 MB written at 1200 kbps for a 10 MB
        // target gives 1000. Audio is part of the size but does not scale, so one correction may
        // not be enough.
        if (current > 0 && size > 0)
            next = static_cast<std::int32_t>(std::clamp<long>(
                std::lround(static_cast<double>(target) / static_cast<double>(size) * current), 50,
                200000));
        log_info("batch", "target {} MB: attempt {} wrote {} bytes ({:+d}%), retrying at {} kbps",
                 options.target_size_mb, attempt, size, std::lround(deviation * 100), next);
        // An unchanged rate, whether unset, at a clamp limit or rounded to the same value, would
        // only repeat the same encode.
        if (next == current)
            return;
        attempt_settings.video_bitrate_kbps = next;
    }
}

} // namespace vemo
