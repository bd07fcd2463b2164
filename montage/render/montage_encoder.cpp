/*
 * Chooses, configures and feeds the FFmpeg encoders of an export. Candidate names come in order of
 * preference, and opening one translates the export settings into that encoder's own options
 * before avcodec_open2. Frames then go in through encode_frame, which drains finished packets,
 * converts their times from the encoder's time base to the stream's and hands them to the
 * interleaving muxer. Sound is first cut from a FIFO into frames of the encoder's size. A last
 * call with a null frame is needed to get out the packets an encoder holds back. Opening reports
 * failure by null and a text, feeding by exceptions.
 */
#include "montage/render/montage_encoder.h"

#include "engine/batch/options.h"
#include "engine/ff/compat.h"
#include "engine/ff/encoder_names.h"
#include "engine/ff/media_error.h"
#include "engine/ops/video_encoder.h"
#include "montage/model/vocabulary.h"
#include "montage/render/export_threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

namespace vemo::montage {

namespace {

// Indexed directly by the preset setting, 0 fastest to 8 slowest: 5 is "medium". The two shorter
// lists below need the setting mapped onto seven steps.
constexpr std::array<const char*, 9> kX264Presets{
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};
constexpr std::array<const char*, 7> kNvencPresets{"p1", "p2", "p3", "p4", "p5", "p6", "p7"};
constexpr std::array<const char*, 7> kQsvPresets{"veryfast", "faster", "fast",    "medium",
                                                 "slow",     "slower", "veryslow"};

VideoCodec codec_of(int codec) {
    if (codec == ExportCodec::hevc)
        return VideoCodec::hevc;
    if (codec == ExportCodec::av1)
        return VideoCodec::av1;
    return VideoCodec::h264;
}

// Lets one branch serve a whole hardware family: "_nvenc" matches h264_nvenc and hevc_nvenc alike.
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The first of yuv420p, nv12, p010le, yuv422p, yuv444p the encoder lists, else its first
// software format; AV_PIX_FMT_NONE when it lists nothing usable.
AVPixelFormat choose_pixel_format(const AVCodec* encoder) {
    const std::span<const AVPixelFormat> listed = ff::compat::supported_pix_fmts(encoder);
    static constexpr AVPixelFormat kPreferred[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,
                                                   AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV422P,
                                                   AV_PIX_FMT_YUV444P};
    // The order of kPreferred decides, not the encoder's: one that lists yuv444p before yuv420p
    // still gets yuv420p.
    for (const AVPixelFormat preferred : kPreferred)
        if (std::find(listed.begin(), listed.end(), preferred) != listed.end())
            return preferred;
    for (const AVPixelFormat format : listed) {
        // Hardware formats stand for device surfaces, not pixels in ordinary memory, so they are
        // passed over, as are formats without a descriptor.
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return format;
    }
    return AV_PIX_FMT_NONE;
}

// FFmpeg signals errors by negative values only, so zero and positive counts, such as samples
// read, pass through. The step names the failed action in the exception.
void throw_if_failed(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

} // namespace

MontageEncoder::~MontageEncoder() {
    // pictures_sent goes along because the release depends on it; a run that sends frames without
    // setting it would have the encoder treated as unused.
    ff::release_encoder(context, pictures_sent);
}

void add_unique_name(std::vector<std::string>& list, const std::string& name) {
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

std::vector<std::string> video_encoder_candidates(int codec, int hardware) {
    const VideoCodec video = codec_of(codec);
    std::vector<std::string> names;
    // The project's hardware numbers (3 Quick Sync, 4 AMF) differ from the engine's.
    switch (hardware) {
    // The order here is the order of trial. An empty name adds nothing, so the list may hold fewer
    // than three hardware encoders.
    case HardwareEncoder::automatic:
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::nvidia));
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::qsv));
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::amf));
        break;
    case HardwareEncoder::nvenc:
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::nvidia));
        break;
    case HardwareEncoder::qsv:
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::qsv));
        break;
    case HardwareEncoder::amf:
        add_unique_name(names, ff::hw_encoder_name(video, HwAccel::amf));
        break;
    // Other numbers add no hardware name, which leaves the software encoder alone.
    default:
        break;
    }
    // Added last, so a caller working down the list reaches it once the hardware encoders have
    // failed.
    add_unique_name(names, ff::sw_encoder_name(video));
    return names;
}

