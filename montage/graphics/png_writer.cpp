/*
 * Encodes canvases of one fixed size as PNG files, reusing one opened encoder, frame and packet
 * from call to call. write() converts a canvas to straight alpha, lends its pixels to the encoder
 * and saves the packet that comes back.
 */
#include "montage/graphics/png_writer.h"

#include "engine/ff/media_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cerrno>
#include <fstream>

namespace vemo::montage {

PngWriter::PngWriter(int width, int height)
    : width_(width), height_(height), frame_(vemo::ff::alloc_frame()),
      packet_(vemo::ff::alloc_packet()) {
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!png)
        throw vemo::ff::MediaError(AVERROR_ENCODER_NOT_FOUND, "png encoder");
    encoder_.reset(avcodec_alloc_context3(png));
    if (!encoder_)
        throw std::bad_alloc();
    encoder_->width = width;
    encoder_->height = height;
    encoder_->pix_fmt = AV_PIX_FMT_RGBA;
    encoder_->time_base = AVRational{1, 1};
    // The callers run one writer per thread already.
    encoder_->thread_count = 1;
    if (const int rc = avcodec_open2(encoder_.get(), png, nullptr); rc < 0)
        throw vemo::ff::MediaError(rc, "png encoder");
}

bool PngWriter::write(const QImage& canvas, const std::filesystem::path& file) {
    if (canvas.width() != width_ || canvas.height() != height_)
        return false;
    // Straight alpha in R, G, B, A byte order, the encoder's RGBA.
    straight_ = canvas.convertToFormat(QImage::Format_RGBA8888);
    if (straight_.isNull())
        return false;
    frame_->format = AV_PIX_FMT_RGBA;
    frame_->width = width_;
    frame_->height = height_;
    // The frame only borrows the pixels of straight_, which must stay alive through the send; the
    // pointer is dropped right after it.
    frame_->data[0] = straight_.bits();
    frame_->linesize[0] = static_cast<int>(straight_.bytesPerLine());
    frame_->pts = 0;
    const int sent = avcodec_send_frame(encoder_.get(), frame_.get());
    frame_->data[0] = nullptr;
    if (sent < 0)
        return false;
    if (avcodec_receive_packet(encoder_.get(), packet_.get()) < 0)
        return false;
    file_error_ = 0;
    // Cleared so that a value left by an earlier call is not taken for this write's error; EIO
    // stands in when the stream fails without setting errno.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packet_->data), packet_->size);
    // Closing flushes the buffer, so a disk that fills up late still shows in the stream state
    // tested below.
    out.close();
    av_packet_unref(packet_.get());
    if (out)
        return true;
    file_error_ = errno ? errno : EIO;
    return false;
}

} // namespace vemo::montage
