/*
 * Reads one input packet by packet and writes its best audio stream into a new file. The output
 * context, trim check and seek come first; then the pipeline adds its stream to the output, which
 * has to happen before the header is written, because the header describes the streams present at
 * that moment. The loop hands over audio packets until the input or the trim window ends. Both
 * ways out lead to finish() and then the trailer, in that order, since finish() still muxes
 * packets.
 */
#include "engine/ops/audio_task.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ff/stream_labels.h"
#include "engine/ops/audio_pipeline.h"
#include "engine/ops/trim_window.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <climits>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace vemo::ff {

void transcode_audio(const std::filesystem::path& input_path,
                     const std::filesystem::path& output_path, const AudioJobSettings& settings,
                     ProgressTracker* tracker, int entry) {
    const std::string in_name = input_path.string();
    const std::string out_name = output_path.string();
    const std::string in_text = display_text(in_name);
    const std::string out_text = display_text(out_name);

    InputFormatPtr input = settings.concat_input ? open_concat_input(in_name) : open_input(in_name);

    AVFormatContext* raw_output = nullptr;
    const int alloc_rc =
        alloc_output_context(&raw_output, nullptr, out_name);
    // Taken over before the check, so a context that was allocated is released on the throw as
    // well.
    OutputFormatPtr output(raw_output);
    if (alloc_rc < 0 || !output)
        throw MediaError(alloc_rc < 0 ? alloc_rc : invalid_argument_code,
                         "no muxer for '" + out_text + "'");
    if (settings.strip_metadata)
        av_dict_free(&output->metadata);

    const int stream_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_index < 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no audio stream in '" + in_text + "'");

    const std::int64_t duration = format_duration_us(input.get());
    const std::int64_t start_us = settings.start_us;
    const std::int64_t end_us = settings.end_us;
    // An unusable window throws here, before the output is opened for writing.
    tracker->set_total(entry, check_trim_window(start_us, end_us, duration));

    // Every time here counts from the input's start, as the pipeline's trim window does.
    const std::int64_t origin = input_origin_us(input.get());
    const bool copy = settings.codec == AudioCodec::copy;
    seek_for_trim(input.get(), origin, start_us, copy, "audio");

    const AudioOptions options{settings.codec, settings.sample_rate, settings.channels,
                               settings.gain_db, settings.bitrate_kbps};
    auto pipeline =
        std::make_unique<AudioStreamPipeline>(input.get(), stream_index, output.get(), options,
                                              settings.threads, TrimWindow{start_us, end_us});

    // The written track keeps its language and flags. Pictures, subtitles and attachments have no
    // place in a sound file; further audio tracks and chapters are worth a word.
    const WrittenStream written[] = {{stream_index, pipeline->output_stream()}};
    label_written_streams(input.get(), written);
    constexpr AVMediaType never_written[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_SUBTITLE,
                                             AVMEDIA_TYPE_ATTACHMENT};
    if (!settings.concat_input)
        log_left_out(input.get(), written, in_text, "audio", "the best audio track", never_written);

    // Muxers with AVFMT_NOFILE do their own input and output, so no file is opened for them.
    if (!(output->oformat->flags & AVFMT_NOFILE))
        open_output_io(output.get(), out_name);
    if (const int rc = avformat_write_header(output.get(), nullptr); rc < 0)
        throw MediaError(rc, "write output header");
    PacketPtr packet = alloc_packet();

    std::int64_t last_done = 0;
    for (;;) {
        throw_if_cancelled(settings.cancel);
        const int rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw MediaError(rc, "read packet from '" + in_text + "'");

        // Packets of other streams are not fed, but their times still drive the progress below.
        const bool is_audio = packet->stream_index == stream_index;
        const bool timed = packet->pts != AV_NOPTS_VALUE;
        // With a 1/90000 time base, pts 126000 is 1400000 us; an origin of 1400000 makes that t =
        // 0.
        std::int64_t t = 0;
        if (timed)
            t = av_rescale_q(packet->pts, input->streams[packet->stream_index]->time_base,
                             AV_TIME_BASE_Q) -
                origin;
        // Only an audio packet may end the loop: in an interleaved file another stream can reach
        // the end time while earlier audio is still to come. With end_us 5000000, a packet at
        // 4990000 is still fed whole and the pipeline, which has the same window, deals with its
        // tail.
        if (end_us > 0 && timed && is_audio && t >= end_us) {
            av_packet_unref(packet.get());
            break;
        }
        if (is_audio)
            pipeline->feed_packet(packet.get());
        if (timed) {
            // With start_us 2000000, t = 1500000 counts as 0 and t = 2500000 as 500000. Times can
            // step back between streams or reordered frames, so only a new maximum is reported.
            const std::int64_t done = start_us > 0 ? (t > start_us ? t - start_us : 0) : t;
            if (done > last_done) {
                tracker->set_done(entry, done);
                last_done = done;
            }
        }
        av_packet_unref(packet.get());
    }

    pipeline->finish();
    if (const int rc = av_write_trailer(output.get()); rc < 0)
        throw MediaError(rc, "write output trailer");
    log_info("audio", "extracted audio '{}' -> '{}'", in_text, out_text);
}

} // namespace vemo::ff
