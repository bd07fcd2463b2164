/*
 * Decodes a file's audio, resamples it to mono float samples and keeps the largest absolute value
 * of each time slice. extract_waveform opens the input and the decoder, then sends packets one at
 * a time; after each, drain passes the finished frames to PeakBuilder, which writes straight into
 * the result's peaks. A running count of resampled samples decides which slice a sample belongs
 * to, so frames must arrive in stream order. A last null packet brings out the frames the decoder
 * still holds before the duration is settled.
 */
#include "preview/waveform.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/runtime/cancel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vemo::gui {

namespace {

// At the highest resolution, 1000 peaks per second, a slice still has 8 samples.
constexpr int kRate = 8000;
// Keeps a very long or wrongly stated duration from reserving memory without bound: at 1000 peaks
// per second the limit is 7.2 million floats. Longer audio still fits, as the vector grows while
// decoding.
constexpr double kReserveCapSeconds = 7200.0;

// Frees the layout on every way out, exceptions included, because a custom channel order owns heap
// memory. Copying is barred since two owners would free the same memory.
struct Layout {
    AVChannelLayout value{};
    Layout() = default;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout() { av_channel_layout_uninit(&value); }
};

// Owns neither the decoder nor the peaks vector, so both must outlive it. One builder serves the
// whole stream, since the sample count runs on from frame to frame.
class PeakBuilder {
public:
    PeakBuilder(AVCodecContext* decoder, int peaks_per_second, std::vector<float>& peaks)
        : decoder_(decoder), pps_(peaks_per_second), peaks_(peaks) {}

    void process(const AVFrame* frame) {
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : decoder_->sample_rate;
        ensure_resampler(frame, rate);
        // An upper bound for the output: samples waiting in the resampler plus the new ones,
        // rounded up. With none waiting, 1024 samples at 48000 Hz need room for 171.
        const std::int64_t n = av_rescale_rnd(swr_get_delay(swr_.get(), rate) + frame->nb_samples,
                                              kRate, rate, AV_ROUND_UP);
        if (n <= 0)
            return;
        if (static_cast<std::size_t>(n) > scratch_.size())
            scratch_.resize(static_cast<std::size_t>(n));
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(scratch_.data())};
        const int d =
            swr_convert(swr_.get(), out, static_cast<int>(n),
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (d < 0)
            throw ff::MediaError(d, "convert waveform audio samples");
        // Covers the highest index written below. At 40 peaks per second a slice is 200 samples,
        // so 170 samples need 170 * 40 / 8000 + 1 = 1 peak.
        const std::size_t wanted = static_cast<std::size_t>(((produced_ + d) * pps_) / kRate + 1);
        if (peaks_.size() < wanted)
            peaks_.resize(wanted, 0.0f);
        // The index comes from the total count, so a slice may span frames and rounding does not
        // add up. At 3 peaks per second the slices have 2667, 2667 and 2666 samples.
        for (int k = 0; k < d; ++k) {
            float& peak = peaks_[static_cast<std::size_t>(((produced_ + k) * pps_) / kRate)];
            peak = std::max(peak, std::fabs(scratch_[static_cast<std::size_t>(k)]));
        }
        produced_ += d;
    }

    std::int64_t produced() const { return produced_; }

private:
    // Built on the first frame and rebuilt when a frame's layout, format or rate differs, as a
    // broadcast capture switching from 5.1 to stereo does: the old resampler would read planes
    // the new frame lacks.
    void ensure_resampler(const AVFrame* frame, int rate) {
        // The frame's own layout comes first, then the decoder's; with neither, stereo is assumed.
        Layout in;
        if (frame->ch_layout.nb_channels > 0) {
            if (const int rc = av_channel_layout_copy(&in.value, &frame->ch_layout); rc < 0)
                throw ff::MediaError(rc, "copy waveform channel layout");
        } else if (decoder_->ch_layout.nb_channels > 0) {
            if (const int rc = av_channel_layout_copy(&in.value, &decoder_->ch_layout); rc < 0)
                throw ff::MediaError(rc, "copy waveform channel layout");
        } else {
            av_channel_layout_default(&in.value, 2);
        }
        // Such a layout gives a channel count but no positions, so the usual layout for that count
        // is used for the mono mix. The count is read first because uninit clears it.
        if (in.value.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = in.value.nb_channels;
            av_channel_layout_uninit(&in.value);
            av_channel_layout_default(&in.value, channels);
        }
        if (swr_ && frame->format == format_ && rate == rate_ &&
            av_channel_layout_compare(&in.value, &layout_.value) == 0)
            return;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        const int rc =
            swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, kRate, &in.value,
                                static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr);
        swr_.reset(raw);
        if (rc < 0 || !raw)
            throw ff::MediaError(rc < 0 ? rc : AVERROR(ENOMEM), "create waveform resampler");
        if (const int init = swr_init(swr_.get()); init < 0)
            throw ff::MediaError(init, "initialize waveform resampler");
        // Remembered only once the new resampler works. produced_ is left alone, so the peaks
        // carry on at the same place after a rebuild.
        av_channel_layout_uninit(&layout_.value);
        av_channel_layout_copy(&layout_.value, &in.value);
        format_ = frame->format;
        rate_ = rate;
    }

