/*
 * Turns raw canvases into an MP4 through FFmpeg: each canvas is scaled into one reused YUV frame,
 * sent to the codec, and the packets that come out are written to the container. The calls go
 * open, encode_canvas once per frame, then finish, which alone writes the trailer. A failure in
 * open releases what was made, while after a later failure the objects stay until close, the
 * destructor or the next open.
 */
#include "artist/drawing_encoder.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"

#include <cmath>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace vemo::montage {

namespace {

void check(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

} // namespace

void DrawingEncoder::open(const std::filesystem::path& output, int canvas_width, int canvas_height,
                          int width, int height, double fps, const EncoderLookup& lookup) {
    close();
    try {
        src_height_ = canvas_height;
        src_stride_ = canvas_width * 4;
        // The wide limit keeps fractional rates exact: 30000.0 / 1001 becomes 30000/1001, not a
        // rounded neighbour.
        frame_rate_ = av_d2q(fps, 1001000);
        frame_counter_ = 0;
        // The native bytes: FFmpeg opens them as they are, also when they are not UTF-8.
        const std::string path = output.string();

        AVFormatContext* raw_format = nullptr;
        check(ff::alloc_output_context(&raw_format, "mp4", path),
              "drawing output");
        format_.reset(raw_format);

        const AVCodec* encoder = lookup.by_name ? lookup.by_name("libx264") : nullptr;
        const bool x264 = encoder != nullptr;
        if (!encoder && lookup.by_id)
            encoder = lookup.by_id(AV_CODEC_ID_MPEG4);
        if (!encoder)
            throw std::runtime_error("no video encoder is available");

        codec_.reset(avcodec_alloc_context3(encoder));
        if (!codec_)
            throw std::bad_alloc();
        AVCodecContext* c = codec_.get();
        c->width = width;
        c->height = height;
        // One tick lasts one frame, so the plain frame counter serves as the timestamp.
        c->time_base = av_inv_q(frame_rate_);
        c->framerate = frame_rate_;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = static_cast<int>(std::max(1L, std::lround(fps)));
        // Without B-frames, packets leave the codec in display order.
        c->max_b_frames = 0;
        // The library default is one thread; 0 lets the codec use every core.
        c->thread_count = 0;
        // The codec reads this flag when it opens, so the container has to be allocated before
        // avcodec_open2.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        ff::Dictionary options;
        if (x264) {
            options.set("preset", "veryfast");
            options.set("crf", "16");
        } else {
            c->bit_rate = 8000000;
            c->qmax = 4;
        }
        check(avcodec_open2(c, encoder, options.slot()), "drawing encoder");

        stream_ = avformat_new_stream(format_.get(), nullptr);
        if (!stream_)
            throw std::bad_alloc();
        check(avcodec_parameters_from_context(stream_->codecpar, c), "drawing stream");
        // Only a request: avformat_write_header may choose another time base, which is why drain
        // rescales every packet.
        stream_->time_base = c->time_base;
        stream_->avg_frame_rate = frame_rate_;

        ff::open_output_io(format_.get(), path);

        ff::Dictionary muxer_options;
        muxer_options.set("movflags", "+faststart");
        check(avformat_write_header(format_.get(), muxer_options.slot()), "drawing header");

        frame_ = ff::alloc_frame();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = width;
        frame_->height = height;
        check(av_frame_get_buffer(frame_.get(), 0), "drawing frame");

        packet_ = ff::alloc_packet();

        scaler_.reset(sws_getContext(canvas_width, canvas_height, AV_PIX_FMT_BGRA, width, height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_)
            throw std::runtime_error("could not convert the drawing colours");
    } catch (...) {
        close();
        throw;
    }
}

void DrawingEncoder::encode_canvas(const uint8_t* canvas) {
    // The codec may still hold a reference to the last picture; this gives the frame its own
    // buffer before sws_scale overwrites it.
    check(av_frame_make_writable(frame_.get()), "drawing frame");
    const uint8_t* planes[1] = {canvas};
    const int strides[1] = {src_stride_};
    sws_scale(scaler_.get(), planes, strides, 0, src_height_, frame_->data, frame_->linesize);
    frame_->pts = frame_counter_++;
    check(avcodec_send_frame(codec_.get(), frame_.get()), "drawing encode");
    drain();
}

void DrawingEncoder::drain() {
    for (;;) {
        // EAGAIN means that the codec wants another frame, EOF that a flush has ended. Emptying
        // the codec after every send keeps the next send from being refused with EAGAIN.
        const int rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        check(rc, "drawing encode");
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // The muxer takes the packet's reference and leaves it blank, also on failure.
        check(av_interleaved_write_frame(format_.get(), packet_.get()), "drawing write");
    }
}

void DrawingEncoder::finish() {
    // A null frame starts the flush. The codec can hold back frames, so their packets must be
    // drained before the trailer is written.
    check(avcodec_send_frame(codec_.get(), nullptr), "drawing flush");
    drain();
    check(av_write_trailer(format_.get()), "drawing trailer");
    close();
}

// stream_ points into format_, so it is cleared before its owner goes. The frame counter and rate
// are kept, so both can still be read after finish; open resets them.
void DrawingEncoder::close() noexcept {
    scaler_.reset();
    packet_.reset();
    frame_.reset();
    codec_.reset();
    stream_ = nullptr;
    format_.reset();
}

} // namespace vemo::montage
