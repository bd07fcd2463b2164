/*
 * Carries one audio stream from an input to an output, either by copying its packets or by
 * decoding, resampling to planar float, applying gain, converting to the encoder's sample format
 * and cutting the result into encoder frames through a FIFO. The constructor opens every stage and
 * adds the output stream, so it runs before the output's header is written. feed_packet() then
 * takes the packets in order, and finish() comes last to empty each stage in turn. Both paths end
 * in write_packet(). The stages share scratch buffers that each block overwrites, so calls must
 * not overlap.
 */
#include "engine/ops/audio_pipeline.h"

#include "engine/ff/compat.h"
#include "engine/ff/media_error.h"
#include "engine/ff/names.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/mathematics.h>
}

namespace vemo::ff {

namespace {

constexpr const char* category = "audio";
constexpr int drain_chunk = 4096;

std::string no_encoder_text(AudioCodec codec) {
    return std::string("no audio encoder for '") + audio_codec_name(codec) + "'";
}

// Owns an AVChannelLayout that may hold a custom channel map.
struct LayoutHolder {
    AVChannelLayout layout{};
    ~LayoutHolder() { av_channel_layout_uninit(&layout); }
};

CodecContextPtr alloc_context(const AVCodec* codec) {
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw std::bad_alloc();
    return context;
}

AVStream* new_stream(AVFormatContext* output) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream)
        throw std::bad_alloc();
    return stream;
}

AVSampleFormat choose_sample_format(const AVCodec* encoder, AudioCodec codec) {
    const auto formats = compat::supported_sample_fmts(encoder);
    // Planar float is what the resampler produces, so this choice needs no second conversion.
    if (formats.empty())
        return AV_SAMPLE_FMT_FLTP;
    if (codec == AudioCodec::flac) {
        // 24-bit sources keep their depth; FLAC has no float samples.
        for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S16})
            for (const AVSampleFormat format : formats)
                if (format == wanted)
                    return format;
    }
    // The encoder's first listed format serves the other codecs, and FLAC when neither wanted
    // format is listed.
    return formats.front();
}

bool has_bitrate(AudioCodec codec) {
    return codec == AudioCodec::aac || codec == AudioCodec::mp3 || codec == AudioCodec::opus;
}

// EAGAIN means the codec wants more input and EOF that it is fully drained; both end a receive
// loop normally.
bool is_again_or_eof(int rc) {
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

} // namespace

std::int64_t input_origin_us(const AVFormatContext* input) {
    // A negative start counts as 0, so times before zero are not shifted forward.
    if (!input || input->start_time == AV_NOPTS_VALUE || input->start_time <= 0)
        return 0;
    return input->start_time;
}

const char* audio_encoder_name(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::aac:
        return "aac";
    case AudioCodec::mp3:
        return "libmp3lame";
    case AudioCodec::opus:
        return "libopus";
    case AudioCodec::flac:
        return "flac";
    case AudioCodec::pcm_s16le:
        return "pcm_s16le";
    default:
        return "";
    }
}

