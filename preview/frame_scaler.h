// Scaling of decoded pictures into tightly packed RGBA with a cached scaler context, shared by
// the clip player and the still-frame source. One object per thread.
#pragma once

#include "engine/ff/holders.h"

#include <cstdint>
#include <vector>

namespace vemo::gui {

class FrameScaler {
public:
    FrameScaler() = default;
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;
    ~FrameScaler() { sws_freeContext(context_); }

    enum class Result { ok, no_context, no_rows };

    // Scales the frame to width x height (both at least 1) into `pixels`, resized to
    // width * height * 4 bytes with a row stride of width * 4. The buffer's storage is reused.
    Result scale(const AVFrame* frame, int width, int height, std::vector<std::uint8_t>& pixels);

private:
    SwsContext* context_ = nullptr; // owned; sws_getCachedContext may hand back a new one
};

} // namespace vemo::gui
