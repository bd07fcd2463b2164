#include "engine/ops/transcode.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ff/stream_labels.h"
#include "engine/ops/audio_pipeline.h"
#include "engine/ops/trim_window.h"
#include "engine/ops/video_pipeline.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace vemo::ff {

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        return lower == b;
    });
}

// Packets that end this much before the probed length mean the input was cut short.
constexpr std::int64_t kShortfallAllowedUs = 1000000;

// Where the streams' own timing says the media ends, from the input's start; 0 when no stream
// knows both its start and its duration.
std::int64_t streams_end_us(const AVFormatContext* input, std::int64_t origin) {
    std::int64_t end = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->start_time == AV_NOPTS_VALUE || stream->duration <= 0)
            continue;
        end = std::max(end, av_rescale_q(stream->start_time + stream->duration, stream->time_base,
                                         AV_TIME_BASE_Q) -
                                origin);
    }
    return end;
}

// Throws when the packets stopped for a reason other than the input's end: a read error that
// the demuxer reported as the end, or a last packet time (`reached`, from the trim start at
// `start_us`) more than a second short of the expected `length`. An MP4 whose tracks begin
// after its start (an empty edit before the first picture) counts that wait in its container
// length, so the streams' own end bounds what is expected.
void check_read_to_the_end(const AVFormatContext* input, const std::string& in_name,
                           std::int64_t reached, std::int64_t length, std::int64_t start_us,
                           std::int64_t origin) {
    // A read error can end the packets as if the file had ended.
    if (input->pb && input->pb->error < 0 && input->pb->error != AVERROR_EOF)
        throw MediaError(input->pb->error, "read packet from '" + in_name + "'");
    // A file cut short (or shortened while it is read) ends early without an error. Lengths
    // guessed from the bit rate are too rough to judge by, and untimed packets give no time.
    if (reached < 0 || length <= 0 ||
        input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return;
    if (const std::int64_t tracks_end = streams_end_us(input, origin); tracks_end > 0)
        length = std::min(length, tracks_end - std::max<std::int64_t>(start_us, 0));
    if (length - reached > kShortfallAllowedUs)
        throw MediaError(AVERROR_INVALIDDATA,
                         fmt::format("'{}' ended after {:.1f} s of its {:.1f} s; the file is "
                                     "truncated or damaged",
                                     in_name, reached / 1e6, length / 1e6));
}

// One run from opening to release; `output_created` tells the caller that a file now exists
// under the output name and must go if the run throws.
void run_transcode(const std::filesystem::path& input_path,
                   const std::filesystem::path& output_path, const VideoJobSettings& settings,
                   ProgressTracker* tracker, int entry, bool& output_created) {
    const std::string in_name = input_path.string();
    const std::string out_name = output_path.string();

    // Declared in the reverse of the release order: packet, silent track, audio, video, output,
    // input.
    InputFormatPtr input = settings.concat_input ? open_concat_input(in_name) : open_input(in_name);

    AVFormatContext* raw_output = nullptr;
    const int alloc_rc = alloc_output_context(&raw_output, nullptr, out_name);
    OutputFormatPtr output(raw_output);
    if (alloc_rc < 0 || !output)
        throw MediaError(alloc_rc < 0 ? alloc_rc : invalid_argument_code,
                         "no muxer for '" + out_name + "'");
    // Shifting every stream to start at zero would push the picture late by the encoder's
    // reorder delay (two frames for x264's B-frames) and leave a hole before each joined part;
    // the muxer's own rule shifts only where the container cannot hold negative times.
    output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_AUTO;
    if (settings.strip_metadata)
        av_dict_free(&output->metadata);

    const int video_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, video_index, nullptr, 0);
    if (video_index < 0 && audio_index < 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no audio or video stream in '" + in_name + "'");

    const std::int64_t duration = format_duration_us(input.get());
    const std::int64_t start_us = settings.start_us;
    const std::int64_t end_us = settings.end_us;
    const std::int64_t length = check_trim_window(start_us, end_us, duration);
    tracker->set_total(entry, length);

    // Packet times, the trim window and progress all count from the input's start, so sources
    // whose clock does not start at 0 (MPEG-TS captures) trim and sync like any other.
    const std::int64_t origin = input_origin_us(input.get());
    const bool video_copy = settings.video_codec == VideoCodec::copy;
    seek_for_trim(input.get(), origin, start_us, video_copy, "video");

    std::unique_ptr<VideoStreamPipeline> video;
    if (video_index >= 0)
        video = std::make_unique<VideoStreamPipeline>(input.get(), video_index, output.get(),
                                                      settings, settings.threads);
    const AudioOptions audio_options{settings.audio_codec, settings.sample_rate, settings.channels,
                                     settings.gain_db, settings.audio_bitrate_kbps};
    const bool audio_wanted = settings.audio_codec != AudioCodec::none;
    std::unique_ptr<AudioStreamPipeline> audio;
    if (audio_index >= 0 && audio_wanted)
        audio = std::make_unique<AudioStreamPipeline>(input.get(), audio_index, output.get(),
                                                      audio_options, settings.threads,
                                                      TrimWindow{start_us, end_us});
    std::unique_ptr<SilentAudioTrack> silent;
    if (video_index >= 0 && audio_index < 0 && settings.silent_audio && audio_wanted)
        silent = std::make_unique<SilentAudioTrack>(output.get(), audio_options, settings.threads);

    const WrittenStream written[] = {{video_index, video ? video->output_stream() : nullptr},
                                     {audio_index, audio ? audio->output_stream() : nullptr}};
    label_written_streams(input.get(), written);
    if (!settings.concat_input)
        log_left_out(input.get(), written, in_name, "video", "the best video and audio track");

    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        open_output_io(output.get(), out_name);
        output_created = true;
    }
    {
        Dictionary header_options;
        if (settings.faststart && is_faststart_target(out_name))
            header_options.set("movflags", "+faststart");
        if (const int rc = avformat_write_header(output.get(), header_options.slot()); rc < 0)
            throw MediaError(rc, "write output header");
    }
    PacketPtr packet = alloc_packet();

    bool video_done = !video;
    bool audio_done = !audio;
    std::int64_t last_video_time = -1;
    std::int64_t last_progress = 0;
    std::int64_t reached = -1; // the latest packet time read, from the trim start
    for (;;) {
        throw_if_cancelled(settings.cancel);
        const int rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw MediaError(rc, "read packet from '" + in_name + "'");

        const AVStream* stream = input->streams[packet->stream_index];
        const bool is_video = video && packet->stream_index == video_index;
        const bool is_audio = audio && packet->stream_index == audio_index;
        const bool timed = packet->pts != AV_NOPTS_VALUE;
        const auto to_us = [&](std::int64_t ts) {
            return av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q) - origin;
        };
        const std::int64_t t = timed ? to_us(packet->pts) : 0;
        // Every stream's packets count: the one kept may end before the file does.
        if (timed)
            reached = std::max(reached, start_us > 0 ? std::max<std::int64_t>(0, t - start_us) : t);

        if (end_us > 0 && timed && (is_video || is_audio)) {
            bool discard = false;
            if (is_video) {
                const std::int64_t d = packet->dts != AV_NOPTS_VALUE ? to_us(packet->dts) : t;
                if (d >= end_us)
                    video_done = true;
                discard = video_copy ? t >= end_us : d >= end_us;
            } else if (t >= end_us) {
                audio_done = true;
                discard = true;
            }
            if (video_done && audio_done) {
                av_packet_unref(packet.get());
                break;
            }
            if (discard) {
                av_packet_unref(packet.get());
                continue;
            }
        }

        std::int64_t rel = 0;
        if (timed) {
            rel = start_us > 0 ? std::max<std::int64_t>(0, t - start_us) : t;
            if (packet->stream_index == video_index)
                last_video_time = std::max(last_video_time, rel);
            if (silent)
                silent->write_until(rel);
        }
        if (is_video)
            video->feed_packet(packet.get());
        else if (is_audio)
            audio->feed_packet(packet.get());
        if (timed && rel > last_progress) {
            tracker->set_done(entry, rel);
            last_progress = rel;
        }
        av_packet_unref(packet.get());
    }

    check_read_to_the_end(input.get(), in_name, reached, length, start_us, origin);
    if (video)
        video->finish();
    if (audio)
        audio->finish();
    if (silent) {
        const AVRational rate =
            av_guess_frame_rate(input.get(), input->streams[video_index], nullptr);
        const std::int64_t frame_us =
            rate.num > 0 && rate.den > 0 ? 1000000LL * rate.den / rate.num : 40000;
        const std::int64_t end_time = last_video_time >= 0 ? last_video_time + frame_us : length;
        silent->write_until(end_time);
        silent->finish();
    }

    if (const int rc = av_write_trailer(output.get()); rc < 0)
        throw MediaError(rc, "write output trailer");
    tracker->set_done(entry, length);
    log_info("video", "finished '{}' -> '{}'", in_name, out_name);
}

} // namespace

bool is_faststart_target(std::string_view utf8_path) {
    return ends_with_ignoring_case(utf8_path, ".mp4") ||
           ends_with_ignoring_case(utf8_path, ".mov") || ends_with_ignoring_case(utf8_path, ".m4v");
}

void transcode_video(const std::filesystem::path& input, const std::filesystem::path& output,
                     const VideoJobSettings& settings, ProgressTracker* tracker, int entry) {
    bool output_created = false;
    try {
        run_transcode(input, output, settings, tracker, entry, output_created);
    } catch (...) {
        // Every handle on the file is closed by now; a half-written output is never left behind.
        if (output_created) {
            std::error_code ignored;
            std::filesystem::remove(output, ignored);
        }
        throw;
    }
}

} // namespace vemo::ff
