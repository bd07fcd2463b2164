/*
 * Finds an encoder by hardware name, then software name, then codec id, fills a fresh codec
 * context and opens it, with one more software attempt when an NVENC encoder refuses. The caller's
 * single crf and its 0 to 8 preset scale are translated into each encoder's own options, selected
 * by matching the encoder's name, so the name has to travel with the encoder pointer. All options
 * are written before the open call. The rest covers the end of an encoder's life and the display
 * matrix of an output stream.
 */
#include "engine/ops/video_encoder.h"

#include "engine/ff/compat.h"
#include "engine/ff/encoder_names.h"
#include "engine/ff/media_error.h"
#include "engine/ff/names.h"
#include "engine/ff/pix_fmt.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <cmath>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vemo::ff {

namespace {

// Index 0 is the fastest; the nine entries match the 0 to 8 range that clamp_preset guarantees.
constexpr const char* preset_words[9] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};

// The most threads libavcodec accepts in a codec context without a warning.
constexpr int max_quiet_threads = 16;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

int clamp_preset(int preset) {
    return std::clamp(preset, 0, 8);
}

// NVENC has seven steps for our nine: 0 gives p1, 6 gives p7, and 7 and 8 stay at p7.
std::string nvenc_preset(int preset) {
    return "p" + std::to_string(std::min(clamp_preset(preset) + 1, 7));
}

// Values without an encoder of their own map to AV_CODEC_ID_NONE, which open_video_encoder reports
// as "no encoder" instead of looking it up.
AVCodecID codec_id_of(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return AV_CODEC_ID_H264;
    case VideoCodec::hevc:
        return AV_CODEC_ID_HEVC;
    case VideoCodec::av1:
        return AV_CODEC_ID_AV1;
    case VideoCodec::vp9:
        return AV_CODEC_ID_VP9;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// An empty name counts as not found, so the caller moves on to its next choice.
const AVCodec* find_encoder(const VideoEncoderHooks& hooks, const std::string& name) {
    if (name.empty())
        return nullptr;
    return hooks.find_encoder ? hooks.find_encoder(name.c_str())
                              : avcodec_find_encoder_by_name(name.c_str());
}

} // namespace

const char* preset_word(int preset) {
    return preset_words[clamp_preset(preset)];
}

int encoder_thread_count(std::string_view name, int share, int height) {
    if (share < 1)
        return 0;
    if (name != "libx264")
        return share;
    // x264's frame threads each wait for the reference rows of the frame before, so one per
    // core leaves cores idle; x264's own automatic count is 1.5 per core, and it stops at one
    // thread per two macroblock rows, beyond which threads only hold pictures.
    const int most = std::max(1, (height + 15) / 16 / 2);
    // A share of 8 at height 1080 gives 12, below the limit of 68 / 2 = 34; at height 240 the
    // limit of 15 / 2 = 7 wins. The limit is at least 1, which keeps the clamp's bounds in order
    // for tiny pictures.
    return std::clamp(share * 3 / 2, 1, most);
}