// The encoder's name selects the branch, since each family has its own option names and preset
// scale. In constant quality the rates stay 0, which open_video_encoder takes as leave unset. A
// name that fits no branch gets an empty result.
EncoderOptions video_encoder_options(const std::string& name, const ExportSettings& settings) {
    EncoderOptions result;
    const int p = settings.preset;
    const bool constant_quality = settings.quality == ExportQuality::crf;
    const std::string crf = std::to_string(settings.crf);
    // The setting is in kbit/s: 8000 becomes 8,000,000 bit/s. Widening before the multiplication
    // keeps large settings from overflowing an int.
    const std::int64_t bit_rate = static_cast<std::int64_t>(settings.bitrate) * 1000;
    auto set = [&result](const char* key, std::string value) {
        result.options.emplace_back(key, std::move(value));
    };

    if (name == "libx264" || name == "libx265") {
        set("preset", kX264Presets[std::clamp(p, 0, 8)]);
        if (constant_quality) {
            set("crf", crf);
        } else {
            result.bit_rate = bit_rate;
            result.max_rate = bit_rate;
            // The buffer holds two seconds at the target rate, 16,000,000 bits for 8000 kbit/s.
            // The context's field is an int, so from 1,073,742 kbit/s on the value is capped.
            result.buffer_size = static_cast<int>(std::min<std::int64_t>(
                static_cast<std::int64_t>(settings.bitrate) * 2000, INT32_MAX));
        }
        // x265 prints its own log; this limits it to errors.
        if (name == "libx265")
            set("x265-params", "log-level=error");
    } else if (name == "libsvtav1") {
        // SVT-AV1 counts the other way, with 13 fastest and 0 slowest. Integer division gives 13
        // for setting 0, 5 for setting 5 (13 - 65/8) and 0 for setting 8.
        const int preset = std::clamp(13 - (13 * std::clamp(p, 0, 8)) / 8, 0, 13);
        set("preset", std::to_string(preset));
        if (constant_quality)
            set("crf", crf);
        else
            result.bit_rate = bit_rate;
    } else if (contains(name, "_nvenc")) {
        // Settings 0 and 1 share p1, 2 to 5 give p2 to p5, and 6 upwards gives p7. Values out of
        // range land on an end, so the index stays inside the array.
        const int i = p <= 1 ? 0 : p <= 5 ? p - 1 : 6;
        set("preset", kNvencPresets[i]);
        set("tune", "hq");
        set("rc", "vbr");
        if (constant_quality)
            set("cq", crf);
        else
            result.bit_rate = bit_rate;
    } else if (contains(name, "_qsv")) {
        // Settings 0 and 1 give "veryfast", 2 to 6 step from "faster" to "slower", and 7 upwards
        // gives "veryslow".
        const int i = p <= 1 ? 0 : p <= 6 ? p - 1 : 6;
        set("preset", kQsvPresets[i]);
        if (constant_quality)
            set("global_quality", crf);
        else
            result.bit_rate = bit_rate;
    } else if (contains(name, "_amf")) {
        set("quality", p <= 2 ? "1" : p <= 5 ? "0" : p <= 7 ? "2" : "3");
        // In this branch the quality number becomes a fixed quantiser, the same for I, P and B
        // frames.
        if (constant_quality) {
            set("rc", "cqp");
            set("qp_i", crf);
            set("qp_p", crf);
            set("qp_b", crf);
        } else {
            set("rc", "vbr_peak");
            result.bit_rate = bit_rate;
        }
    }
    return result;
}

AVRational frame_rate_rational(double fps) {
    // The negated comparison also turns NaN into 1, so the rounding below gets a finite number.
    if (!(fps >= 1))
        fps = 1;
    fps = std::min(fps, 120.0);
    const double whole = std::round(fps);
    if (std::fabs(fps - whole) <= 0.0005)
        return {static_cast<int>(whole), 1};
    AVRational rate{1, 1};
    // Works in thousandths: 59.94 becomes 59940/1000 and reduces to 2997/50. A term that stays
    // above 100000, possible only beyond 100 fps, is approximated.
    av_reduce(&rate.num, &rate.den, std::lround(fps * 1000), 1000, 100000);
    return rate;
}

std::string pixel_format_name(int pixel_format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixel_format));
    return name ? name : "yuv420p";
}