AVCodecID audio_codec_id(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::aac:
        return AV_CODEC_ID_AAC;
    case AudioCodec::mp3:
        return AV_CODEC_ID_MP3;
    case AudioCodec::opus:
        return AV_CODEC_ID_OPUS;
    case AudioCodec::flac:
        return AV_CODEC_ID_FLAC;
    case AudioCodec::pcm_s16le:
        return AV_CODEC_ID_PCM_S16LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Holds the rate within a range for each lossy codec: 400 kbps becomes 320 for MP3, and 4 becomes
// 6 for Opus. Other codecs get the number back unchanged.
int clamp_audio_bitrate(AudioCodec codec, int kbps) {
    switch (codec) {
    case AudioCodec::aac:
        return kbps < 8 ? 8 : kbps > 512 ? 512 : kbps;
    case AudioCodec::mp3:
        return kbps < 8 ? 8 : kbps > 320 ? 320 : kbps;
    case AudioCodec::opus:
        return kbps < 6 ? 6 : kbps > 512 ? 512 : kbps;
    default:
        return kbps;
    }
}

int nearest_sample_rate(const AVCodec* encoder, int wanted) {
    const auto rates = compat::supported_sample_rates(encoder);
    if (rates.empty())
        return wanted;
    int best = rates.front();
    for (const int rate : rates) {
        if (rate == wanted)
            return rate;
        // The comparison is strict, so of two equally near rates the one listed first wins. The
        // subtraction is done in long long, where it cannot overflow. Wanting 44100 from an
        // encoder that lists 48000 and 24000 gives 48000.
        if (std::llabs(static_cast<long long>(rate) - wanted) <
            std::llabs(static_cast<long long>(best) - wanted))
            best = rate;
    }
    return best;
}

const AVCodec* find_audio_encoder(AudioCodec codec) {
    const char* name = audio_encoder_name(codec);
    if (*name)
        return avcodec_find_encoder_by_name(name);
    // Reached only for a codec without a named encoder. When it has no codec id either, the result
    // is null, which open_encoder() reports as an error.
    const AVCodecID id = audio_codec_id(codec);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

AVChannelLayout choose_channel_layout([[maybe_unused]] const AVCodecContext* encoder_context,
                                      const AVCodec* encoder, int wanted_channels) {
    AVChannelLayout fallback{};
    // The count is first brought into 1 to 8, so 0 asks for mono and 12 for eight channels.
    av_channel_layout_default(&fallback, wanted_channels < 1   ? 1
                                         : wanted_channels > 8 ? 8
                                                               : wanted_channels);
    const auto layouts = compat::supported_channel_layouts(encoder);
    if (layouts.empty())
        return fallback;
    // An exact layout match is preferred; otherwise the nearest channel count wins, and the
    // earlier entry on a tie. Six channels against a list of mono and stereo give stereo.
    for (const AVChannelLayout& layout : layouts)
        if (av_channel_layout_compare(&layout, &fallback) == 0)
            return layout;
    const AVChannelLayout* nearest = &layouts.front();
    for (const AVChannelLayout& layout : layouts)
        if (std::abs(layout.nb_channels - fallback.nb_channels) <
            std::abs(nearest->nb_channels - fallback.nb_channels))
            nearest = &layout;
    // Published layouts are static tables of the encoder, so a shallow copy stays valid.
    return *nearest;
}

void SampleScratch::ensure(int channels, int samples, AVSampleFormat format) {
    // A planar format needs one plane pointer per channel, while a packed one uses a single plane;
    // the limit of 8 agrees with choose_channel_layout().
    if (av_sample_fmt_is_planar(format) && (channels < 1 || channels > 8))
        throw MediaError(invalid_argument_code, "audio scratch planes");
    const int size = av_samples_get_buffer_size(nullptr, channels, samples, format, 1);
    if (size < 0)
        throw MediaError(size, "audio scratch buffer size");
    // The buffer only grows, but the plane pointers are set again on every call: a resize may move
    // the storage, and the distance between planes depends on the sample count. Two channels of
    // 1024 float samples take 8192 bytes, with the second plane at 4096.
    if (bytes.size() < static_cast<std::size_t>(size))
        bytes.resize(static_cast<std::size_t>(size), 0);
    const int rc =
        av_samples_fill_arrays(planes, &linesize, bytes.data(), channels, samples, format, 1);
    if (rc < 0)
        throw MediaError(rc, "audio scratch planes");
}

AudioStreamPipeline::AudioStreamPipeline(AVFormatContext* input, int stream_index,
                                         AVFormatContext* output, const AudioOptions& options,
                                         int threads, const TrimWindow& trim)
    : input_(input), output_(output), options_(options), trim_(trim),
      threads_(audio_codec_threads(threads)) {
    if (!input || !output || stream_index < 0 ||
        static_cast<unsigned>(stream_index) >= input->nb_streams)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no audio stream to convert");
    input_stream_ = input->streams[stream_index];
    const AVCodecParameters* par = input_stream_->codecpar;

    // Comes before the copy branch, so a stream without a decoder is refused for copying as well.
    decoder_codec_ = avcodec_find_decoder(par->codec_id);
    if (!decoder_codec_)
        throw MediaError(AVERROR_DECODER_NOT_FOUND, "no decoder for the audio stream");

    // Trim times count from the input's start, so a capture that starts at 1.4 s trims and
    // stays in sync with its video like a file that starts at 0.
    const AVRational tb = input_stream_->time_base;
    origin_ts_ = av_rescale_q(input_origin_us(input), AV_TIME_BASE_Q, tb);
    // Limits are kept in the stream's own time base to be compared directly with its timestamps.
    // In a 1/48000 base, a trim start of 2 s on an input that starts at 1.4 s gives 96000 + 67200
    // = 163200. A limit of 0 or less sets nothing.
    if (trim_.start_us > 0)
        start_ts_ = av_rescale_q(trim_.start_us, AV_TIME_BASE_Q, tb) + origin_ts_;
    if (trim_.end_us > 0)
        end_ts_ = av_rescale_q(trim_.end_us, AV_TIME_BASE_Q, tb) + origin_ts_;

    if (options_.codec == AudioCodec::copy) {
        copy_ = true;
        output_stream_ = new_stream(output);
        if (const int rc = avcodec_parameters_copy(output_stream_->codecpar, par); rc < 0)
            throw MediaError(rc, "copy audio stream parameters");
        // The tag belongs to the input's container and may be invalid in the output's; zero lets
        // the muxer choose its own.
        output_stream_->codecpar->codec_tag = 0;
        output_stream_->time_base = tb;
        copy_packet_ = alloc_packet();
        return;
    }

    decoder_ = alloc_context(decoder_codec_);
    if (const int rc = avcodec_parameters_to_context(decoder_.get(), par); rc < 0)
        throw MediaError(rc, "audio decoder parameters");
    // The decoder needs the packets' time base to correct timestamps when it discards priming
    // samples.
    decoder_->pkt_timebase = tb;
    if (threads_ > 0)
        decoder_->thread_count = threads_;
    if (const int rc = avcodec_open2(decoder_.get(), decoder_codec_, nullptr); rc < 0)
        throw MediaError(rc, "open audio decoder");
    open_encoder();
}

AudioStreamPipeline::~AudioStreamPipeline() {
    // The layout is a plain C structure that may own a channel map, so it must be released by
    // hand.
    av_channel_layout_uninit(&resampler_layout_);
}

// The order matters: the context's settings must be in place before avcodec_open2(), while the
// frame size and the stream parameters, with any codec header data, are read only after it.
void AudioStreamPipeline::open_encoder() {
    const AudioCodec codec = options_.codec;
    const AVCodec* encoder = find_audio_encoder(codec);
    if (!encoder)
        throw MediaError(AVERROR_ENCODER_NOT_FOUND, no_encoder_text(codec));
    encoder_ = alloc_context(encoder);
    const AVCodecParameters* par = input_stream_->codecpar;

    // The caller's rate comes first, then the source's, then 48000, and the result is moved to a
    // rate the encoder supports.
    const int wanted_rate = options_.sample_rate >= 1 ? options_.sample_rate
                            : par->sample_rate >= 1   ? par->sample_rate
                                                      : 48000;
    const int rate = nearest_sample_rate(encoder, wanted_rate);

    const int wanted_channels = options_.channels >= 1            ? options_.channels
                                : par->ch_layout.nb_channels >= 1 ? par->ch_layout.nb_channels
                                                                  : 2;
    const AVChannelLayout layout = choose_channel_layout(encoder_.get(), encoder, wanted_channels);
    if (layout.nb_channels != wanted_channels)
        log_info(category, "downmixing {} channels to {} for '{}'", wanted_channels,
                 layout.nb_channels, audio_codec_name(codec));
    if (const int rc = av_channel_layout_copy(&encoder_->ch_layout, &layout); rc < 0)
        throw MediaError(rc, "audio channel layout");
    channels_ = encoder_->ch_layout.nb_channels;

    sample_format_ = choose_sample_format(encoder, codec);

    if (has_bitrate(codec)) {
        // The floor of 8 is applied before the codec's own range, so a bitrate of 0 becomes 8
        // kbps, with the warning below.
        const int kbps = clamp_audio_bitrate(codec, std::max(8, options_.bitrate_kbps));
        if (kbps != options_.bitrate_kbps)
            log_warning(category, "audio bitrate clamped to {} kbps for '{}'", kbps,
                        audio_codec_name(codec));
        encoder_->bit_rate = static_cast<std::int64_t>(kbps) * 1000;
    }

    encoder_->sample_rate = rate;
    encoder_->sample_fmt = sample_format_;
    // One tick is one sample, which lets encode_fifo_frame() count timestamps in samples.
    encoder_->time_base = AVRational{1, rate};
    // Containers such as MP4 keep the codec's configuration in their header, so the encoder must
    // be told before opening not to put it in the packets.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (threads_ > 0)
        encoder_->thread_count = threads_;
    if (const int rc = avcodec_open2(encoder_.get(), encoder, nullptr); rc < 0)
        throw MediaError(rc, "open audio encoder");
    // PCM encoders report a frame size of 0, meaning any length will do; blocks of 4096 samples
    // are used for them.
    frame_size_ = encoder_->frame_size > 0 ? encoder_->frame_size : 4096;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder->id);
    // A lossless encoder that accepts a short last frame gets one, so the output has no added
    // silence. For the others encode_fifo_frame() pads the last frame.
    short_last_frame_ = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
                        (encoder->capabilities &
                         (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME));

    output_stream_ = new_stream(output_);
    if (const int rc = avcodec_parameters_from_context(output_stream_->codecpar, encoder_.get());
        rc < 0)
        throw MediaError(rc, "audio stream parameters");
    output_stream_->time_base = encoder_->time_base;

    // Starts with room for one sample; av_audio_fifo_write() enlarges it as needed.
    fifo_.reset(av_audio_fifo_alloc(sample_format_, channels_, 1));
    if (!fifo_)
        throw std::bad_alloc();
    encoder_frame_ = alloc_frame();
    encoder_frame_->format = sample_format_;
    encoder_frame_->sample_rate = rate;
    if (const int rc = av_channel_layout_copy(&encoder_frame_->ch_layout, &encoder_->ch_layout);
        rc < 0)
        throw MediaError(rc, "audio frame layout");
    // The sample count must be set before av_frame_get_buffer(), which sizes the buffer by it.
    // This one frame is then reused for every block.
    encoder_frame_->nb_samples = frame_size_;
    if (const int rc = av_frame_get_buffer(encoder_frame_.get(), 0); rc < 0)
        throw MediaError(rc, "allocate audio frame");
    packet_ = alloc_packet();

    // Turns decibels into a factor: -20 dB gives 0.1, and 0 dB gives exactly 1, which apply_gain()
    // skips.
    gain_ = static_cast<float>(std::pow(10.0, options_.gain_db / 20.0));
    const char* format_name = av_get_sample_fmt_name(sample_format_);
    log_debug(category, "encoder={} rate={} channels={} fmt={} gain={:.2f}dB", encoder->name, rate,
              channels_, format_name ? format_name : "?", options_.gain_db);
}

void AudioStreamPipeline::feed_packet(const AVPacket* packet) {
    if (copy_) {
        // write_packet() changes timestamps and the stream index, so it works on a new reference
        // and the caller's packet stays as it was. The unref below also covers packets that
        // write_packet() drops.
        if (const int rc = av_packet_ref(copy_packet_.get(), packet); rc < 0)
            throw MediaError(rc, "copy audio packet");
        write_packet(copy_packet_.get());
        av_packet_unref(copy_packet_.get());
        return;
    }
    int rc = avcodec_send_packet(decoder_.get(), packet);
    // The decoder takes no more input until its finished frames are collected, so they are
    // received first and the same packet is sent again.
    if (rc == AVERROR(EAGAIN)) {
        receive_frames();
        rc = avcodec_send_packet(decoder_.get(), packet);
    }
    if (rc == AVERROR_INVALIDDATA)
        log_warning(category, "skipping a corrupt audio packet");
    else if (rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "decode audio packet");
    receive_frames();
}

void AudioStreamPipeline::receive_frames() {
    if (copy_)
        return;
    if (!decoded_frame_)
        decoded_frame_ = alloc_frame();
    AVFrame* frame = decoded_frame_.get();
    for (;;) {
        const int rc = avcodec_receive_frame(decoder_.get(), frame);
        if (is_again_or_eof(rc))
            return;
        if (rc == AVERROR_INVALIDDATA) {
            log_warning(category, "skipping a corrupt audio frame");
            continue;
        }
        if (rc < 0)
            throw MediaError(rc, "receive audio frame");
        const std::int64_t t =
            frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        // Trimming here works on whole frames: one that begins before the start is dropped even if
        // it reaches past it, and one that begins exactly at the end is out. Frames without a
        // timestamp pass both tests.
        if (t != AV_NOPTS_VALUE && start_ts_ >= 1 && t < start_ts_) {
            av_frame_unref(frame);
            continue;
        }
        if (t != AV_NOPTS_VALUE && end_ts_ >= 1 && t >= end_ts_) {
            av_frame_unref(frame);
            return;
        }
        convert_frame(frame);
        av_frame_unref(frame);
    }
}

// A frame that names no channels is compared with stereo, because build_resampler() assumes stereo
// for such frames. Without that case each of them would cause a rebuild.
bool AudioStreamPipeline::resampler_matches(const AVFrame* frame, int in_rate) const {
    return frame->format == resampler_format_ && in_rate == resampler_rate_ &&
           (frame->ch_layout.nb_channels < 1
                ? resampler_layout_.nb_channels == 2
                : av_channel_layout_compare(&frame->ch_layout, &resampler_layout_) == 0);
}

void AudioStreamPipeline::build_resampler(const AVFrame* frame, int in_rate) {
    av_channel_layout_uninit(&resampler_layout_);
    if (frame->ch_layout.nb_channels > 0) {
        if (const int rc = av_channel_layout_copy(&resampler_layout_, &frame->ch_layout); rc < 0)
            throw MediaError(rc, "input channel layout");
    } else {
        av_channel_layout_default(&resampler_layout_, 2);
    }
    resampler_format_ = frame->format;
    resampler_rate_ = in_rate;

    SwrContext* raw = nullptr;
    const int rc = swr_alloc_set_opts2(
        &raw, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, encoder_->sample_rate, &resampler_layout_,
        static_cast<AVSampleFormat>(frame->format), in_rate, 0, nullptr);
    resampler_.reset(raw);
    if (rc < 0)
        throw MediaError(rc, "create audio resampler");
    if (const int init = swr_init(resampler_.get()); init < 0)
        throw MediaError(init, "initialise audio resampler");

    // The second converter depends only on the encoder's settings, so it is made once and outlives
    // rebuilt resamplers. It stays null when the encoder takes planar float itself.
    if (sample_format_ == AV_SAMPLE_FMT_FLTP || format_converter_)
        return;
    SwrContext* converter = nullptr;
    const int crc = swr_alloc_set_opts2(&converter, &encoder_->ch_layout, sample_format_,
                                        encoder_->sample_rate, &encoder_->ch_layout,
                                        AV_SAMPLE_FMT_FLTP, encoder_->sample_rate, 0, nullptr);
    format_converter_.reset(converter);
    if (crc < 0)
        throw MediaError(crc, "create sample format converter");
    if (const int init = swr_init(format_converter_.get()); init < 0)
        throw MediaError(init, "initialise sample format converter");
}

void AudioStreamPipeline::convert_frame(const AVFrame* frame) {
    const int in_rate = frame->sample_rate > 0 ? frame->sample_rate : encoder_->sample_rate;
    if (!resampler_) {
        build_resampler(frame, in_rate);
    } else if (!resampler_matches(frame, in_rate)) {
        // Broadcast captures switch layouts mid-stream (5.1 programme, stereo advert); feeding
        // a stereo frame to a 5.1 resampler would read planes the frame does not have.
        log_debug(category, "audio input changed to {} channels at {} Hz; resampler rebuilt",
                  frame->ch_layout.nb_channels, in_rate);
        // The old resampler still holds delayed samples; they must be pushed before it is
        // replaced, or they would be lost.
        drain_resampler();
        build_resampler(frame, in_rate);
    }

    // Room for the samples held back plus the new ones, rounded up so that none are left out. With
    // 16 held back and 1024 new at 44100 Hz, going to 48000 Hz, 1040 * 48000 / 44100 gives 1132.
    const std::int64_t capacity =
        av_rescale_rnd(swr_get_delay(resampler_.get(), in_rate) + frame->nb_samples,
                       encoder_->sample_rate, in_rate, AV_ROUND_UP);
    if (capacity < 1)
        return;
    // Checked while the value is still 64 bits wide, before it is narrowed to int.
    if (capacity > INT_MAX / 8)
        throw MediaError(invalid_argument_code, "audio scratch buffer size");
    float_scratch_.ensure(channels_, static_cast<int>(capacity), AV_SAMPLE_FMT_FLTP);
    const int produced =
        swr_convert(resampler_.get(), float_scratch_.planes, static_cast<int>(capacity),
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced < 1)
        return;
    apply_gain(produced);
    convert_and_push(produced);
}

// A null input makes the resampler give up its delayed samples, in blocks of 4096 until none are
// left. Both callers are done with this resampler afterwards.
void AudioStreamPipeline::drain_resampler() {
    for (;;) {
        float_scratch_.ensure(channels_, drain_chunk, AV_SAMPLE_FMT_FLTP);
        const int produced =
            swr_convert(resampler_.get(), float_scratch_.planes, drain_chunk, nullptr, 0);
        if (produced < 1)
            return;
        apply_gain(produced);
        convert_and_push(produced);
    }
}

void AudioStreamPipeline::apply_gain(int samples) {
    // At a gain of 1 the samples are not clamped either, so they pass unchanged.
    if (gain_ == 1.0f)
        return;
    for (int channel = 0; channel < channels_; ++channel) {
        float* plane = reinterpret_cast<float*>(float_scratch_.planes[channel]);
        for (int i = 0; i < samples; ++i) {
            const float v = plane[i] * gain_;
            // Values beyond full scale are cut off: 0.7 with a gain of 2 would be 1.4 and becomes
            // 1.0.
            plane[i] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
        }
    }
}

void AudioStreamPipeline::convert_and_push(int produced) {
    if (!format_converter_) {
        push_samples(float_scratch_.planes, produced);
        return;
    }
    // This step keeps the sample rate, so room for as many samples as came in is enough.
    format_scratch_.ensure(channels_, produced, sample_format_);
    const int converted =
        swr_convert(format_converter_.get(), format_scratch_.planes, produced,
                    const_cast<const std::uint8_t**>(float_scratch_.planes), produced);
    if (converted < 1)
        return;
    push_samples(format_scratch_.planes, converted);
}

void AudioStreamPipeline::push_samples(std::uint8_t* const* data, int samples) {
    const int written = av_audio_fifo_write(
        fifo_.get(), reinterpret_cast<void**>(const_cast<std::uint8_t**>(data)), samples);
    if (written < samples)
        throw MediaError(written < 0 ? written : invalid_argument_code, "write audio fifo");
    // Blocks of any length become frames of the fixed size the encoder wants. With 300 samples
    // waiting and a frame size of 1024, a block of 1132 makes 1432: one frame goes out and 408
    // wait for the next call.
    while (av_audio_fifo_size(fifo_.get()) >= frame_size_)
        encode_fifo_frame(frame_size_);
}

void AudioStreamPipeline::encode_fifo_frame(int samples) {
    AVFrame* frame = encoder_frame_.get();
    // The encoder may still hold a reference to the buffer sent last time; this gives the frame a
    // buffer of its own before new samples are written.
    if (const int rc = av_frame_make_writable(frame); rc < 0)
        throw MediaError(rc, "make audio frame writable");
    const int read =
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), samples);
    if (read < samples)
        throw MediaError(read < 0 ? read : invalid_argument_code, "read audio fifo");
    // With 400 samples left and a frame size of 1024, a short last frame has 400 samples;
    // otherwise 624 of silence are added.
    const int length = short_last_frame_ ? samples : frame_size_;
    if (samples < length)
        av_samples_set_silence(frame->extended_data, samples, length - samples, channels_,
                               sample_format_);
    frame->nb_samples = length;
    // Timestamps come from the number of samples encoded so far, not from the input's timestamps.
    frame->pts = next_pts_;
    next_pts_ += length;
    if (const int rc = avcodec_send_frame(encoder_.get(), frame); rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "encode audio frame");
    // Emptying the encoder after every frame keeps it ready to accept the next one.
    receive_packets();
}

