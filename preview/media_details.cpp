/*
 * Opens a file with FFmpeg and gathers what its container and its first audio and first video
 * stream say about it. The container is read first, because a video stream's own length only
 * stands in for a duration the container does not give. Whether the file is a still picture is
 * settled last, since that depends on the final duration. Figures that are missing or not positive
 * end up as 0.
 */
#include "preview/media_details.h"

#include "engine/batch/file_types.h"
#include "engine/ff/io.h"
#include "engine/ff/probe.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <system_error>

namespace vemo::gui {

namespace {

// An unset duration (AV_NOPTS_VALUE) is negative and so gives 0 here. 900000 ticks of 1/90000 give
// 10 seconds.
double stream_seconds(const AVStream* stream) {
    if (stream->duration <= 0 || stream->time_base.num <= 0 || stream->time_base.den <= 0)
        return 0.0;
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
}

// The average rate is preferred and r_frame_rate is the fallback; 30000/1001 gives about 29.97.
double stream_fps(const AVStream* stream) {
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate})
        if (rate.num >= 1 && rate.den >= 1)
            return av_q2d(rate);
    return 0.0;
}

} // namespace

MediaDetails probe_media_details(const std::filesystem::path& path) {
    const ff::InputFormatPtr input = ff::open_input(path);
    MediaDetails d;
    d.path = path;
    if (input->iformat && input->iformat->name)
        d.container = input->iformat->name;
    d.bit_rate = input->bit_rate >= 1 ? input->bit_rate : 0;
    const std::int64_t duration_us = ff::format_duration_us(input.get());
    d.duration_s = duration_us >= 1 ? static_cast<double>(duration_us) / 1e6 : 0.0;
    std::error_code ec;
    // The overload taking an error code does not throw, so a failed size query does not lose the
    // rest of the details.
    const auto size = std::filesystem::file_size(path, ec);
    d.file_size = ec ? 0 : static_cast<std::uint64_t>(size);

    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && !d.has_audio) {
            d.has_audio = true;
            d.audio_codec = avcodec_get_name(par->codec_id);
            d.sample_rate = par->sample_rate;
            d.channels = par->ch_layout.nb_channels;
            // Truncated to whole kilobits: 127999 bits per second gives 127.
            d.audio_kbps = par->bit_rate >= 1 ? static_cast<std::int32_t>(par->bit_rate / 1000) : 0;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO && !d.has_video) {
            d.has_video = true;
            d.width = par->width;
            d.height = par->height;
            d.fps = stream_fps(stream);
            d.video_codec = avcodec_get_name(par->codec_id);
            if (const AVPixFmtDescriptor* desc =
                    av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format))) {
                d.pixel_format = desc->name ? desc->name : "";
                d.bit_depth = desc->comp[0].depth;
            }
            const double seconds = stream_seconds(stream);
            if (d.duration_s <= 0 && seconds > 0)
                d.duration_s = seconds;
            if (seconds > 0)
                d.video_duration_s = seconds;
        }
    }
    if (d.has_video && d.video_duration_s <= 0)
        d.video_duration_s = d.duration_s;
    // Has to follow the loop, which may still have filled in the duration from the video stream.
    d.is_still = is_image_file(path) && d.has_video && d.duration_s <= 0;
    return d;
}

} // namespace vemo::gui