// Each failure returns at once, and the unique_ptr frees what was built so far. Size, rates, flags
// and pixel format must be set before avcodec_open2, which configures the encoder from them.
std::unique_ptr<MontageEncoder> open_video_encoder(const MontageProject& project,
                                                   const ExportSettings& settings,
                                                   const std::string& name, bool global_header,
                                                   std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        error = "encoder '" + name + "' is not compiled into this FFmpeg build";
        return nullptr;
    }
    auto encoder = std::make_unique<MontageEncoder>();
    encoder->name = name;
    encoder->context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder->context.get();
    if (!c) {
        error = "out of memory while creating the video encoder";
        return nullptr;
    }
    const AVRational rate = frame_rate_rational(project.fps);
    c->width = project.width;
    c->height = project.height;
    // The inverse of the frame rate, so one tick of a frame's pts is one picture: 1/30 s at 30
    // fps.
    c->time_base = av_inv_q(rate);
    c->framerate = rate;
    // A keyframe at least every two seconds: 60 pictures at 30 fps and also at 29.97. The lower
    // bound keeps a tiny rate from giving 0.
    c->gop_size = std::max(1, static_cast<int>(std::lround(2 * project.fps)));
    c->thread_count = export_encoder_threads();
    // Puts the codec's parameter sets into the extradata, where containers such as MP4 expect
    // them, instead of repeating them in the stream.
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const AVPixelFormat format = choose_pixel_format(codec);
    if (format == AV_PIX_FMT_NONE) {
        error = "encoder '" + name +
                "' has no software pixel format compatible with the montage filter graph";
        return nullptr;
    }
    c->pix_fmt = format;
    encoder->format = format;

    const EncoderOptions chosen = video_encoder_options(name, settings);
    // Only positive rates are copied, so the codec's defaults remain otherwise.
    if (chosen.bit_rate > 0)
        c->bit_rate = chosen.bit_rate;
    if (chosen.max_rate > 0)
        c->rc_max_rate = chosen.max_rate;
    if (chosen.buffer_size > 0)
        c->rc_buffer_size = chosen.buffer_size;
    ff::Dictionary options;
    for (const auto& [key, value] : chosen.options)
        options.set(key.c_str(), value.c_str());
    // Options the encoder does not know stay in the dictionary; that is no error.
    if (const int rc = avcodec_open2(c, codec, options.slot()); rc < 0) {
        error = ff::ff_error_text(rc);
        return nullptr;
    }
    // Removes the text an earlier failed candidate may have left in the same string.
    error.clear();
    return encoder;
}

std::unique_ptr<MontageEncoder> open_audio_encoder(int container, bool global_header,
                                                   std::string& error) {
    const std::string name = container == ExportContainer::webm ? "libopus" : "aac";
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        error = "the audio encoder '" + name + "' is unavailable";
        return nullptr;
    }
    auto encoder = std::make_unique<MontageEncoder>();
    encoder->name = name;
    encoder->format = AV_SAMPLE_FMT_FLTP;
    encoder->frame_size = 1024;
    encoder->context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder->context.get();
    if (!c) {
        error = "out of memory while creating the audio encoder";
        return nullptr;
    }
    c->sample_rate = 48000;
    // One tick is one sample, which is why take_audio_frame can use its running sample count as
    // pts.
    c->time_base = {1, 48000};
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 192000;
    const std::span<const AVSampleFormat> formats = ff::compat::supported_sample_fmts(codec);
    AVSampleFormat format = AV_SAMPLE_FMT_FLTP;
    // Planar float is kept when the encoder lists it or lists nothing; otherwise the first listed
    // format is used, as for libopus, which takes packed samples. The FIFO has to hold the same
    // format, since its samples are read into frames unconverted.
    if (!formats.empty() &&
        std::find(formats.begin(), formats.end(), AV_SAMPLE_FMT_FLTP) == formats.end())
        format = formats.front();
    c->sample_fmt = format;
    encoder->format = format;
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        error = ff::ff_error_text(rc);
        return nullptr;
    }
    // The codec sets its frame size while opening, so it can be read only now. A codec without a
    // fixed size reports 0 and gets 1024.
    encoder->frame_size = c->frame_size >= 1 ? c->frame_size : 1024;
    error.clear();
    return encoder;
}

