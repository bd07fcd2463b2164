/*
 * Fills one MediaInfo in a single pass over an open input's streams: the first video and the first
 * audio stream give the details, and subtitle streams are counted. probe_media() only opens the
 * file and hands it to media_info(). Missing durations are replaced in two ways: media_info()
 * takes the first positive stream duration, format_duration_us() the longest.
 */
#include "engine/ff/probe.h"

#include "engine/ff/compat.h"
#include "engine/ff/io.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace vemo::ff {

namespace {

// The stream's duration in microseconds, or 0 when it is unknown or its time base is unusable.
std::int64_t stream_duration_us(const AVStream* stream) {
    if (stream->duration <= 0 || stream->time_base.num <= 0 || stream->time_base.den <= 0)
        return 0;
    // For example, 450,000 ticks of 1/90000 s give 5,000,000 µs.
    return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

double frame_rate(const AVStream* stream) {
    // The average rate is tried first; a zero numerator or denominator marks a rate as unknown and
    // moves on to the next.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return 0.0;
}

std::int32_t stream_rotation(const AVStream* stream) {
    const std::int32_t* matrix = compat::display_matrix(stream);
    return matrix ? rotation_degrees(av_display_rotation_get(matrix)) : 0;
}

} // namespace

// NaN and infinity are turned away first, because fmod would make NaN of them and lround has no
// defined result for that.
std::int32_t rotation_degrees(double angle) {
    if (std::isnan(angle) || std::isinf(angle))
        return 0;
    // fmod keeps the sign of the angle, so -90 stays -90 and becomes 270 only by the addition
    // below.
    double reduced = std::fmod(angle, 360.0);
    if (reduced < 0)
        reduced += 360.0;
    // Angles near a full turn round up to four quarters, which the modulo brings back to 0: 359
    // gives 4, then 0.
    const auto quarter = static_cast<std::int32_t>(std::lround(reduced / 90.0));
    return (quarter % 4) * 90;
}

std::int64_t format_duration_us(const AVFormatContext* input) {
    if (!input)
        return 0;
    if (input->duration >= 1)
        return input->duration;
    std::int64_t longest = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        longest = std::max(longest, stream_duration_us(input->streams[i]));
    return longest;
}

MediaInfo probe_media(const std::filesystem::path& path) {
    const InputFormatPtr input = open_input(path);
    return media_info(*input);
}

MediaInfo media_info(const AVFormatContext& input) {
    MediaInfo info;
    if (input.duration > 0)
        info.duration_us = input.duration;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !info.has_video) {
            info.has_video = true;
            info.video_codec = avcodec_get_name(par->codec_id);
            info.width = par->width;
            info.height = par->height;
            info.video_bit_rate = par->bit_rate > 0 ? par->bit_rate : 0;
            info.rotation = stream_rotation(stream);
            info.upright = stream_orientation(stream);
            info.shown = stream_shown_size(stream);
            info.pixel_aspect = stream_pixel_aspect(stream);
            info.video_delay = par->video_delay;
            info.fps = frame_rate(stream);
            info.video_duration_us = stream_duration_us(stream);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && !info.has_audio) {
            info.has_audio = true;
            info.audio_codec = avcodec_get_name(par->codec_id);
            info.sample_rate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
            info.audio_bit_rate = par->bit_rate > 0 ? par->bit_rate : 0;
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            ++info.subtitle_count;
        }
        // Runs for every stream type until one gives a positive duration.
        if (info.duration_us <= 0)
            info.duration_us = stream_duration_us(stream);
    }
    // Waits for the end of the loop, since the duration may come from a stream after the video.
    if (info.video_duration_us <= 0 && info.has_video)
        info.video_duration_us = info.duration_us;
    return info;
}

} // namespace vemo::ff
