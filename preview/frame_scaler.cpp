/*
 * Converts decoded video frames to packed RGBA pixels of a requested size with libswscale. scale()
 * settles the number of threads, has make_context() supply a context for that exact combination of
 * sizes, format, range and threads, and then fills the caller's vector. The context is kept
 * between calls, so a run of similar frames pays for its setup once. Single-threaded work uses the
 * plain call, while sliced work goes through the frame interface, and both write straight into the
 * vector.
 */
#include "preview/frame_scaler.h"

#include "engine/ff/pix_fmt.h"

#include <algorithm>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

namespace vemo::gui {

namespace {

constexpr int kScaleFlags = SWS_BILINEAR;
// Beyond this the slices of a preview-sized picture cost more in hand-over than they save.
constexpr int kMostThreads = 8;

// Does nothing on purpose: the memory belongs to the caller's vector, and without a callback of
// its own av_buffer_create() would have FFmpeg free it.
void keep_buffer(void*, std::uint8_t*) {}

// Returns 1 for full range and 0 for limited. A format that plain_twin() replaces counts as full
// range, because make_context() passes on the replacement and the range must then be stated
// separately.
int source_range(const AVFrame* frame) {
    return frame->color_range == AVCOL_RANGE_JPEG || ff::plain_twin(frame->format) != frame->format
               ? 1
               : 0;
}

} // namespace

// 0 lets scale() choose by processor count, and negative values count as 0. A real change drops
// the context, since the thread count is fixed when it is initialised.
void FrameScaler::set_threads(int count) {
    const int wanted = std::max(count, 0);
    if (wanted == threads_)
        return;
    threads_ = wanted;
    sws_freeContext(context_);
    context_ = nullptr;
    shape_ = {};
}

bool FrameScaler::make_context(const Shape& shape) {
    if (context_ && shape == shape_)
        return true;
    sws_freeContext(context_);
    context_ = sws_alloc_context();
    // Cleared until the new context is ready, so a failed setup is not taken for a match by the
    // next call.
    shape_ = {};
    if (!context_)
        return false;
    // These options have to be set before sws_init_context(), which builds the conversion from
    // them.
    const bool set =
        av_opt_set_int(context_, "srcw", shape.src_w, 0) >= 0 &&
        av_opt_set_int(context_, "srch", shape.src_h, 0) >= 0 &&
        av_opt_set_int(context_, "src_format", ff::plain_twin(shape.src_format), 0) >= 0 &&
        av_opt_set_int(context_, "src_range", shape.src_range, 0) >= 0 &&
        av_opt_set_int(context_, "dstw", shape.dst_w, 0) >= 0 &&
        av_opt_set_int(context_, "dsth", shape.dst_h, 0) >= 0 &&
        av_opt_set_int(context_, "dst_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
        av_opt_set_int(context_, "dst_range", 1, 0) >= 0 &&
        av_opt_set_int(context_, "sws_flags", kScaleFlags, 0) >= 0 &&
        av_opt_set_int(context_, "threads", shape.threads, 0) >= 0;
    if (!set || sws_init_context(context_, nullptr, nullptr) < 0) {
        sws_freeContext(context_);
        context_ = nullptr;
        return false;
    }
    shape_ = shape;
    return true;
}

FrameScaler::Result FrameScaler::scale(const AVFrame* frame, int width, int height,
                                       std::vector<std::uint8_t>& pixels) {
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // A frame without buf[0] is not reference counted and takes the plain single-threaded path,
    // whatever thread count was set.
    const bool sliced = threads_ != 1 && frame->buf[0];
    // The automatic choice follows the processor count within limits: 4 processors give 4 threads,
    // 16 give 8.
    const int threads = !sliced        ? 1
                        : threads_ > 0 ? threads_
                                       : std::clamp(av_cpu_count(), 1, kMostThreads);
    const Shape shape{frame->width, frame->height,       frame->format, width,
                      height,       source_range(frame), threads};
    if (!sliced) {
        if (!make_context(shape))
            return Result::no_context;
        pixels.resize(bytes);
        std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        const int rows =
            sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides);
        if (rows <= 0) {
            // Emptied so that the caller is not left with pixels of an unfinished picture.
            pixels.clear();
            return Result::no_rows;
        }
        return Result::ok;
    }
    // Only the frame interface slices a picture over threads; it writes into our own buffer,
    // lent to it for the one call.
    if (!make_context(shape))
        return Result::no_context;
    pixels.resize(bytes);
    // The wrapper is released on return, while the pixels stay in the vector. The vector must not
    // be resized between here and the end of the scaling, or the frame would point to freed
    // memory.
    ff::FramePtr target = ff::alloc_frame();
    target->buf[0] =
        av_buffer_create(pixels.data(), static_cast<int>(bytes), keep_buffer, nullptr, 0);
    if (!target->buf[0])
        throw std::bad_alloc();
    target->data[0] = pixels.data();
    target->linesize[0] = width * 4;
    target->width = width;
    target->height = height;
    target->format = AV_PIX_FMT_RGBA;
    if (sws_scale_frame(context_, target.get(), frame) < 0) {
        pixels.clear();
        return Result::no_rows;
    }
    return Result::ok;
}

} // namespace vemo::gui