namespace {

// A last sound packet shorter than the encoder's frames says so in side data, which Matroska
// keeps as discard padding: decoders then stop at the sound's last sample instead of the end of
// the padded frame. The packet's duration is still in samples here.
void mark_short_audio_packet(const AVCodecContext* context, AVPacket* packet) {
    // Video, codecs without a fixed frame size, packets of unknown duration and full frames need
    // no mark.
    if (context->codec_type != AVMEDIA_TYPE_AUDIO || context->frame_size < 1 ||
        packet->duration < 1 || packet->duration >= context->frame_size)
        return;
    constexpr std::size_t kSkipSamplesBytes = 10;
    std::uint8_t* skip =
        av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, kSkipSamplesBytes);
    if (!skip)
        return; // without the mark the sound only runs to the end of its last frame
    AV_WL32(skip, 0);
    // The layout is two little-endian 32-bit counts, samples to skip at the start and at the end,
    // then two reason bytes. A 300-sample packet in 1024-sample frames gets 0 and 724.
    AV_WL32(skip + 4, static_cast<std::uint32_t>(context->frame_size - packet->duration));
    skip[8] = skip[9] = 0;
}

} // namespace

void drain_encoded_packets(const MuxTarget& target, AVCodecContext* context, AVStream* stream) {
    AVPacket* packet = target.packet;
    for (;;) {
        const int rc = avcodec_receive_packet(context, packet);
        // Both are normal ends: the encoder wants more input, or it has been flushed and is empty.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        throw_if_failed(rc, "receive an encoded packet");
        // Must come before the rescale: in milliseconds a full 1024-sample packet lasts 21 ticks
        // and would pass for a short one.
        mark_short_audio_packet(context, packet);
        av_packet_rescale_ts(packet, context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const bool video =
            target.video && target.video->stream && target.video->stream->index == stream->index;
        // Some encoders leave the duration unset, so the packet gets one frame's length, already
        // in stream units: 3000 ticks at 30 fps and a time base of 1/90000.
        if (video && packet->duration < 1)
            packet->duration =
                av_rescale_q(1, av_inv_q(frame_rate_rational(target.fps)), stream->time_base);
        // The muxer takes the packet's reference over, also on failure.
        throw_if_failed(av_interleaved_write_frame(target.output, packet),
                        "write an encoded packet");
    }
}

void encode_frame(const MuxTarget& target, AVCodecContext* context, AVStream* stream,
                  AVFrame* frame) {
    for (;;) {
        const int rc = avcodec_send_frame(context, frame);
        // The encoder accepts nothing until its finished packets are taken, so they are written
        // out and the same frame is offered again.
        if (rc == AVERROR(EAGAIN)) {
            drain_encoded_packets(target, context, stream);
            continue;
        }
        throw_if_failed(rc, "encode a frame");
        break;
    }
    // After a null frame this runs until the encoder is empty, writing all the delayed packets.
    drain_encoded_packets(target, context, stream);
}

ff::FramePtr take_audio_frame(AVAudioFifo* fifo, const MontageEncoder& audio,
                              std::int64_t& samples_sent) {
    // A tail shorter than one frame stays in the FIFO; this function does not pad it or hand it
    // out.
    if (av_audio_fifo_size(fifo) < audio.frame_size)
        return nullptr;
    const AVCodecContext* context = audio.context.get();
    ff::FramePtr frame = ff::alloc_frame();
    // Sample count, format and channel layout must be set before av_frame_get_buffer, which sizes
    // the planes from them.
    frame->nb_samples = audio.frame_size;
    frame->format = audio.format;
    frame->sample_rate = context->sample_rate;
    throw_if_failed(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout),
                    "allocate an audio frame");
    throw_if_failed(av_frame_get_buffer(frame.get(), 0), "allocate an audio frame");
    const int read =
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), audio.frame_size);
    // The size check promises a whole frame; a short read means a broken FIFO.
    throw_if_failed(read >= 0 && read < audio.frame_size ? AVERROR(EIO) : read,
                    "read audio samples");
    // The pts is the number of samples handed out before this frame: 0, 1024, 2048 for 1024-sample
    // frames. The count moves on only after a complete read, so a failure leaves it unchanged.
    frame->pts = samples_sent;
    samples_sent += audio.frame_size;
    return frame;
}

} // namespace vemo::montage