void AudioStreamPipeline::receive_packets() {
    for (;;) {
        const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (is_again_or_eof(rc))
            return;
        if (rc < 0)
            throw MediaError(rc, "receive audio packet");
        write_packet(packet_.get());
        av_packet_unref(packet_.get());
    }
}

void AudioStreamPipeline::write_packet(AVPacket* packet) {
    // A packet without a pts takes its dts, so the trim test below has a time to compare.
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (copy_) {
        if (start_ts_ >= 1 && packet->pts != AV_NOPTS_VALUE && packet->pts < start_ts_)
            return;
        // AAC from MP4 starts with a priming packet before zero whose samples the decoder throws
        // away. Joined by the concat demuxer, a later file's priming packet lies inside the end
        // of the previous file: writing it would add its samples to the audio (pushing it out of
        // sync with the video) and send the dts backwards, which muxers refuse.
        const std::int64_t start = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // With the copied audio ending at 480000, a packet from 478976 lasting 1024 ends there too
        // and is dropped; one that ends later is kept and moves the mark. A packet without a time
        // or duration skips this test.
        if (start != AV_NOPTS_VALUE && packet->duration > 0) {
            const std::int64_t end = start + packet->duration;
            if (copied_end_ts_ != AV_NOPTS_VALUE && end <= copied_end_ts_) {
                log_debug(category, "dropping a copied audio packet that lies within the "
                                    "previous file's end");
                return;
            }
            copied_end_ts_ = copied_end_ts_ == AV_NOPTS_VALUE ? end : std::max(copied_end_ts_, end);
        }
        // Copied packets count from the trim start, or from the input's start without one,
        // the same origin the video side uses.
        const std::int64_t zero = start_ts_ >= 1 ? start_ts_ : origin_ts_;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= zero;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= zero;
        // The byte position refers to the input file and means nothing in the output.
        packet->pos = -1;
    }
    packet->stream_index = output_stream_->index;
    // The muxer may have changed the output stream's time base when the header was written, so it
    // is read here for every packet.
    av_packet_rescale_ts(packet, copy_ ? input_stream_->time_base : encoder_->time_base,
                         output_stream_->time_base);
    // Compared after rescaling, since a coarser time base can round two different times to the
    // same tick.
    if (copy_ && packet->dts != AV_NOPTS_VALUE) {
        // What is left of an overlap between joined files is at most part of a packet; raising
        // the dts, as the ffmpeg tool does, keeps the stream valid and in sync within it.
        if (muxed_dts_ != AV_NOPTS_VALUE && packet->dts <= muxed_dts_) {
            log_debug(category, "copied audio dts {} follows {}; raised to keep it increasing",
                      packet->dts, muxed_dts_);
            // After 48000, a dts of 47900 becomes 48001. The pts is raised along with it where
            // needed, because muxers refuse a pts below the dts.
            packet->dts = muxed_dts_ + 1;
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
                packet->pts = packet->dts;
        }
        muxed_dts_ = packet->dts;
    }
    // The muxer takes over the packet's reference and holds it as long as it needs to interleave
    // the streams by dts.
    if (const int rc = av_interleaved_write_frame(output_, packet); rc < 0)
        throw MediaError(rc, "mux audio packet");
}

// Each stage is emptied before the one after it, so its last samples still pass through the rest:
// decoder, resampler, FIFO, encoder. Copying holds nothing back and has nothing to flush. The
// output's trailer is not written here.
void AudioStreamPipeline::finish() {
    if (copy_)
        return;
    if (const int rc = avcodec_send_packet(decoder_.get(), nullptr); rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "flush audio decoder");
    receive_frames();
    if (resampler_)
        drain_resampler();
    // push_samples() has already taken the full frames, so less than one frame is left.
    if (const int left = av_audio_fifo_size(fifo_.get()); left >= 1)
        encode_fifo_frame(left);
    // A null frame tells the encoder that no more will come, and the packets it held back are then
    // received.
    if (const int rc = avcodec_send_frame(encoder_.get(), nullptr); rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "flush audio encoder");
    receive_packets();
}

} // namespace vemo::ff