    AVCodecContext* decoder_;
    int pps_;
    std::vector<float>& peaks_;
    ff::SwrContextPtr swr_;
    Layout layout_;
    int format_ = -1;
    int rate_ = 0;
    std::vector<float> scratch_;
    std::int64_t produced_ = 0;
};

// Takes the first known duration: the container's in microseconds, the one from
// format_duration_us, then the stream's in its own time base. FFmpeg's "no value" is negative and
// fails these tests. 0 means unknown and makes the caller count samples.
double expected_duration(const AVFormatContext* input, const AVStream* stream) {
    double seconds = 0.0;
    if (input->duration > 0)
        seconds = static_cast<double>(input->duration) / 1e6;
    else if (const std::int64_t longest = ff::format_duration_us(input); longest >= 1)
        seconds = static_cast<double>(longest) / 1e6;
    else if (stream->duration > 0 && stream->time_base.den > 0)
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    return seconds > 0 ? seconds : 0.0;
}

// Empties the decoder after each packet so that it can take the next. Needing more input and
// having reached the end are both normal ways to finish.
void drain(AVCodecContext* decoder, AVFrame* frame, PeakBuilder& peaks) {
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw ff::MediaError(rc, "decode waveform audio");
        peaks.process(frame);
        av_frame_unref(frame);
    }
}

} // namespace

Waveform extract_waveform(const std::filesystem::path& path, int peaks_per_second,
                          const CancelToken* stop) {
    if (peaks_per_second < 1 || peaks_per_second > 1000)
        throw std::invalid_argument(
            "waveform resolution must be between 1 and 1000 peaks per second");
    const ff::InputFormatPtr input = ff::open_input(path);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_STREAM_NOT_FOUND)
        return {};
    // A missing stream has been answered above; what is left are real failures, such as audio with
    // no decoder for it.
    if (index < 0)
        throw ff::MediaError(index, "find audio stream for waveform");
    if (!codec)
        throw ff::MediaError(AVERROR_DECODER_NOT_FOUND, "find audio decoder for waveform");
    AVStream* stream = input->streams[index];
    ff::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    if (const int rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar); rc < 0)
        throw ff::MediaError(rc, "copy waveform decoder parameters");
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        throw ff::MediaError(rc, "open waveform audio decoder");

    Waveform result;
    // The reservation alone is capped; the real duration is reported whatever its length.
    const double duration = expected_duration(input.get(), stream);
    result.peaks.reserve(static_cast<std::size_t>(
        std::ceil(peaks_per_second * std::min(duration, kReserveCapSeconds))));
    PeakBuilder peaks(decoder.get(), peaks_per_second, result.peaks);
    const ff::PacketPtr packet = ff::alloc_packet();
    const ff::FramePtr frame = ff::alloc_frame();
    for (;;) {
        throw_if_cancelled(stop);
        const int rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw ff::MediaError(rc, "read waveform audio packet");
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        // The decoder keeps its own reference to the data, so the packet can be reused at once.
        av_packet_unref(packet.get());
        // A packet refused as invalid data does not end the run; reading goes on with the next
        // one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            throw ff::MediaError(sent, "send waveform audio packet");
        drain(decoder.get(), frame.get(), peaks);
    }
    if (const int rc = avcodec_send_packet(decoder.get(), nullptr); rc < 0 && rc != AVERROR_EOF)
        throw ff::MediaError(rc, "flush waveform audio decoder");
    drain(decoder.get(), frame.get(), peaks);
    // The stated duration wins; without one, the count gives it, so 16000 samples make 2 s.
    result.duration_s = duration > 0 ? duration : static_cast<double>(peaks.produced()) / kRate;
    return result;
}

} // namespace vemo::gui
