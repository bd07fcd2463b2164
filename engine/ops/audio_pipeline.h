// One audio stream of an open input carried into one new audio stream of an open output (codec
// copy, or decode, resample, gain, sample-format conversion, re-framing, encode and mux), and a
// track of pure silence for outputs whose input has no audio.
// Each object belongs to one output and is used by one thread at a time; nothing is shared.
// Every FFmpeg failure throws MediaError (code, step); a failed allocation throws std::bad_alloc.
// After a throw the object may only be destroyed; the caller deletes the unfinished output.
#pragma once

#include "engine/batch/options.h"
#include "engine/ff/holders.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace vemo::ff {

// The five audio option fields, in the order ConvertOptions, AudioJobSettings and
// VideoJobSettings hold them.
struct AudioOptions {
    AudioCodec codec = AudioCodec::aac;
    std::int32_t sample_rate = 0; // Hz; below 1: the input's rate
    std::int32_t channels = 0;    // below 1: the input's channel count
    double gain_db = 0.0;
    std::int32_t bitrate_kbps = 128;
};

// Microseconds measured from the input's start time (its container start time when positive,
// else 0), so MPEG-TS captures that start at 1.4 s trim the same as files that start at 0.
// A value of 0 or less is "not set".
struct TrimWindow {
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;
};

// The codec threads an audio decoder or encoder takes of a job's share: audio codecs gain little
// from threads, and libavcodec warns of a context asked for more than 16.
inline int audio_codec_threads(int share) { return share < 16 ? share : 16; }

// The input's start time in microseconds when positive, else 0: the origin that trim windows,
// copied timestamps and progress are measured from.
std::int64_t input_origin_us(const AVFormatContext* input);

// The encoder looked up by name ("aac", "libmp3lame", "libopus", "flac", "pcm_s16le"); empty
// for copy, none and unknown values.
const char* audio_encoder_name(AudioCodec codec);
// The codec id used when no encoder name is given; AV_CODEC_ID_NONE for copy, none, unknown.
AVCodecID audio_codec_id(AudioCodec codec);
// Clamps into the codec's range (aac 8..512, mp3 8..320, opus 6..512); others unchanged.
int clamp_audio_bitrate(AudioCodec codec, int kbps);
// `wanted` when the encoder publishes no rates or publishes it, else the published rate nearest
// to it (earliest on a tie).
int nearest_sample_rate(const AVCodec* encoder, int wanted);
// The encoder for a codec, or null when FFmpeg has none.
const AVCodec* find_audio_encoder(AudioCodec codec);

// FFmpeg's default layout for the wanted count clamped to 1..8, or the encoder's published
// layout that equals it, or else the published one nearest in channel count (earliest on a tie).
// The result is in native or unspecified order and owns no memory.
AVChannelLayout choose_channel_layout(const AVCodecContext* encoder_context, const AVCodec* encoder,
                                      int wanted_channels);

// A growable sample buffer: grows (zero-filled), never shrinks, so the hot loop allocates only
// while the largest frame is still unseen.
struct SampleScratch {
    std::vector<std::uint8_t> bytes;
    std::uint8_t* planes[8] = {};
    int linesize = 0;

    // Throws MediaError "audio scratch buffer size" / "audio scratch planes"; more than 8 planes
    // throws MediaError(EINVAL, "audio scratch planes").
    void ensure(int channels, int samples, AVSampleFormat format);
};

class AudioStreamPipeline {
public:
    // Builds the decoder and encoder (or, for codec copy, only the output stream) for stream
    // `stream_index` of `input`; `input` and `output` must outlive the pipeline. Call before the
    // output header is written. threads > 0 sets the codec thread count. Throws MediaError
    // (AVERROR_DECODER_NOT_FOUND "no decoder for the audio stream", AVERROR_ENCODER_NOT_FOUND
    // "no audio encoder for '<codec>'", or the failing step).
    AudioStreamPipeline(AVFormatContext* input, int stream_index, AVFormatContext* output,
                        const AudioOptions& options, int threads, const TrimWindow& trim = {});
    ~AudioStreamPipeline();
    AudioStreamPipeline(const AudioStreamPipeline&) = delete;
    AudioStreamPipeline& operator=(const AudioStreamPipeline&) = delete;

