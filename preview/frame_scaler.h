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

    // Scaler threads from the next context on: 1 (the default) scales on the calling thread
    // alone; 0 slices each picture over the machine's processors, the quickest answer for a
    // caller that waits on it.
    void set_threads(int count);

    // Scales the frame to width x height (both at least 1) into `pixels`, resized to
    // width * height * 4 bytes with a row stride of width * 4. The buffer's storage is reused.
    Result scale(const AVFrame* frame, int width, int height, std::vector<std::uint8_t>& pixels);

private:
    struct Shape {
        int src_w = 0, src_h = 0, src_format = -1, dst_w = 0, dst_h = 0, src_range = 0, threads = 0;
        bool operator==(const Shape&) const = default;
    };
    // A context for the shape, sliced over its `threads`.
    bool make_context(const Shape& shape);

    SwsContext* context_ = nullptr; // owned
    int threads_ = 1;
    Shape shape_; // what the context was made for
};

} // namespace vemo::gui
