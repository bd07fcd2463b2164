// The drawing video writer: BGRA canvases scaled and converted to yuv420p, encoded with libx264
// (or the MPEG-4 Part 2 encoder when libx264 is missing) into an MP4 with its index up front.
// One encoder belongs to one thread; it owns every FFmpeg object it holds.
#pragma once

#include "engine/ff/holders.h"

#include <cstdint>
#include <filesystem>

namespace vemo::montage {

// How the encoder is found; tests replace the lookups to reach the fallback and the failure.
struct EncoderLookup {
    const AVCodec* (*by_name)(const char* name) = avcodec_find_encoder_by_name;
    const AVCodec* (*by_id)(AVCodecID id) = avcodec_find_encoder;
};

class DrawingEncoder {
public:
    DrawingEncoder() = default;
    DrawingEncoder(const DrawingEncoder&) = delete;
    DrawingEncoder& operator=(const DrawingEncoder&) = delete;
    ~DrawingEncoder() { close(); }

    // Creates `output` and writes the header for a `width` x `height` video at `fps` from
    // canvases of `canvas_width` x `canvas_height`. Throws vemo::ff::MediaError ("drawing
    // output", "drawing encoder", "drawing stream", "drawing header", "drawing frame" or
    // open_output_io's own), std::runtime_error ("no video encoder is available", "could not
    // convert the drawing colours") or std::bad_alloc; on a throw everything made is released.
    void open(const std::filesystem::path& output, int canvas_width, int canvas_height, int width,
              int height, double fps, const EncoderLookup& lookup = {});

    // Converts one canvas (canvas_height rows of canvas_width x 4 bytes, blue green red alpha)
    // into the next frame and encodes it. Throws MediaError ("drawing frame", "drawing encode",
    // "drawing write").
    void encode_canvas(const uint8_t* canvas);

    // Writes every packet that the codec has ready. Throws MediaError ("drawing encode",
    // "drawing write").
    void drain();

    // Flushes the codec, writes the trailer and closes. Throws MediaError ("drawing flush",
    // "drawing encode", "drawing write", "drawing trailer").
    void finish();

    // Releases everything, closing the file if it is open; writes no trailer. Never throws.
    void close() noexcept;

    AVRational frame_rate() const { return frame_rate_; }
    int64_t frames_sent() const { return frame_counter_; }
    const AVCodecContext* codec() const { return codec_.get(); }

private:
    int32_t src_height_ = 0;
    int32_t src_stride_ = 0;
    AVRational frame_rate_{0, 1};
    int64_t frame_counter_ = 0;
    AVStream* stream_ = nullptr; // owned by format_
    ff::OutputFormatPtr format_;
    ff::CodecContextPtr codec_;
    ff::FramePtr frame_;
    ff::PacketPtr packet_;
    ff::SwsContextPtr scaler_;
};

} // namespace vemo::montage
