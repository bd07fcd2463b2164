/*
 * Carries one video stream from demuxed packets to the muxer, either by copying packets with
 * shifted times or by decoding, filtering, scaling and encoding. The constructor settles geometry,
 * orientation and codecs and adds the output stream, so it must run before the output header is
 * written. Packets then go through feed_packet, and finish drains decoder, filters and encoder in
 * that order. Each stage empties the one before it: receive_frames feeds frame_path, which leads
 * through the optional filter graph to scale_and_encode, encode and receive_packets. Times stay in
 * the input stream's time base until encode converts them.
 */
#include "engine/ops/video_pipeline.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/logger.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vemo::ff {

namespace {

// libavcodec's own automatic choice stops here and it warns above it: every further frame
// thread holds pictures in flight for little gain.
constexpr int max_decoder_threads = 16;

// FFmpeg writes an unknown rate with a zero part. Both parts must be positive because the
// encoder's time base is this rate inverted.
bool valid_rate(AVRational r) {
    return r.num >= 1 && r.den >= 1;
}

AVRational choose_frame_rate(const AVStream* stream) {
    AVRational rate{25, 1};
    if (valid_rate(stream->avg_frame_rate))
        rate = stream->avg_frame_rate;
    else if (valid_rate(stream->r_frame_rate))
        rate = stream->r_frame_rate;
    const double fps = av_q2d(rate);
    // A rate outside 1 to 240 is replaced, not limited: 1000/1 becomes 25/1. The encoder's ticks
    // follow this rate, so encode then drops pictures that land on the same tick.
    if (fps < 1.0 || fps > 240.0)
        return AVRational{25, 1};
    return rate;
}

// The subtitle filter opens its file through FFmpeg's protocol layer, where a name such as
// "http:x.srt" or "concat:a|b" would pick another protocol; the explicit file protocol keeps
// every byte of the name a plain path.
std::string subtitle_file_url(const std::string& path) {
    return "file:" + path;
}

// Muxers of the MP4/MOV family write the display matrix into the track header; the others here
// (Matroska and WebM in FFmpeg 5.1 among them) drop it.
bool keeps_display_matrix(const AVOutputFormat* format) {
    for (const char* name : {"mov", "mp4", "ipod", "3gp", "3g2", "ismv", "psp", "f4v"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

// How the output is to be shown: a rotation or flip asked for replaces the input's own matrix.
Orientation output_orientation(const AVStream* input, int rotate, int flip) {
    // This is the same test as in set_stream_orientation, so the orientation planned here agrees
    // with the matrix attached there.
    if (rotate == 0 && flip == 0)
        return stream_orientation(input);
    const auto matrix = orientation_matrix(rotate, flip);
    return orientation_of(matrix.data());
}

// An unknown order counts as progressive here; wants_filters looks at the first picture's own flag
// later.
bool interlaced_field_order(AVFieldOrder order) {
    return order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
}

bool valid_aspect(AVRational r) {
    return r.num > 0 && r.den > 0;
}

// Fields woven into one picture are blended by bwdif into whole frames at the frame rate;
// progressive frames of a mixed stream pass untouched.
constexpr const char* kDeinterlaceArgs = "mode=send_frame:parity=auto:deint=interlaced";

// The decoder's best guess comes first because a packet may lack a pts or carry a wrong one.
std::int64_t time_of(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                          : frame->pts;
}

// The scaled and padded frames are reused, so each picture must overwrite the times and properties
// left by the one before; encode reads its time from here.
void copy_timing(AVFrame* target, const AVFrame* source) {
    av_frame_copy_props(target, source);
    target->pts = source->pts;
    target->best_effort_timestamp = source->best_effort_timestamp;
}

} // namespace

VideoStreamPipeline::VideoStreamPipeline(AVFormatContext* input, int stream_index,
                                         AVFormatContext* output, const VideoJobSettings& settings,
                                         int threads, VideoPipelineHooks hooks)
    : input_(input), output_(output), input_stream_(input->streams[stream_index]),
      hooks_(std::move(hooks)), settings_(settings), threads_(threads) {
    // The stored copy of the settings keeps no pointer to the caller's cancel token.
    settings_.cancel = nullptr;
    decoder_ = avcodec_find_decoder(input_stream_->codecpar->codec_id);
    if (!decoder_)
        throw MediaError(AVERROR_DECODER_NOT_FOUND, "no decoder for the video stream");
    frame_rate_ = choose_frame_rate(input_stream_);

    const AVRational tb = input_stream_->time_base;
    // Some containers start their clock above zero: a start time of 1.4 s in a 1/90000 time base
    // gives 126000. A negative or unknown start is not taken over.
    if (input_->start_time != AV_NOPTS_VALUE && input_->start_time > 0)
        origin_ts_ = av_rescale_q(input_->start_time, AV_TIME_BASE_Q, tb);
    // Both limits are kept on the source's clock so that they compare directly with packet and
    // frame times. With the origin above, a start of 10 s is 900000 + 126000 = 1026000.
    if (settings_.start_us > 0)
        start_ts_ = av_rescale_q(settings_.start_us, AV_TIME_BASE_Q, tb) + origin_ts_;
    if (settings_.end_us > 0)
        end_ts_ = av_rescale_q(settings_.end_us, AV_TIME_BASE_Q, tb) + origin_ts_;

    orientation_ =
        output_orientation(input_stream_, settings_.rotate, static_cast<int>(settings_.flip));
    copy_packet_ = alloc_packet();
    if (settings_.video_codec == VideoCodec::copy) {
        copy_ = true;
        output_stream_ = avformat_new_stream(output_, nullptr);
        if (!output_stream_)
            throw std::bad_alloc();
        if (const int rc =
                avcodec_parameters_copy(output_stream_->codecpar, input_stream_->codecpar);
            rc < 0)
            throw MediaError(rc, "copy video stream parameters");
        // The tag belongs to the source container; zero lets the muxer choose one that is valid in
        // its own format.
        output_stream_->codecpar->codec_tag = 0;
        // This is only a proposal: the muxer may change it when the header is written, which is
        // why feed_copy rescales to the stream's value.
        output_stream_->time_base = input_stream_->time_base;
        set_stream_orientation(output_stream_, input_stream_, settings_.rotate,
                               static_cast<int>(settings_.flip));
        if (!orientation_.upright() && !keeps_display_matrix(output_->oformat))
            log_warning("video",
                        "the '{}' format cannot carry a rotation or flip; the copied picture "
                        "shows as stored (re-encode to turn it upright)",
                        output_->oformat->name);
        // A copy has no decoder, encoder or filters, so every later method that uses them must
        // check copy_ first or not be reached.
        return;
    }

    // Where the turn cannot travel as a matrix, or text is to be written upright into the
    // picture, the pixels themselves are turned.
    upright_ =
        !orientation_.upright() && (settings_.upright || !keeps_display_matrix(output_->oformat) ||
                                    !settings_.burn_subtitle_path.empty());
    if (upright_ && !settings_.upright)
        log_info("video", "turning the picture upright ({} degrees{}) for the '{}' output",
                 orientation_.turn, orientation_.mirror ? ", mirrored" : "",
                 output_->oformat->name);
    deinterlace_ = interlaced_field_order(input_stream_->codecpar->field_order);

    const std::int64_t in_w = input_stream_->codecpar->width;
    const std::int64_t in_h = input_stream_->codecpar->height;
    const AVRational in_aspect = stream_pixel_aspect(input_stream_);
    // Only a quarter turn done on the pixels swaps the encoded width and height; a turn left to
    // the matrix does not.
    const bool turned = upright_ && orientation_.sideways();
    std::int64_t w = settings_.width;
    std::int64_t h = settings_.height;
    if (w < 1 && h < 1) {
        // The stored size keeps the source's pixels, and with them its pixel aspect.
        w = turned ? in_h : in_w;
        h = turned ? in_w : in_h;
        // A sideways turn inverts the pixel shape too: 1920x1080 becomes 1080x1920 and an aspect
        // of 4:3 becomes 3:4.
        out_aspect_ = turned ? AVRational{in_aspect.den, in_aspect.num} : in_aspect;
    } else {
        // A size asked for is the size as shown, in square pixels.
        const ShownSize shown =
            shown_size(static_cast<int>(in_w), static_cast<int>(in_h), in_aspect, orientation_);
        // Only a width was given, so the height follows the shown shape: 1280 for a 1920x1080
        // picture gives 1080 * 1280 / 1920 = 720. The 64-bit product cannot overflow for int
        // sizes.
        if (w >= 1 && h <= 0 && shown.width >= 1) {
            h = std::int64_t{shown.height} * w / shown.width;
        } else {
            // The mirror case, height without width: 720 gives 1920 * 720 / 1080 = 1280. When both
            // were given they stay as they are, and scale_and_encode stretches or letterboxes into
            // them.
            if (h > 0 && w < 1 && shown.height > 0)
                w = std::int64_t{shown.width} * h / shown.height;
            if (w < 1)
                w = shown.width;
        }
        if (h < 1)
            h = shown.height;
        out_aspect_ = AVRational{1, 1};
        // A stored picture that keeps its matrix is scaled on its side.
        if (!upright_ && orientation_.sideways())
            std::swap(w, h);
    }
    // Checked in 64 bits before the narrowing below. The minimum of 2 also ensures that rounding
    // down to even cannot produce 0.
    if (w < 2 || h < 2 || w > 65536 || h > 65536)
        throw MediaError(invalid_argument_code, "invalid output dimensions");
    // Clearing the lowest bit makes the size even, 853 to 852, as chroma at half resolution needs.
    out_width_ = static_cast<int>(w) & ~1;
    out_height_ = static_cast<int>(h) & ~1;

    packet_ = alloc_packet();
    // The decoder goes first because it decides device_, which open_encoder uses to choose between
    // a hardware and a software encoder.
    open_decoder();
    open_encoder();
}

VideoStreamPipeline::~VideoStreamPipeline() {
    // encode sets last_pts_ just before it sends a picture, so an empty value means the encoder
    // has seen none. In copy mode there is no encoder and the call has nothing to do.
    release_encoder(encoder_, last_pts_.has_value());
}

// libavcodec calls this with the formats it can produce for the stream, in a list ended by
// AV_PIX_FMT_NONE. The pipeline is reached through the context's opaque pointer.
AVPixelFormat VideoStreamPipeline::choose_decoder_format(AVCodecContext* context,
                                                         const AVPixelFormat* formats) {
    const auto* self = static_cast<const VideoStreamPipeline*>(context->opaque);
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (self && *f == self->hw_pix_fmt_)
            return *f;
    // The hardware format was not offered, for instance for a profile the device cannot decode, so
    // the first format in ordinary memory is taken. frame_path checks each frame's format and
    // skips the download for these.
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*f);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *f;
    }
    return AV_PIX_FMT_NONE;
}

void VideoStreamPipeline::open_decoder() {
    // Builds the context from nothing on each call, so the software retry inherits neither the
    // device reference nor the format callback of the failed attempt.
    const auto fill_context = [this] {
        decoder_ctx_.reset(avcodec_alloc_context3(decoder_));
        if (!decoder_ctx_)
            throw std::bad_alloc();
        if (const int rc =
                avcodec_parameters_to_context(decoder_ctx_.get(), input_stream_->codecpar);
            rc < 0)
            throw MediaError(rc, "video decoder parameters");
        // Tells the decoder in which unit the packet times are given.
        decoder_ctx_->pkt_timebase = input_stream_->time_base;
        // A single-threaded decoder in front of a multi-threaded encoder starves it: the job's
        // thread share goes to both, as frame or slice threads, whichever the codec offers.
        if (threads_ > 0)
            decoder_ctx_->thread_count = std::min(threads_, max_decoder_threads);
    };
    const auto open = [this] {
        return hooks_.open_decoder ? hooks_.open_decoder(decoder_ctx_.get(), decoder_)
                                   : avcodec_open2(decoder_ctx_.get(), decoder_, nullptr);
    };

    fill_context();
    if (settings_.hw != HwAccel::none) {
        device_ = hooks_.create_device ? hooks_.create_device(settings_.hw)
                                       : create_hw_device(settings_.hw);
        if (device_) {
            hw_pix_fmt_ = device_->hw_pix_fmt;
            // The callback and its opaque pointer must be in place before the open call, and the
            // pipeline must stay at this address as long as the decoder lives.
            decoder_ctx_->opaque = this;
            decoder_ctx_->get_format = &VideoStreamPipeline::choose_decoder_format;
            if (device_->device) {
                // The context gets a reference of its own and releases it when freed; device_
                // keeps the other one.
                decoder_ctx_->hw_device_ctx = av_buffer_ref(device_->device.get());
                if (!decoder_ctx_->hw_device_ctx)
                    throw std::bad_alloc();
            }
        }
    }
    int rc = open();
    if (rc >= 0)
        return;
    if (device_) {
        log_warning("video", "hardware decode failed ({}), retrying in software",
                    ff_error_text(rc));
        // With the format cleared, frame_path no longer expects hardware frames; with the device
        // gone, open_encoder goes straight to a software encoder.
        hw_pix_fmt_ = AV_PIX_FMT_NONE;
        device_.reset();
        fill_context();
        rc = open();
    }
    if (rc < 0)
        throw MediaError(rc, "open video decoder");
}

// Runs after open_decoder and the size calculation, since it takes the device, output size and
// pixel aspect from them.
void VideoStreamPipeline::open_encoder() {
    VideoEncoderSetup setup;
    setup.codec = settings_.video_codec;
    setup.width = out_width_;
    setup.height = out_height_;
    setup.frame_rate = frame_rate_;
    setup.threads = threads_;
    setup.crf = settings_.crf;
    setup.preset = settings_.preset;
    setup.bitrate_kbps = settings_.video_bitrate_kbps;
    // Formats with this flag store the codec headers once in the file header, so the encoder must
    // hand them over separately instead of repeating them in the stream.
    setup.global_header = (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    setup.no_b_frames = settings_.no_b_frames;
    setup.pixel_aspect = out_aspect_;

    OpenedVideoEncoder opened = open_video_encoder(setup, device_.get(), hooks_.encoder);
    encoder_ = std::move(opened.context);
    encoder_name_ = std::move(opened.name);
    out_pix_fmt_ = opened.pix_fmt;

    output_stream_ = avformat_new_stream(output_, nullptr);
    if (!output_stream_)
        throw std::bad_alloc();
    // This comes after the open call because the encoder fills in its headers and final parameters
    // only then.
    if (const int rc = avcodec_parameters_from_context(output_stream_->codecpar, encoder_.get());
        rc < 0)
        throw MediaError(rc, "video stream parameters");
    output_stream_->time_base = encoder_->time_base;
    output_stream_->avg_frame_rate = frame_rate_;
    output_stream_->sample_aspect_ratio = out_aspect_;
    output_stream_->codecpar->sample_aspect_ratio = out_aspect_;
    // The source's field order no longer applies to pictures that have been made whole.
    if (deinterlace_)
        output_stream_->codecpar->field_order = AV_FIELD_PROGRESSIVE;
    // Pixels that are already turned must not carry a matrix as well, or players would turn them a
    // second time.
    if (!upright_)
        set_stream_orientation(output_stream_, input_stream_, settings_.rotate,
                               static_cast<int>(settings_.flip));

    const char* fmt_name = av_get_pix_fmt_name(out_pix_fmt_);
    log_debug("video", "encoder={} {}x{} fmt={} fps={:.3f} bitrate={}", encoder_name_, out_width_,
              out_height_, fmt_name ? fmt_name : "none", av_q2d(frame_rate_),
              settings_.video_bitrate_kbps);
}

void VideoStreamPipeline::feed_packet(const AVPacket* packet) {
    if (copy_) {
        feed_copy(packet);
        return;
    }
    int rc = avcodec_send_packet(decoder_ctx_.get(), packet);
    // The decoder refuses input until its finished frames are taken. receive_frames empties it, so
    // the same packet is offered once more and is not lost.
    if (rc == AVERROR(EAGAIN)) {
        receive_frames();
        rc = avcodec_send_packet(decoder_ctx_.get(), packet);
    }
    // One damaged packet does not end the job; frames already decoded are still collected.
    if (rc == AVERROR_INVALIDDATA) {
        log_warning("video", "skipping a corrupt video packet");
        receive_frames();
        return;
    }
    // AVERROR_EOF means the decoder has been flushed already, so a late packet is ignored.
    if (rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "decode video packet");
    receive_frames();
}

void VideoStreamPipeline::feed_copy(const AVPacket* packet) {
    // Works on a second reference so that the caller's packet keeps its own times and stream
    // index.
    AVPacket* pkt = copy_packet_.get();
    if (const int rc = av_packet_ref(pkt, packet); rc < 0)
        throw MediaError(rc, "copy video packet");
    if (pkt->pts == AV_NOPTS_VALUE)
        pkt->pts = pkt->dts;
    if (start_ts_ >= 1) {
        const std::int64_t time = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const bool known = time != AV_NOPTS_VALUE;
        // This test stays active after copying has begun, so a reordered picture shown before the
        // start is dropped even when it follows the first key frame.
        if (known && time < start_ts_) {
            av_packet_unref(pkt);
            return;
        }
        if (!copy_started_) {
            // Until the first key frame at or after the start, packets are dropped because they
            // depend on pictures the output does not contain. A packet without any time is let
            // through and also ends the wait.
            if (known && !(pkt->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(pkt);
                return;
            }
            copy_started_ = true;
        }
    }
    // start_ts_ already includes the origin, so exactly one of the two is subtracted. With a start
    // of 1026000, a pts of 1035000 becomes 9000, which is 0.1 s at 1/90000.
    const std::int64_t base = start_ts_ >= 1 ? start_ts_ : origin_ts_;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= base;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= base;
    pkt->stream_index = output_stream_->index;
    av_packet_rescale_ts(pkt, input_stream_->time_base, output_stream_->time_base);
    // The byte position refers to the input file and means nothing in the output.
    pkt->pos = -1;
    // The muxer takes over the packet's reference; the unref afterwards leaves copy_packet_ blank
    // for the next call, on failure too.
    const int rc = av_interleaved_write_frame(output_, pkt);
    av_packet_unref(pkt);
    if (rc < 0)
        throw MediaError(rc, "mux copied video packet");
}

// One packet can release no frame or several, so this loops until the decoder asks for more input
// or reports its end.
void VideoStreamPipeline::receive_frames() {
    if (!decoded_)
        decoded_ = alloc_frame();
    for (;;) {
        const int rc = avcodec_receive_frame(decoder_ctx_.get(), decoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc == AVERROR_INVALIDDATA) {
            log_warning("video", "skipping a corrupt video frame");
            // The decoder can go on after a damaged frame, so the loop asks for the next one.
            continue;
        }
        if (rc < 0)
            throw MediaError(rc, "receive video frame");
        frame_path(decoded_.get());
        av_frame_unref(decoded_.get());
    }
}

void VideoStreamPipeline::frame_path(AVFrame* frame) {
    const std::int64_t time = time_of(frame);
    // Trimming comes before the download and the filters so that dropped frames cost only their
    // decoding. A frame without a time is kept.
    if (time != AV_NOPTS_VALUE) {
        if (start_ts_ >= 1 && time < start_ts_)
            return;
        // The end is exclusive: a frame exactly at end_ts_ is dropped.
        if (end_ts_ >= 1 && time >= end_ts_)
            return;
    }

    AVFrame* picture = frame;
    // Compares the actual frame, because a decoder opened with a device may still deliver frames
    // in ordinary memory.
    if (hw_pix_fmt_ != AV_PIX_FMT_NONE && frame->format == hw_pix_fmt_) {
        if (!transfer_)
            transfer_ = alloc_frame();
        AVFrame* copy = transfer_.get();
        // The last copy's buffers are reused unless the encoder still holds them.
        if (copy->buf[0] && (copy->width != frame->width || copy->height != frame->height ||
                             !av_frame_is_writable(copy)))
            av_frame_unref(copy);
        // With no buffers attached the call allocates them itself. It moves pixels only, so times
        // and flags are copied separately below.
        if (const int rc = av_hwframe_transfer_data(copy, frame, 0); rc < 0)
            throw MediaError(rc, "transfer hardware frame");
        av_frame_copy_props(transfer_.get(), frame);
        picture = transfer_.get();
    }

    // Decided once, on the first picture inside the trim window, and only after the download
    // because the graph is built for that picture's size and format.
    if (!filters_decided_) {
        filters_decided_ = true;
        if (wants_filters(picture))
            build_filter_graph(picture);
    }
    if (!filter_graph_) {
        scale_and_encode(picture);
        return;
    }

    // The filters need a time on each picture; one without any gets the next value of the counter
    // that encode keeps up to date.
    if (picture->pts == AV_NOPTS_VALUE)
        picture->pts = picture->best_effort_timestamp != AV_NOPTS_VALUE
                           ? picture->best_effort_timestamp
                           : fallback_ts_++;
    // Subtitle files are timed from the start of the media, not from the source's clock.
    picture->pts -= origin_ts_;
    // KEEP_REF leaves the picture with its owner, so the caller can still unref it or reuse its
    // buffers, and its pts can be restored on the next line.
    const int pushed =
        av_buffersrc_add_frame_flags(filter_source_, picture, AV_BUFFERSRC_FLAG_KEEP_REF);
    picture->pts += origin_ts_;
    if (pushed < 0)
        throw MediaError(pushed, "feed the picture filters");
    drain_filter_graph();
}

// Takes every picture the graph has finished and puts it back on the source's clock. After
// deinterlacing, a pts of 1800000 in 1/180000 units becomes 900000 in 1/90000, plus an origin of
// 126000 gives 1026000, undoing the subtraction in frame_path.
void VideoStreamPipeline::drain_filter_graph() {
    if (!filtered_)
        filtered_ = alloc_frame();
    for (;;) {
        const int rc = av_buffersink_get_frame(filter_sink_, filtered_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw MediaError(rc, "read the picture filters");
        // The deinterlacer counts in half the input's time units.
        if (filtered_->pts != AV_NOPTS_VALUE)
            filtered_->pts = av_rescale_q(filtered_->pts, av_buffersink_get_time_base(filter_sink_),
                                          input_stream_->time_base) +
                             origin_ts_;
        // Replaces the value inherited from the graph's input so that both times agree on the
        // source's clock.
        filtered_->best_effort_timestamp = filtered_->pts;
        scale_and_encode(filtered_.get());
        av_frame_unref(filtered_.get());
    }
}

// Also updates deinterlace_, which build_filter_graph and encode read afterwards; it has to run
// before either of them.
bool VideoStreamPipeline::wants_filters(const AVFrame* frame) {
    // A stream that does not declare its fields still flags its interlaced pictures.
    deinterlace_ = deinterlace_ || frame->interlaced_frame;
    return deinterlace_ || upright_ || !settings_.burn_subtitle_path.empty();
}

void VideoStreamPipeline::build_filter_graph(const AVFrame* frame) {
    filter_graph_.reset(avfilter_graph_alloc());
    if (!filter_graph_)
        throw std::bad_alloc();
    AVFilterGraph* graph = filter_graph_.get();
    if (threads_ > 0)
        graph->nb_threads = std::min(threads_, max_decoder_threads);
    // A picture may state its own pixel shape; the stream's value is used when it does not.
    const AVRational aspect = valid_aspect(frame->sample_aspect_ratio)
                                  ? frame->sample_aspect_ratio
                                  : stream_pixel_aspect(input_stream_);
    char args[256];
    // The source is described by the first real picture, not by the stream's header, because the
    // filter must match the frames it is fed.
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                  frame->height, frame->format, input_stream_->time_base.num,
                  input_stream_->time_base.den, aspect.num, aspect.den);
    const AVFilter* buffer = avfilter_get_by_name("buffer");
    const AVFilter* buffersink = avfilter_get_by_name("buffersink");
    if (!buffer || !buffersink)
        throw MediaError(AVERROR_FILTER_NOT_FOUND, "the buffer filters are not available");
    // The graph owns both contexts, so the two member pointers are valid only while filter_graph_
    // lives.
    if (avfilter_graph_create_filter(&filter_source_, buffer, "in", args, nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&filter_sink_, buffersink, "out", nullptr, nullptr, graph) < 0)
        throw MediaError(invalid_argument_code, "cannot build the picture filter chain");

    // Marks the end of the chain: each filter is linked behind it and then takes its place, so the
    // order of the calls below is the order of processing.
    AVFilterContext* last = filter_source_;
    // Every argument here is our own constant text; nothing from a file name is parsed.
    const auto append = [&](const char* filter_name, const char* instance, const char* options) {
        const AVFilter* filter = avfilter_get_by_name(filter_name);
        if (!filter)
            throw MediaError(
                AVERROR_FILTER_NOT_FOUND,
                fmt::format("the '{}' filter is not available in this FFmpeg build", filter_name));
        AVFilterContext* context = nullptr;
        if (const int rc =
                avfilter_graph_create_filter(&context, filter, instance, options, nullptr, graph);
            rc < 0)
            throw MediaError(rc, fmt::format("create the '{}' filter", filter_name));
        if (avfilter_link(last, 0, context, 0) < 0)
            throw MediaError(invalid_argument_code, "cannot link the picture filters");
        last = context;
    };
    // Deinterlacing goes first because it needs the fields as alternate rows; a quarter turn would
    // make them columns.
    if (deinterlace_) {
        append("bwdif", "deinterlace", kDeinterlaceArgs);
        log_info("video", "deinterlacing the {} picture",
                 frame->top_field_first ? "top-field-first" : "bottom-field-first");
    }
    if (upright_) {
        // Shown upright is mirrored first, then turned clockwise.
        const bool half_turn = orientation_.turn == 180;
        // A half turn is a horizontal plus a vertical flip. With a mirror as well, the two
        // horizontal flips cancel and only vflip remains; a mirror without a half turn needs hflip
        // alone, before any quarter turn.
        if (orientation_.mirror != half_turn)
            append("hflip", "mirror", nullptr);
        if (half_turn)
            append("vflip", "half-turn", nullptr);
        if (orientation_.turn == 90)
            append("transpose", "turn", "dir=clock");
        if (orientation_.turn == 270)
            append("transpose", "turn", "dir=cclock");
    }
    // Text comes last so that it is drawn upright on the turned picture.
    if (!settings_.burn_subtitle_path.empty())
        add_subtitle_filter(graph, last);
    if (avfilter_link(last, 0, filter_sink_, 0) < 0)
        throw MediaError(invalid_argument_code, "cannot link the picture filters");
    // Formats and sizes are negotiated across the finished chain, so all links must exist by now.
    if (const int rc = avfilter_graph_config(graph, nullptr); rc < 0)
        throw MediaError(rc, settings_.burn_subtitle_path.empty()
                                 ? "configure the picture filters"
                                 : "configure the subtitle filter");
}

void VideoStreamPipeline::add_subtitle_filter(AVFilterGraph* graph, AVFilterContext*& last) {
    const AVFilter* subtitles = avfilter_get_by_name("subtitles");
    if (!subtitles)
        throw MediaError(AVERROR_FILTER_NOT_FOUND,
                         "the 'subtitles' filter is not available in this FFmpeg build");
    // The filter is configured through its options, never through graph text, so nothing in
    // the file name is parsed as filter syntax.
    AVFilterContext* subs = avfilter_graph_alloc_filter(graph, subtitles, "subs");
    if (!subs)
        throw MediaError(AVERROR(ENOMEM), "cannot allocate the subtitle filter");
    const std::string url = subtitle_file_url(settings_.burn_subtitle_path);
    // The file name is an option of the filter's private data, which is found only when the search
    // includes children.
    if (const int rc = av_opt_set(subs, "filename", url.c_str(), AV_OPT_SEARCH_CHILDREN); rc < 0)
        throw MediaError(rc, "cannot set the subtitle file");
    // FFmpeg's subtitle readers already turn a file with a UTF-16 byte-order mark into UTF-8;
    // naming UTF-16 as the character set would convert that UTF-8 a second time.
    const std::string& charenc = settings_.burn_subtitle_charenc;
    // A prefix test: UTF-16LE and UTF-16BE are left out as well. If the option cannot be set, the
    // filter keeps its default.
    if (!charenc.empty() && charenc.rfind("UTF-16", 0) != 0)
        av_opt_set(subs, "charenc", settings_.burn_subtitle_charenc.c_str(),
                   AV_OPT_SEARCH_CHILDREN);
    // The filter must be initialized after its options are set and before it is linked; the null
    // string adds no further options.
    if (const int rc = avfilter_init_str(subs, nullptr); rc < 0)
        throw MediaError(rc, "initialize the subtitle filter");
    if (avfilter_link(last, 0, subs, 0) < 0)
        throw MediaError(invalid_argument_code, "cannot link the subtitle filter");
    // The reference hands the new end of the chain back to build_filter_graph, which links the
    // sink to it.
    last = subs;
    log_debug("video", "burning subtitles from '{}'", settings_.burn_subtitle_path);
}

// Gives a reusable frame of exactly the requested layout. Buffers are allocated anew only when
// size or format changes, and the contents are undefined, so callers must fill the whole picture.
void VideoStreamPipeline::prepare_frame(FramePtr& frame, int width, int height,
                                        AVPixelFormat format, const char* alloc_step,
                                        const char* writable_step) {
    if (!frame)
        frame = alloc_frame();
    AVFrame* f = frame.get();
    if (!f->buf[0] || f->width != width || f->height != height || f->format != format) {
        av_frame_unref(f);
        f->width = width;
        f->height = height;
        f->format = format;
        if (const int rc = av_frame_get_buffer(f, 0); rc < 0)
            throw MediaError(rc, alloc_step);
    }
    // The encoder may still hold the previous picture in these buffers. This call then moves the
    // frame to buffers of its own, so that writing does not alter a picture waiting to be encoded.
    if (const int rc = av_frame_make_writable(f); rc < 0)
        throw MediaError(rc, writable_step);
}

void VideoStreamPipeline::scale_and_encode(AVFrame* frame) {
    const int iw = frame->width;
    const int ih = frame->height;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    int sw = out_width_;
    int sh = out_height_;
    // The bars are painted below as 8-bit 4:2:0 planes; for any other format the picture is
    // stretched to the full size instead.
    const bool can_pad = out_pix_fmt_ == AV_PIX_FMT_YUV420P || out_pix_fmt_ == AV_PIX_FMT_NV12;
    if (settings_.letterbox && can_pad && iw > 0 && ih > 0) {
        // The picture keeps the shape it is shown with; the output's pixels are square.
        const AVRational aspect = frame->sample_aspect_ratio;
        const double shown_iw = valid_aspect(aspect) ? iw * av_q2d(aspect) : iw;
        // The smaller ratio fits both sides. A 720x576 picture with 16:15 pixels is 768 wide as
        // shown; for 1280x720 the ratios are 1.67 and 1.25, so it becomes 960x720.
        const double s = std::min(static_cast<double>(out_width_) / shown_iw,
                                  static_cast<double>(out_height_) / ih);
        // Rounded to even for the half-size chroma, at least 2 for very thin pictures, and never
        // larger than the output.
        sw = std::min(out_width_, std::max(2, static_cast<int>(std::lround(shown_iw * s)) & ~1));
        sh = std::min(out_height_, std::max(2, static_cast<int>(std::lround(ih * s)) & ~1));
    }
    // A picture that already fits in size and format goes to the encoder without a copy.
    if (iw == sw && ih == sh && format == out_pix_fmt_ && sw == out_width_ && sh == out_height_) {
        encode(frame);
        return;
    }

    // The call either returns the old context or frees it and makes another, so ownership is
    // released first; otherwise the holder would free it a second time.
    scaler_.reset(sws_getCachedContext(scaler_.release(), iw, ih, format, sw, sh, out_pix_fmt_,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_)
        throw MediaError(invalid_argument_code, "cannot create the scaler");
    prepare_frame(scaled_, sw, sh, out_pix_fmt_, "allocate the scaled frame",
                  "make the scaled frame writable");
    sws_scale(scaler_.get(), frame->data, frame->linesize, 0, ih, scaled_->data, scaled_->linesize);
    copy_timing(scaled_.get(), frame);
    if (sw == out_width_ && sh == out_height_) {
        encode(scaled_.get());
        return;
    }

    prepare_frame(padded_, out_width_, out_height_, out_pix_fmt_, "allocate the padded frame",
                  "make the padded frame writable");
    AVFrame* pad = padded_.get();
    // Chroma planes have half the luma size, rounded up.
    const int cw = (out_width_ + 1) / 2;
    const int ch = (out_height_ + 1) / 2;
    // Luma 16 and chroma 128 are black in limited range. Rows are filled one by one because
    // linesize may be larger than the visible width.
    for (int y = 0; y < out_height_; ++y)
        std::memset(pad->data[0] + static_cast<std::ptrdiff_t>(y) * pad->linesize[0], 16,
                    out_width_);
    const bool nv12 = out_pix_fmt_ == AV_PIX_FMT_NV12;
    // NV12 keeps both chroma components as byte pairs in a single plane, so a row has twice as
    // many bytes; YUV420P has two separate planes.
    const int chroma_planes = nv12 ? 1 : 2;
    const int chroma_bytes = nv12 ? 2 * cw : cw;
    for (int p = 1; p <= chroma_planes; ++p)
        for (int y = 0; y < ch; ++y)
            std::memset(pad->data[p] + static_cast<std::ptrdiff_t>(y) * pad->linesize[p], 128,
                        chroma_bytes);

    // Centres the picture: 960 in 1280 leaves 160 on each side, which is 80 in the chroma planes.
    const int x = (out_width_ - sw) / 2;
    const int y0 = (out_height_ - sh) / 2;
    const AVFrame* src = scaled_.get();
    for (int y = 0; y < sh; ++y)
        std::memcpy(pad->data[0] + static_cast<std::ptrdiff_t>(y0 + y) * pad->linesize[0] + x,
                    src->data[0] + static_cast<std::ptrdiff_t>(y) * src->linesize[0], sw);
    const int cx = x / 2;
    const int cy = y0 / 2;
    const int csw = (sw + 1) / 2;
    const int csh = (sh + 1) / 2;
    // cx and csw count chroma samples; this turns them into bytes, two per sample for NV12.
    const int sample_bytes = nv12 ? 2 : 1;
    for (int p = 1; p <= chroma_planes; ++p)
        for (int y = 0; y < csh; ++y)
            std::memcpy(pad->data[p] + static_cast<std::ptrdiff_t>(cy + y) * pad->linesize[p] +
                            cx * sample_bytes,
                        src->data[p] + static_cast<std::ptrdiff_t>(y) * src->linesize[p],
                        static_cast<std::size_t>(csw) * sample_bytes);
    log_debug("video", "letterbox {}x{} into {}x{} at {},{} fmt={}", sw, sh, out_width_,
              out_height_, x, y0, static_cast<int>(out_pix_fmt_));
    // The scaled frame received the source's times above and now passes them on to the canvas.
    copy_timing(pad, src);
    encode(pad);
}

// Last stop of every picture: sets its output time, clears what the source left on it and sends
// it. The frame's pts is overwritten, so callers must not use it as a source time afterwards.
void VideoStreamPipeline::encode(AVFrame* frame) {
    std::int64_t t = frame->pts;
    if (t == AV_NOPTS_VALUE)
        t = frame->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE)
        t = fallback_ts_;
    // A following picture without a time is placed one input tick after this one.
    fallback_ts_ = t + 1;
    const std::int64_t rel = t - (start_ts_ >= 1 ? start_ts_ : origin_ts_);
    const std::int64_t pts = av_rescale_q(rel, input_stream_->time_base, encoder_->time_base);
    // Encoders need rising times, so a picture on a tick already used is dropped. From 1/90000 to
    // 1/25, 7200 becomes 2 and 7300 also rounds to 2, so the second is left out.
    if (last_pts_ && *last_pts_ >= pts)
        return;
    last_pts_ = pts;
    frame->pts = pts;
    // The properties copied from the source still state its pixel shape, which scaling or turning
    // may have changed.
    frame->sample_aspect_ratio = out_aspect_;
    // A deinterlaced picture is whole; the encoder must not code it as fields.
    if (deinterlace_)
        frame->interlaced_frame = 0;
    // The decoder's picture types would otherwise force the source's GOP onto the encoder.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // receive_packets empties the encoder after each send, so EAGAIN is not expected here and
    // would end the job as an error.
    const int rc = avcodec_send_frame(encoder_.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "encode video frame");
    receive_packets();
}

void VideoStreamPipeline::receive_packets() {
    for (;;) {
        const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw MediaError(rc, "receive video packet");
        packet_->stream_index = output_stream_->index;
        // The muxer may have replaced the stream's time base when writing the header. From 1/25 to
        // 1/12800, a pts of 2 becomes 1024.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, output_stream_->time_base);
        const int written = av_interleaved_write_frame(output_, packet_.get());
        // Done before the result is checked so that a failed write leaves no data in the reused
        // packet.
        av_packet_unref(packet_.get());
        if (written < 0)
            throw MediaError(written, "mux video packet");
    }
}

// Call once, after the last packet. Each stage is flushed only after the one before it has been
// emptied, because its last pictures still have to pass through.
void VideoStreamPipeline::finish() {
    // Copied packets went to the muxer as they arrived; nothing is held back.
    if (copy_)
        return;
    // A null packet starts draining: the decoder gives out the frames it kept for reordering and
    // then reports its end.
    int rc = avcodec_send_packet(decoder_ctx_.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "flush video decoder");
    receive_frames();
    // The deinterlacer holds a picture back to look ahead.
    if (filter_graph_) {
        if (const int flushed = av_buffersrc_add_frame_flags(filter_source_, nullptr, 0);
            flushed < 0 && flushed != AVERROR_EOF)
            throw MediaError(flushed, "flush the picture filters");
        drain_filter_graph();
    }
    // A null frame makes the encoder release the packets it delayed for lookahead and B-frames.
    rc = avcodec_send_frame(encoder_.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        throw MediaError(rc, "flush video encoder");
    receive_packets();
}

} // namespace vemo::ff
