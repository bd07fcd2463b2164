// Choosing, configuring and opening the video encoder of a re-encoding pipeline (hardware first
// while a device is in use, then software, then any encoder of the codec; NVENC falls back to
// software), and the orientation metadata of an output video stream.
// No shared state; every object passed in belongs to the calling thread.
#pragma once

#include "engine/batch/options.h"
#include "engine/ff/holders.h"
#include "engine/ff/hw_device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vemo::ff {

// Where encoders are found and opened. Empty members mean avcodec_find_encoder_by_name and
// avcodec_open2 without options; tests replace them to play encoders that exist or fail.
struct VideoEncoderHooks {
    std::function<const AVCodec*(const char* name)> find_encoder;
    std::function<int(AVCodecContext* context, const AVCodec* encoder)> open;
};

// What the pipeline asks of its encoder.
struct VideoEncoderSetup {
    VideoCodec codec = VideoCodec::h264;
    int width = 0; // even, >= 2
    int height = 0;
    AVRational frame_rate{25, 1};
    int threads = 0; // the job's share of the machine (encoder_thread_count); <= 0: default
    int crf = 23;
    int preset = 5;
    int bitrate_kbps = 0;          // < 1: quality mode
    bool global_header = false;    // the output format wants global headers
    bool no_b_frames = false;      // every picture in display order
    AVRational pixel_aspect{0, 1}; // written into the stream (x264's VUI); 0/1: not said
};

struct OpenedVideoEncoder {
    CodecContextPtr context;
    std::string name; // the encoder that opened
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
};

// "ultrafast" .. "veryslow" for preset clamped to 0..8.
const char* preset_word(int preset);

// The codec thread count an encoder gets for a job's share of the machine (`share` threads, 0
// for the library default, which stays 0): libx264, which counts frame threads, gets 1.5 per
// thread of the share, at most one per two macroblock rows of a picture `height` high; the
// others get the share.
int encoder_thread_count(std::string_view name, int share, int height);

// Private options of the quality mode and of the bit-rate mode's speed setting for an encoder
// name ("libx264", "libsvtav1", "..._nvenc", ...). Unknown encoders get nothing; the results of
// the option calls are not examined.
void set_quality_options(AVCodecContext* context, std::string_view name, int crf, int preset);
void set_speed_options(AVCodecContext* context, std::string_view name, int preset);
// The whole bit-rate mode: rates from bitrate_kbps clamped to 50..200000, speed options and the
// encoder's own rate-control options.
void set_bitrate_options(AVCodecContext* context, std::string_view name, int bitrate_kbps,
                         int preset);

// yuv420p when published, else nv12, else the first published format. Throws MediaError(EINVAL,
// "encoder reports no pixel formats") when the encoder publishes none.
AVPixelFormat choose_encoder_pix_fmt(const AVCodecContext* context, const AVCodec* encoder);

// One attempt with a fresh context (replacing `context`); returns avcodec_open2's result. Throws
// only for "encoder reports no pixel formats" (and std::bad_alloc).
int try_open_encoder(CodecContextPtr& context, const AVCodec* encoder, std::string_view name,
                     const VideoEncoderSetup& setup, const VideoEncoderHooks& hooks = {});

// Chooses and opens the encoder; `device` is the pipeline's hardware device or null. Throws
// MediaError(AVERROR_ENCODER_NOT_FOUND, "no encoder for codec '...'") when FFmpeg has none and
// MediaError(code, "open video encoder") when the last attempt fails.
OpenedVideoEncoder open_video_encoder(const VideoEncoderSetup& setup, const HwDevice* device,
                                      const VideoEncoderHooks& hooks = {});

// Frees an encoder context. An open libsvtav1 encoder that was never sent a picture is sent one
// blank picture first: under FFmpeg 5.1 with SVT-AV1 1.4 both its close and its end-of-stream
// call otherwise wait forever (an encode that fails or is cancelled before its first frame).
void release_encoder(CodecContextPtr& context, bool pictures_sent);

// The 3x3 16.16 display matrix for a clockwise rotation (90, 180, 270; others: none) and a flip
// (1 horizontal, 2 vertical).
std::array<std::int32_t, 9> orientation_matrix(int rotate, int flip);

// With rotate and flip 0 the input's display matrix (if any) is carried over; otherwise the
// matrix above is attached. A failed attach is logged and tolerated; std::bad_alloc otherwise.
void set_stream_orientation(AVStream* output, const AVStream* input, int rotate, int flip);

} // namespace vemo::ff
