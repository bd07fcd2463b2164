/*
 * Adds an audio stream of pure silence to an output container, encoded frame by frame. The
 * constructor opens the encoder, creates the stream and allocates one frame and one packet that
 * later calls reuse. write_until turns a time into whole frames, write_frame encodes each of them
 * and receive_packets hands the finished packets to the muxer. The container header has to be
 * written after construction and before the first write_until; finish comes last because it drains
 * the encoder.
 */
#include "engine/ops/audio_pipeline.h"

#include "engine/ff/compat.h"
#include "engine/ff/media_error.h"
#include "engine/ff/names.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <new>
#include <string>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vemo::ff {

SilentAudioTrack::SilentAudioTrack(AVFormatContext* output, const AudioOptions& options,
                                   int threads)
    : output_(output) {
    const AudioCodec codec = options.codec;
    const AVCodec* encoder = find_audio_encoder(codec);
    if (!encoder)
        throw MediaError(AVERROR_ENCODER_NOT_FOUND,
                         std::string("no audio encoder for '") + audio_codec_name(codec) + "'");
    encoder_.reset(avcodec_alloc_context3(encoder));
    if (!encoder_)
        throw std::bad_alloc();

    // The nearest published rate, so a 44.1 kHz request for Opus (48, 24, 16, 12, 8 kHz only)
    // opens instead of failing.
    sample_rate_ =
        nearest_sample_rate(encoder, options.sample_rate >= 1 ? options.sample_rate : 48000);
    const AVChannelLayout layout = choose_channel_layout(
        encoder_.get(), encoder, options.channels >= 1 ? options.channels : 2);
    if (const int rc = av_channel_layout_copy(&encoder_->ch_layout, &layout); rc < 0)
        throw MediaError(rc, "silent audio channel layout");
    const auto formats = compat::supported_sample_fmts(encoder);
    encoder_->sample_fmt = formats.empty() ? AV_SAMPLE_FMT_FLTP : formats.front();
    // Only these three codecs take the requested rate; the others keep the encoder's default. The
    // request is in kbit/s, so a clamped 128 becomes 128000.
    if (codec == AudioCodec::aac || codec == AudioCodec::mp3 || codec == AudioCodec::opus)
        encoder_->bit_rate = static_cast<std::int64_t>(
                                 clamp_audio_bitrate(codec, std::max(8, options.bitrate_kbps))) *
                             1000;
    encoder_->sample_rate = sample_rate_;
    // One tick is one sample, so next_pts_ advances by frame_size_ without rounding.
    encoder_->time_base = AVRational{1, sample_rate_};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (threads > 0)
        encoder_->thread_count = audio_codec_threads(threads);
    if (const int rc = avcodec_open2(encoder_.get(), encoder, nullptr); rc < 0)
        throw MediaError(rc, "open silent audio encoder");
    // An encoder that accepts frames of any length reports 0 here, hence the fixed size.
    frame_size_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;

    output_stream_ = avformat_new_stream(output_, nullptr);
    if (!output_stream_)
        throw std::bad_alloc();
    if (const int rc = avcodec_parameters_from_context(output_stream_->codecpar, encoder_.get());
        rc < 0)
        throw MediaError(rc, "silent audio stream parameters");
    output_stream_->time_base = encoder_->time_base;

    frame_ = alloc_frame();
    frame_->format = encoder_->sample_fmt;
    frame_->sample_rate = sample_rate_;
    if (const int rc = av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout); rc < 0)
        throw MediaError(rc, "silent audio frame layout");
    frame_->nb_samples = frame_size_;
    // The buffer size is worked out from the format, layout and nb_samples, which must therefore
    // be set first.
    if (const int rc = av_frame_get_buffer(frame_.get(), 0); rc < 0)
        throw MediaError(rc, "allocate silent audio frame");
    packet_ = alloc_packet();

    log_debug("audio", "silent track: {} {} Hz {} channel(s)", encoder->name, sample_rate_,
              encoder_->ch_layout.nb_channels);
}

SilentAudioTrack::~SilentAudioTrack() = default;

void SilentAudioTrack::write_until(std::int64_t us) {
    if (us <= 0)
        return;
    const std::int64_t target = av_rescale(us, sample_rate_, 1000000);
    // A first request shorter than one frame still writes one, so the track is not empty: at 48000
    // Hz, 10 ms is 480 samples, below a 1024-sample frame.
    if (next_pts_ == 0 && target < frame_size_) {
        write_frame();
        return;
    }
    // Only frames that end by the target are written. At 48000 Hz, 100 ms is 4800 samples: four
    // frames of 1024 reach 4096, and the other 704 wait for a later call with a larger time.
    while (next_pts_ + frame_size_ <= target)
        write_frame();
}

void SilentAudioTrack::write_frame() {
    AVFrame* frame = frame_.get();
    // The encoder may still hold a reference to the previous frame's samples, so they must not be
    // overwritten in place.
    if (const int rc = av_frame_make_writable(frame); rc < 0)
        throw MediaError(rc, "silent audio frame writable");
    if (const int rc = av_samples_set_silence(frame->extended_data, 0, frame_size_,
                                              frame->ch_layout.nb_channels,
                                              static_cast<AVSampleFormat>(frame->format));
        rc < 0)
        throw MediaError(rc, "fill silent audio frame");
    frame->nb_samples = frame_size_;
    frame->pts = next_pts_;
    next_pts_ += frame_size_;
    if (const int rc = avcodec_send_frame(encoder_.get(), frame); rc < 0)
        throw MediaError(rc, "encode silent audio frame");
    receive_packets();
}

void SilentAudioTrack::receive_packets() {
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
    // that it is fully drained.
    for (;;) {
        const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw MediaError(rc, "receive silent audio packet");
        packet_->stream_index = output_stream_->index;
        // Writing the header may have changed the stream's time base, so the two can differ.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, output_stream_->time_base);
        const int written = av_interleaved_write_frame(output_, packet_.get());
        av_packet_unref(packet_.get());
        if (written < 0)
            throw MediaError(written, "mux silent audio packet");
    }
}

void SilentAudioTrack::finish() {
    // A null frame starts the drain; EOF means it was already started, which is no error here.
    if (const int rc = avcodec_send_frame(encoder_.get(), nullptr); rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "flush silent audio encoder");
    receive_packets();
}

} // namespace vemo::ff
