#include "montage/render/key_frame_seek.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "montage/render/graph_number.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vemo::montage {

namespace {

// A source whose first frame takes longer to find is not worth seeking in.
constexpr int kMaxReads = 2000;
constexpr double kMicroseconds = 1e6;
// A landing within this of the in point counts as at it (the graph's numbers carry microseconds).
constexpr double kLandingSlackSeconds = 1e-6;

// The stream a movie source with ":s=v" reads: the first video stream.
int first_video_stream(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return static_cast<int>(i);
    return -1;
}

} // namespace

std::optional<std::int64_t> next_frame_ticks(AVFormatContext* input, int index) {
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return std::nullopt;
    ff::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return std::nullopt;
    decoder->thread_count = 1; // one frame is wanted, not a pipeline of them
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    ff::PacketPtr packet = ff::alloc_packet();
    ff::FramePtr frame = ff::alloc_frame();
    bool flushed = false;
    for (int reads = 0; reads < kMaxReads && !flushed; ++reads) {
        if (av_read_frame(input, packet.get()) < 0) {
            avcodec_send_packet(decoder.get(), nullptr);
            flushed = true;
        } else {
            const bool ours = packet->stream_index == index;
            if (ours)
                avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (!ours)
                continue;
        }
        if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            std::int64_t ts = frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                ts = frame->pts;
            if (ts == AV_NOPTS_VALUE)
                return std::nullopt;
            return ts;
        }
    }
    return std::nullopt;
}

std::optional<KeyFrameSeek> find_key_frame_seek(const std::filesystem::path& path, double in) {
    if (!(in >= kKeyFrameSeekMinSeconds) || !std::isfinite(in))
        return std::nullopt;
    try {
        ff::InputFormatPtr input = ff::open_input(path);
        const int index = first_video_stream(input.get());
        if (index < 0)
            return std::nullopt;
        const AVRational tb = input->streams[index]->time_base;
        const std::optional<std::int64_t> first = next_frame_ticks(input.get(), index);
        if (!first)
            return std::nullopt;
        const double first_seconds = static_cast<double>(*first) * av_q2d(tb);
        const double in_point = first_seconds + in;

        // A fresh input, seeked exactly as the movie filter seeks: its "sp" in whole
        // microseconds past the container's start time, to the key frame at or before it.
        input = ff::open_input(path);
        const std::int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
        // Read back from its text, so that the check seeks to the very microsecond the graph does.
        const std::string text =
            format_graph_number(in_point - static_cast<double>(start) / kMicroseconds);
        double seek_point = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), seek_point).ec != std::errc() ||
            !(seek_point > 0))
            return std::nullopt;
        const auto target = static_cast<std::int64_t>(seek_point * kMicroseconds + 0.5) + start;
        if (av_seek_frame(input.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0)
            return std::nullopt;
        const std::optional<std::int64_t> landed = next_frame_ticks(input.get(), index);
        if (!landed || *landed <= *first)
            return std::nullopt;
        if (static_cast<double>(*landed) * av_q2d(tb) > in_point + kLandingSlackSeconds)
            return std::nullopt;
        return KeyFrameSeek{seek_point, *first};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vemo::montage