void set_quality_options(AVCodecContext* context, std::string_view name, int crf, int preset) {
    void* priv = context->priv_data;
    const int p = clamp_preset(preset);
    if (name == "libx264" || name == "libx265") {
        av_opt_set(priv, "preset", preset_word(p), 0);
        av_opt_set_int(priv, "crf", std::clamp(crf, 0, 51), 0);
        return;
    }
    if (name == "libsvtav1") {
        av_opt_set_int(priv, "crf", std::clamp(crf, 0, 63), 0);
        // SVT-AV1 counts the other way, with higher numbers faster: preset 0 becomes 12 and preset
        // 8 becomes 4.
        av_opt_set_int(priv, "preset", 12 - p, 0);
        return;
    }
    if (name == "libvpx-vp9") {
        // Constant quality in libvpx needs the target bit rate cleared.
        context->bit_rate = 0;
        av_opt_set_int(priv, "crf", std::clamp(crf, 0, 63), 0);
        // Higher is faster here too, so preset 0 becomes 8 and preset 8 becomes 0.
        av_opt_set_int(priv, "cpu-used", 8 - p, 0);
        return;
    }
    if (contains(name, "_nvenc")) {
        av_opt_set(priv, "preset", nvenc_preset(p).c_str(), 0);
        av_opt_set(priv, "tune", "hq", 0);
        // The crf value is used directly as a constant quantizer, limited to 0..51.
        av_opt_set(priv, "rc", "constqp", 0);
        av_opt_set_int(priv, "qp", std::clamp(crf, 0, 51), 0);
        return;
    }
    if (contains(name, "_qsv") || contains(name, "_amf")) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // With the QSCALE flag the quality is given in lambda units: crf 23 becomes 23 * 118 =
        // 2714. The lower bound of 1 keeps the product above zero.
        context->global_quality = std::clamp(crf, 1, 51) * FF_QP2LAMBDA;
    }
}

// Repeats the speed half of set_quality_options without touching quality, so a preset mapping
// changed in one has to be changed in the other. QSV and AMF names match no branch and keep their
// default speed.
void set_speed_options(AVCodecContext* context, std::string_view name, int preset) {
    void* priv = context->priv_data;
    const int p = clamp_preset(preset);
    if (name == "libx264" || name == "libx265") {
        av_opt_set(priv, "preset", preset_word(p), 0);
        return;
    }
    if (name == "libsvtav1") {
        av_opt_set_int(priv, "preset", 12 - p, 0);
        return;
    }
    if (name == "libvpx-vp9") {
        av_opt_set_int(priv, "cpu-used", 8 - p, 0);
        return;
    }
    if (contains(name, "_nvenc")) {
        av_opt_set(priv, "preset", nvenc_preset(p).c_str(), 0);
        av_opt_set(priv, "tune", "hq", 0);
    }
}

void set_bitrate_options(AVCodecContext* context, std::string_view name, int bitrate_kbps,
                         int preset) {
    const std::int64_t kbps = std::clamp(bitrate_kbps, 50, 200000);
    context->bit_rate = kbps * 1000;
    context->rc_max_rate = kbps * 1000;
    // The buffer holds one second at the target rate; the clamp above limits it to 200000000 bits,
    // which fits an int.
    context->rc_buffer_size = static_cast<int>(kbps * 1000);
    set_speed_options(context, name, preset);
    void* priv = context->priv_data;
    if (contains(name, "_nvenc")) {
        // FFmpeg 5.1's NVENC takes the average and peak rates from the context, not as options.
        av_opt_set(priv, "rc", "vbr", 0);
        // The peak is 1.5 times the target: 5000 kbps allows 7500 kbps. This replaces the equal
        // peak set above.
        context->rc_max_rate = (kbps * 3000 / 2000) * 1000;
        return;
    }
    if (name == "libsvtav1") {
        // 5.1 has no "rc" option; the library's own parameter selects VBR. SVT-AV1 refuses a
        // peak rate equal to the target ("Max Bitrate must be greater than Target Bitrate"),
        // so the peak is left to the library.
        av_opt_set(priv, "svtav1-params", "rc=1", 0);
        // Clears the peak that was set equal to the target at the top of this function.
        context->rc_max_rate = 0;
        return;
    }
    // libvpx-vp9 reads its target from the context's bit rate set above.
    if (contains(name, "_qsv") || contains(name, "_amf"))
        context->global_quality = 0;
}

AVPixelFormat choose_encoder_pix_fmt(const AVCodecContext* context, const AVCodec* encoder) {
    // These two are also the layouts that the pipeline's letterboxing can pad, so another choice
    // here would turn padding into stretching.
    for (const AVPixelFormat wanted : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12})
        if (encoder_supports_pix_fmt(context, encoder, wanted))
            return wanted;
    const auto formats = compat::supported_pix_fmts(encoder);
    if (formats.empty())
        throw MediaError(invalid_argument_code, "encoder reports no pixel formats");
    return formats.front();
}

