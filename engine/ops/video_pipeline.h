// VideoStreamPipeline carries one video stream of an open input into one new video stream of an
// open output: packet copy from a key frame on, or decode (hardware when a device opens), trim,
// deinterlacing, turning the picture upright, subtitle burn-in, scaling or letterboxing, encode
// and mux. Sizes asked for are sizes as shown (pixel aspect and display turn applied); a picture
// is turned upright where the output cannot carry its display matrix, where subtitles are burnt
// into it, or when the settings ask. Times are taken relative to the input's start time, so
// outputs start at 0 whatever the source's clock.
// One pipeline belongs to one thread; it borrows both format contexts, which must outlive it.
#pragma once

#include "engine/ff/holders.h"
#include "engine/ff/hw_device.h"
#include "engine/ff/orientation.h"
#include "engine/ops/video_encoder.h"
#include "engine/ops/video_job_settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vemo::ff {

// Where the pipeline gets its device and opens its decoder; empty members mean create_hw_device
// and avcodec_open2 without options. Tests replace them to play hardware that is not here.
struct VideoPipelineHooks {
    std::function<HwDevicePtr(HwAccel choice)> create_device;
    std::function<int(AVCodecContext* context, const AVCodec* decoder)> open_decoder;
    VideoEncoderHooks encoder;
};

class VideoStreamPipeline {
public:
    // Builds the output stream (before the output's header is written). threads > 0 is the
    // job's share of the machine: the encoder maps it onto its own count (encoder_thread_count),
    // the decoder takes it, at most 16. Throws MediaError:
    // AVERROR_DECODER_NOT_FOUND "no decoder for the video stream", EINVAL "invalid output
    // dimensions", "open video decoder", the encoder's failures (video_encoder.h), and
    // "copy video stream parameters" / "video stream parameters".
    VideoStreamPipeline(AVFormatContext* input, int stream_index, AVFormatContext* output,
                        const VideoJobSettings& settings, int threads,
                        VideoPipelineHooks hooks = {});
    ~VideoStreamPipeline();
    VideoStreamPipeline(const VideoStreamPipeline&) = delete;
    VideoStreamPipeline& operator=(const VideoStreamPipeline&) = delete;

    // One packet of the pipeline's stream; not taken over. Corrupt data is skipped with a
    // warning; other failures throw MediaError naming the step.
    void feed_packet(const AVPacket* packet);
    // After the last packet, before the trailer: drains decoder and encoder. Nothing in copy mode.
    void finish();

    AVStream* output_stream() const { return output_stream_; }
    bool copy_mode() const { return copy_; }
    int output_width() const { return out_width_; }
    int output_height() const { return out_height_; }
    AVPixelFormat output_pix_fmt() const { return out_pix_fmt_; }
    AVRational frame_rate() const { return frame_rate_; }
    const AVCodecContext* encoder_context() const { return encoder_.get(); }
    const std::string& encoder_name() const { return encoder_name_; }
    bool hardware_decoding() const { return hw_pix_fmt_ != AV_PIX_FMT_NONE; }

    // The decoder's pixel-format callback: the device's format when offered, else the first
    // software format.
    static AVPixelFormat choose_decoder_format(AVCodecContext* context,
                                               const AVPixelFormat* formats);

private:
    void open_decoder();
    void open_encoder();
    void feed_copy(const AVPacket* packet);
    void receive_frames();
    void frame_path(AVFrame* frame);
    bool wants_filters(const AVFrame* frame);
    void build_filter_graph(const AVFrame* frame);
    void add_subtitle_filter(AVFilterGraph* graph, AVFilterContext*& last);
    void drain_filter_graph();
    void scale_and_encode(AVFrame* frame);
    void prepare_frame(FramePtr& frame, int width, int height, AVPixelFormat format,
                       const char* alloc_step, const char* writable_step);
    void encode(AVFrame* frame);
    void receive_packets();

    AVFormatContext* input_;
    AVFormatContext* output_;
    AVStream* input_stream_;
    AVStream* output_stream_ = nullptr;
    VideoPipelineHooks hooks_;
    const AVCodec* decoder_ = nullptr;
    CodecContextPtr decoder_ctx_;
    CodecContextPtr encoder_;
    std::string encoder_name_;
    FramePtr decoded_;
    FramePtr transfer_;
    FramePtr scaled_;
    FramePtr padded_;
    PacketPtr packet_;      // encoder output
    PacketPtr copy_packet_; // reused reference of a copied packet
    SwsContextPtr scaler_;
    FilterGraphPtr filter_graph_;
    AVFilterContext* filter_source_ = nullptr;
    AVFilterContext* filter_sink_ = nullptr;
    bool filters_decided_ = false; // the first frame decided whether the graph is needed
    FramePtr filtered_;
    HwDevicePtr device_;
    AVPixelFormat hw_pix_fmt_ = AV_PIX_FMT_NONE;
    VideoJobSettings settings_;
    bool copy_ = false;
    bool copy_started_ = false;
    Orientation orientation_;     // how the output is to be shown: asked for, else the input's
    bool upright_ = false;        // the pixels are turned by orientation_, no matrix is written
    bool deinterlace_ = false;    // the input declares interlaced fields
    AVRational out_aspect_{1, 1}; // pixel aspect of the encoded pictures
    int out_width_ = 0;
    int out_height_ = 0;
    AVPixelFormat out_pix_fmt_ = AV_PIX_FMT_NONE;
    AVRational frame_rate_{25, 1};
    // In the input stream's time base: the input's start (the zero of every output time) and the
    // trim window measured from it; start_ts_/end_ts_ are 0 when not set.
    std::int64_t origin_ts_ = 0;
    std::int64_t start_ts_ = 0;
    std::int64_t end_ts_ = 0;
    std::int64_t fallback_ts_ = 0;
    std::optional<std::int64_t> last_pts_;
    int threads_ = 0;
};

} // namespace vemo::ff
