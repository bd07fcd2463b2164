/*
 * Renders a slide frame by frame and encodes it into an MP4. A plan fixes size, rate and frame
 * count; SlideCanvas draws the layout once and composes each moment from it; the pixels are
 * converted to YUV, sent to the encoder, and drained as packets into the muxer. The file is
 * written under a temporary name and published only after the trailer. slide_video_frame shares
 * the plan and the canvas, so a single frame comes from the same drawing code as the video,
 * without the encoding.
 */
#include "montage/graphics/slide_video.h"

#include "engine/batch/publish.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "montage/graphics/live_effects.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace vemo::montage {
namespace fs = std::filesystem;
using vemo::ff::MediaError;

namespace {

// An empty path and an unreadable file both give a null image, which SlideCanvas treats as a slide
// without a picture. Orientation stored in the file's metadata is not applied. The conversion
// matches the format of the canvases.
QImage load_picture(const fs::path& file) {
    if (file.empty())
        return {};
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The layout drawn once, and the canvas each frame is composed on.
class SlideCanvas {
public:
    SlideCanvas(const SlideTheme& theme, const fs::path& picture_file, const SlideVideoPlan& plan,
                const vemo::LiveEffectsChoice& effects)
        : theme_(theme), plan_(plan), effects_(effects),
          layout_(plan.width, plan.height, QImage::Format_ARGB32_Premultiplied),
          work_(plan.width, plan.height, QImage::Format_ARGB32_Premultiplied) {
        if (layout_.isNull() || work_.isNull())
            throw std::runtime_error("could not create the slide canvas");
        const QImage picture = load_picture(picture_file);
        layout_.fill(Qt::transparent);
        QPainter g(&layout_);
        draw_slide_layout(g, theme, QRectF(0, 0, plan.width, plan.height),
                          picture.isNull() ? nullptr : &picture);
    }

    const QImage& layout() const { return layout_; }

    // The frame at t, on the work canvas.
    const QImage& frame_at(double t) {
        // There is one work canvas: the returned reference shows this frame only until the next
        // call, so a caller that keeps the picture must copy it.
        const QRectF all(0, 0, plan_.width, plan_.height);
        QPainter g(&work_);
        if (plan_.motion) {
            // A swaying picture turns its corners inwards: what shows there is the background.
            g.fillRect(all, QColor::fromRgb(theme_.background | 0xFF000000u));
            draw_picture_with_camera_motion(g, layout_, all, effects_, t, plan_.duration);
        } else {
            // Source mode overwrites the previous frame instead of blending with it, which clears
            // the effects drawn there. SourceOver has to be back before the live effects are
            // painted.
            g.setCompositionMode(QPainter::CompositionMode_Source);
            g.drawImage(0, 0, layout_);
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        draw_slide_live_effects(g, all, effects_, theme_.accent, t, plan_.duration);
        return work_;
    }

private:
    // The theme and the effects are held by reference and must outlive the canvas; the plan is a
    // copy.
    const SlideTheme& theme_;
    SlideVideoPlan plan_;
    const vemo::LiveEffectsChoice& effects_;
    QImage layout_;
    QImage work_;
};

// Qt keeps an ARGB32 pixel as one native 32-bit number, so its byte order depends on the machine:
// 0xFF112233 lies in little-endian memory as 33 22 11 FF, which FFmpeg calls BGRA.
constexpr AVPixelFormat kCanvasFormat =
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    AV_PIX_FMT_BGRA;
#else
    AV_PIX_FMT_ARGB;
#endif

void convert_canvas_to_frame(const QImage& canvas, AVFrame* frame, SwsContext* sws) {
    // The converter was set up for exactly this pixel layout, so another format would be read with
    // the wrong bytes.
    if (canvas.isNull() || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        throw std::runtime_error("could not read the slide canvas");
    // The encoder may still hold a reference to the buffer of the last frame sent; this allocates
    // a new one in that case, so earlier pictures are not overwritten.
    if (const int rc = av_frame_make_writable(frame); rc < 0)
        throw MediaError(rc, "slide frame");
    const uint8_t* source[1] = {canvas.constBits()};
    const int stride[1] = {static_cast<int>(canvas.bytesPerLine())};
    sws_scale(sws, source, stride, 0, canvas.height(), frame->data, frame->linesize);
}

// Writes every packet the encoder has ready; true once it reports the end.
bool drain(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, AVPacket* packet) {
    for (;;) {
        const int rc = avcodec_receive_packet(encoder, packet);
        // The encoder wants more input before it can give another packet, which is the normal way
        // out between frames.
        if (rc == AVERROR(EAGAIN))
            return false;
        if (rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            throw MediaError(rc, "slide encode");
        // The encoder counts in frames, the muxer in the stream's time base, which
        // avformat_write_header may have changed. At 25 fps, timestamp 1 becomes 512 in a base of
        // 1/12800.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it without an unref.
        if (const int wrc = av_interleaved_write_frame(output, packet); wrc < 0)
            throw MediaError(wrc, "slide write");
    }
}

void encode_slide(const SlideTheme& theme, const fs::path& picture, const SlideVideoPlan& plan,
                  const fs::path& file, const vemo::LiveEffectsChoice& effects,
                  const SlideProgress& progress, const SlideEncoderHooks* hooks) {
    SlideCanvas canvas(theme, picture, plan, effects);

    AVFormatContext* raw = nullptr;
    const int alloc_rc = vemo::ff::alloc_output_context(&raw, "mp4", file.string());
    vemo::ff::OutputFormatPtr output(raw);
    if (!output)
        throw MediaError(alloc_rc < 0 ? alloc_rc : vemo::ff::invalid_argument_code, "slide output");

    // A hook that returns null leads to the MPEG-4 branch just as a missing libx264 does. The flag
    // is remembered because the options below differ by encoder.
    const AVCodec* codec =
        hooks && hooks->find_x264 ? hooks->find_x264() : avcodec_find_encoder_by_name("libx264");
    const bool x264 = codec != nullptr;
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        throw std::runtime_error("no video encoder is available for slides");

    vemo::ff::CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw std::bad_alloc();
    const AVRational rate{plan.rate_num, plan.rate_den};
    encoder->width = plan.width;
    encoder->height = plan.height;
    // One tick is one frame, so the loop can use the frame index as pts: 30000/1001 fps gives a
    // base of 1001/30000.
    encoder->time_base = av_inv_q(rate);
    encoder->framerate = rate;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = plan.gop;
    encoder->max_b_frames = 0;
    // MP4 keeps the codec headers in the file header rather than in the packets, and the flag only
    // counts if set before avcodec_open2.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    vemo::ff::Dictionary options;
    if (x264) {
        options.set("preset", "veryfast");
        options.set("tune", plan.still ? "stillimage" : "film");
        options.set("crf", plan.still ? "14" : "16");
    } else {
        encoder->bit_rate = 8000000;
        encoder->qmax = 4;
    }
    if (const int rc = avcodec_open2(encoder.get(), codec, options.slot()); rc < 0)
        throw MediaError(rc, "slide encoder");

    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        throw std::bad_alloc();
    // Copied after opening, because the encoder fills in its header data while it opens.
    if (const int rc = avcodec_parameters_from_context(stream->codecpar, encoder.get()); rc < 0)
        throw MediaError(rc, "slide stream");
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = rate;
    vemo::ff::open_output_io(output.get(), file.string());
    vemo::ff::Dictionary mux;
    // Moves the index to the front of the file, which happens while the trailer is written.
    mux.set("movflags", "+faststart");
    if (const int rc = avformat_write_header(output.get(), mux.slot()); rc < 0)
        throw MediaError(rc, "slide header");

    vemo::ff::FramePtr frame = vemo::ff::alloc_frame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = plan.width;
    frame->height = plan.height;
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        throw MediaError(rc, "slide frame");
    // Source and target sizes are equal, so only the pixel format changes.
    vemo::ff::SwsContextPtr sws(sws_getContext(plan.width, plan.height, kCanvasFormat, plan.width,
                                               plan.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                               nullptr, nullptr, nullptr));
    if (!sws)
        throw std::runtime_error("could not convert the slide colours");
    vemo::ff::PacketPtr packet = vemo::ff::alloc_packet();

    // A still slide is drawn and converted once; the loop then sends the same pixels with a new
    // pts each time.
    if (plan.still)
        convert_canvas_to_frame(canvas.layout(), frame.get(), sws.get());
    for (long long i = 0; i < plan.frames; ++i) {
        if (plan.still) {
            // The encoder may still hold the previous picture; the pixels stay the same.
            if (const int rc = av_frame_make_writable(frame.get()); rc < 0)
                throw MediaError(rc, "slide frame");
        } else {
            // Times are computed from the index rather than summed, so rounding does not build up
            // over a long slide.
            convert_canvas_to_frame(canvas.frame_at(static_cast<double>(i) / plan.rate),
                                    frame.get(), sws.get());
        }
        frame->pts = i;
        if (const int rc = avcodec_send_frame(encoder.get(), frame.get()); rc < 0)
            throw MediaError(rc, "slide encode");
        // The result is not needed here: the end is reported only after the flush below.
        drain(encoder.get(), output.get(), stream, packet.get());
        // An empty callback means no progress and no cancelling. The exception leaves before the
        // trailer and before write_slide_video publishes the file.
        if (progress && !progress(i + 1, plan.frames))
            throw std::runtime_error("cancelled");
    }
    // A null frame tells the encoder that no more input follows; the packets it still holds then
    // come out until it reports the end.
    if (const int rc = avcodec_send_frame(encoder.get(), nullptr); rc < 0)
        throw MediaError(rc, "slide flush");
    while (!drain(encoder.get(), output.get(), stream, packet.get())) {
    }
    if (const int rc = av_write_trailer(output.get()); rc < 0)
        throw MediaError(rc, "slide trailer");
}

} // namespace

SlideVideoPlan plan_slide_video(int width, int height, double fps, double duration,
                                const vemo::LiveEffectsChoice& effects) {
    SlideVideoPlan plan;
    // YUV 4:2:0 shares colour between pairs of columns and rows, so odd sizes are rounded down:
    // 161 becomes 160. The double remainder also works for negative input, where -3 % 2 is -1.
    // Results under 16 are raised to 16.
    plan.width = std::max(16, width - (width % 2 + 2) % 2);
    plan.height = std::max(16, height - (height % 2 + 2) % 2);
    // NaN is replaced first because clamp would let it through.
    const double f = std::clamp(std::isnan(fps) ? 1.0 : fps, 1.0, 120.0);
    plan.duration = std::clamp(std::isnan(duration) ? 0.2 : duration, 0.2, 3600.0);
    // The fraction, not the requested number, drives everything after: 29.97 becomes 2997/100, and
    // 2 seconds give 59.94, rounded to 60 frames. A slide too short for one frame still gets one.
    const AVRational r = av_d2q(f, 1001000);
    plan.rate_num = r.num;
    plan.rate_den = r.den;
    plan.rate = static_cast<double>(r.num) / r.den;
    plan.frames = std::max(1LL, std::llround(plan.rate * plan.duration));
    plan.gop = std::max(1, static_cast<int>(std::lround(f)));
    plan.still = effects.ids.empty();
    plan.motion = has_camera_motion(effects);
    return plan;
}

void write_slide_video(const SlideTheme& theme, const fs::path& picture, int width, int height,
                       double fps, double duration, const fs::path& output,
                       const vemo::LiveEffectsChoice& effects, const SlideProgress& progress,
                       const SlideEncoderHooks* hooks) {
    const SlideVideoPlan plan = plan_slide_video(width, height, fps, duration, effects);
    // If encode_slide throws, publish_output is not reached and an existing output stays as it
    // was.
    vemo::TemporaryOutput temporary(output);
    encode_slide(theme, picture, plan, temporary.path(), effects, progress, hooks);
    vemo::publish_output(temporary);
}

QImage slide_video_frame(const SlideTheme& theme, const fs::path& picture, int width, int height,
                         double fps, double duration, const vemo::LiveEffectsChoice& effects,
                         double t) {
    const SlideVideoPlan plan = plan_slide_video(width, height, fps, duration, effects);
    SlideCanvas canvas(theme, picture, plan, effects);
    if (plan.still)
        return canvas.layout();
    // The canvas is destroyed on return, so the frame gets pixels of its own. Unlike the video,
    // `t` is used as given and not rounded to a frame.
    return canvas.frame_at(t).copy();
}

} // namespace vemo::montage