int try_open_encoder(CodecContextPtr& context, const AVCodec* encoder, std::string_view name,
                     const VideoEncoderSetup& setup, const VideoEncoderHooks& hooks) {
    // Each attempt gets a new context, so options set for a failed NVENC try do not reach the
    // software encoder.
    context.reset(avcodec_alloc_context3(encoder));
    if (!context)
        throw std::bad_alloc();
    AVCodecContext* c = context.get();
    c->width = setup.width;
    c->height = setup.height;
    // The inverse of the frame rate makes one tick one frame: 30000/1001 gives 1001/30000. A frame
    // rate with a zero numerator would give an invalid time base.
    c->time_base = AVRational{setup.frame_rate.den, setup.frame_rate.num};
    c->framerate = setup.frame_rate;
    // A key frame at least every two seconds: 25 fps gives 50 and 29.97 fps gives 60. The minimum
    // of 1 covers rates so low that the product rounds to 0.
    c->gop_size = std::max(1L, std::lround(2.0 * av_q2d(setup.frame_rate)));
    if (setup.pixel_aspect.num > 0 && setup.pixel_aspect.den > 0)
        c->sample_aspect_ratio = setup.pixel_aspect;
    c->pix_fmt = choose_encoder_pix_fmt(c, encoder);
    if (setup.global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (setup.no_b_frames)
        c->max_b_frames = 0;
    if (setup.threads > 0) {
        const int threads = encoder_thread_count(name, setup.threads, setup.height);
        c->thread_count = threads;
        if (name == "libx264") {
            // libavcodec warns of any codec context above 16 threads, though x264 runs its own;
            // x264's own parameter carries the full count and the context keeps to 16.
            c->thread_count = std::min(threads, max_quiet_threads);
            // A share of 16 at height 1080 asks x264 for 24 threads while the context says 16. The
            // parameter must be set before the encoder is opened.
            av_opt_set(c->priv_data, "x264-params", ("threads=" + std::to_string(threads)).c_str(),
                       0);
        }
    }
    if (setup.bitrate_kbps < 1)
        set_quality_options(c, name, setup.crf, setup.preset);
    else
        set_bitrate_options(c, name, setup.bitrate_kbps, setup.preset);
    return hooks.open ? hooks.open(c, encoder) : avcodec_open2(c, encoder, nullptr);
}

OpenedVideoEncoder open_video_encoder(const VideoEncoderSetup& setup, const HwDevice* device,
                                      const VideoEncoderHooks& hooks) {
    const AVCodec* encoder = nullptr;
    std::string name;
    if (device) {
        name = hw_encoder_name(setup.codec, device->kind);
        encoder = find_encoder(hooks, name);
    }
    if (!encoder) {
        name = sw_encoder_name(setup.codec);
        encoder = find_encoder(hooks, name);
    }
    // Neither preferred name is in this FFmpeg build, so whatever encoder it registers for the
    // codec is taken.
    if (!encoder) {
        const AVCodecID id = codec_id_of(setup.codec);
        encoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
        if (!encoder)
            throw MediaError(AVERROR_ENCODER_NOT_FOUND, std::string("no encoder for codec '") +
                                                            video_codec_name(setup.codec) + "'");
        // The option functions choose by name, so it must be that of the encoder really found.
        name = encoder->name;
    }

    OpenedVideoEncoder opened;
    int rc = try_open_encoder(opened.context, encoder, name, setup, hooks);
    // Only NVENC gets a second attempt; a failure of any other encoder goes straight to the throw
    // below.
    if (rc < 0 && contains(name, "nvenc")) {
        log_warning("video", "{} unavailable ({}), falling back to software", name,
                    ff_error_text(rc));
        const std::string software = sw_encoder_name(setup.codec);
        // If the software encoder is missing as well, rc keeps the NVENC error and that is what
        // the caller sees.
        if (const AVCodec* fallback = find_encoder(hooks, software)) {
            name = software;
            rc = try_open_encoder(opened.context, fallback, name, setup, hooks);
        }
    }
    if (rc < 0)
        throw MediaError(rc, "open video encoder");
    opened.name = std::move(name);
    // Read back from the context because the pipeline converts its pictures to this format.
    opened.pix_fmt = opened.context->pix_fmt;
    return opened;
}

void release_encoder(CodecContextPtr& context, bool pictures_sent) {
    AVCodecContext* c = context.get();
    // The context must be open and the caller must know that no picture was sent; in every other
    // case only the reset below runs.
    if (c && !pictures_sent && avcodec_is_open(c) && c->codec &&
        std::string_view(c->codec->name) == "libsvtav1") {
        if (AVFrame* blank = av_frame_alloc()) {
            // Size and format have to match the open context for the encoder to accept the
            // picture.
            blank->width = c->width;
            blank->height = c->height;
            blank->format = c->pix_fmt;
            if (av_frame_get_buffer(blank, 0) >= 0) {
                const ptrdiff_t linesizes[4] = {blank->linesize[0], blank->linesize[1],
                                                blank->linesize[2], blank->linesize[3]};
                av_image_fill_black(blank->data, linesizes, c->pix_fmt, AVCOL_RANGE_MPEG, c->width,
                                    c->height);
                blank->pts = 0;
                // The result is ignored, since the context is freed next whatever happens.
                avcodec_send_frame(c, blank);
            }
            av_frame_free(&blank);
        }
    }
    context.reset();
}

std::array<std::int32_t, 9> orientation_matrix(int rotate, int flip) {
    // The flip is applied to the picture as already rotated: fx negates both terms of the shown x,
    // fy both terms of the shown y.
    const std::int32_t fx = flip == 1 ? -1 : 1;
    const std::int32_t fy = flip == 2 ? -1 : 1;
    std::int32_t r00 = 1, r01 = 0, r10 = 0, r11 = 1;
    // Clockwise, as the window's option, EXIF and every player name a phone's turn: FFmpeg reads
    // the matrix of 90 as -90 (its angles count counter-clockwise).
    switch (rotate) {
    case 90:
        r00 = 0, r01 = 1, r10 = -1, r11 = 0;
        break;
    case 180:
        r00 = -1, r01 = 0, r10 = 0, r11 = -1;
        break;
    case 270:
        r00 = 0, r01 = -1, r10 = 1, r11 = 0;
        break;
    // Other angles leave the identity, so a flip alone still takes effect.
    default:
        break;
    }
    constexpr std::int32_t one = 1 << 16;
    // The first two columns are 16.16 fixed point and the last is 2.30, so 1 is written as 65536
    // there and as 1 << 30 in the corner. Rotation 90 with flip 1 gives the rows (0, 65536, 0) and
    // (65536, 0, 0), which swaps x and y.
    return {r00 * fx * one, r01 * fy * one, 0, r10 * fx * one, r11 * fy * one, 0, 0, 0, 1 << 30};
}

void set_stream_orientation(AVStream* output, const AVStream* input, int rotate, int flip) {
    if (rotate == 0 && flip == 0) {
        // A null input or one without a matrix leaves the output stream without one, which means
        // shown as stored.
        if (const std::int32_t* matrix = input ? compat::display_matrix(input) : nullptr)
            if (!compat::set_display_matrix(output, matrix))
                log_warning("video", "cannot attach the display matrix to the output stream");
        return;
    }
    const auto matrix = orientation_matrix(rotate, flip);
    if (!compat::set_display_matrix(output, matrix.data()))
        log_warning("video", "cannot attach the display matrix to the output stream");
}

} // namespace vemo::ff