    // One packet of the input stream; not taken over. Corrupt packets are skipped with a warning.
    void feed_packet(const AVPacket* packet);
    // Pulls every frame the decoder has ready through the conversion chain into the encoder.
    void receive_frames();
    // Muxes one packet (a copied input packet in copy mode, else an encoder packet); the packet's
    // fields are rewritten and it is left unreferenced by the muxer. In copy mode a packet that
    // lies wholly within what was already written (the priming packet of a later file of a
    // concat join) is dropped, and a dts that would go backwards is raised to keep increasing.
    void write_packet(AVPacket* packet);
    // Drains decoder, resampler, FIFO and encoder; once, after the last packet, before the
    // trailer. The last frame is filled up with silence to the encoder's frame size, except for
    // lossless encoders, which end on the last sample. Does nothing in copy mode.
    void finish();

    bool copy_mode() const { return copy_; }
    int input_stream_index() const { return input_stream_->index; }
    AVStream* output_stream() const { return output_stream_; }
    AVCodecContext* encoder_context() const { return encoder_.get(); }

private:
    void open_encoder();
    bool resampler_matches(const AVFrame* frame, int in_rate) const;
    void build_resampler(const AVFrame* frame, int in_rate);
    void drain_resampler();
    void convert_frame(const AVFrame* frame);
    void apply_gain(int samples);
    void convert_and_push(int produced);
    void push_samples(std::uint8_t* const* data, int samples);
    void encode_fifo_frame(int samples);
    void receive_packets();

    AVFormatContext* input_;
    AVFormatContext* output_;
    AVStream* input_stream_;
    AVStream* output_stream_ = nullptr;
    const AVCodec* decoder_codec_ = nullptr;
    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    FramePtr decoded_frame_;
    FramePtr encoder_frame_;
    PacketPtr packet_;
    PacketPtr copy_packet_;
    SwrContextPtr resampler_;
    SwrContextPtr format_converter_;
    AVChannelLayout resampler_layout_{}; // the input side the resampler was built for
    int resampler_format_ = -1;
    int resampler_rate_ = 0;
    AudioFifoPtr fifo_;
    AudioOptions options_;
    TrimWindow trim_;
    bool copy_ = false;
    int channels_ = 2;
    int frame_size_ = 1024;
    AVSampleFormat sample_format_ = AV_SAMPLE_FMT_FLTP;
    // A lossless encoder that takes a short last frame gets the rest as it is: silence padded
    // onto PCM or FLAC would lengthen the audio (by up to 4096 samples for PCM's re-framing).
    bool short_last_frame_ = false;
    std::int64_t next_pts_ = 0;
    std::int64_t start_ts_ = 0; // input stream time base, origin included; 0: not set
    std::int64_t end_ts_ = 0;
    std::int64_t origin_ts_ = 0; // the input's start time in the input stream's time base
    // Copy mode: where the last written packet ends (input time base) and its dts as muxed
    // (output time base); AV_NOPTS_VALUE until one is written.
    std::int64_t copied_end_ts_ = AV_NOPTS_VALUE;
    std::int64_t muxed_dts_ = AV_NOPTS_VALUE;
    float gain_ = 1.0f;
    int threads_ = 0;
    SampleScratch float_scratch_;
    SampleScratch format_scratch_;
};

class SilentAudioTrack {
public:
    // Builds the silent encoder and its output stream; before the header is written. Throws
    // MediaError (AVERROR_ENCODER_NOT_FOUND "no audio encoder for '<codec>'" for copy and none).
    SilentAudioTrack(AVFormatContext* output, const AudioOptions& options, int threads);
    ~SilentAudioTrack();
    SilentAudioTrack(const SilentAudioTrack&) = delete;
    SilentAudioTrack& operator=(const SilentAudioTrack&) = delete;

    // Writes whole frames of silence up to `us` microseconds from the output's start (at least
    // one frame on the first call with us > 0). Times must not decrease.
    void write_until(std::int64_t us);
    // Flushes the encoder; before the trailer.
    void finish();

    AVStream* output_stream() const { return output_stream_; }
    int frame_size() const { return frame_size_; }
    int sample_rate() const { return sample_rate_; }
    std::int64_t samples_written() const { return next_pts_; }

private:
    void write_frame();
    void receive_packets();

    AVFormatContext* output_;
    AVStream* output_stream_ = nullptr;
    CodecContextPtr encoder_;
    FramePtr frame_;
    PacketPtr packet_;
    int frame_size_ = 1024;
    int sample_rate_ = 48000;
    std::int64_t next_pts_ = 0;
};

} // namespace vemo::ff
