#include "preview/frame_scaler.h"

#include <algorithm>

namespace vemo::gui {

FrameScaler::Result FrameScaler::scale(const AVFrame* frame, int width, int height,
                                       std::vector<std::uint8_t>& pixels) {
    context_ = sws_getCachedContext(context_, frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), width, height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_)
        return Result::no_context;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    pixels.resize(bytes);
    std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    const int rows =
        sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (rows <= 0) {
        pixels.clear();
        return Result::no_rows;
    }
    return Result::ok;
}

} // namespace vemo::gui
