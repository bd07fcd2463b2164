/*
 * Converts one picture file into another, with the output's extension choosing the encoder.
 * convert_image() runs the steps in order: decode the first picture, work out the upright output
 * size, set up and open the encoder, convert the pixels into a frame of the encoder's format, and
 * write the file. The order matters because the chosen pixel format decides the color range, how
 * transparency is handled and how the target frame is laid out, and because encoder options must
 * be set before it is opened. The helpers share no state beyond what they are passed.
 */
#include "engine/ops/image.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/picture_budget.h"
#include "engine/ops/picture_converter.h"
#include "engine/ops/picture_orientation.h"
#include "engine/ops/still_encoder.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vemo::ff {

namespace fs = std::filesystem;

// "Photo.JPG" gives ".jpg" and so the mjpeg encoder. A name without an extension gives an empty
// text and is refused like an unknown one; there is no default format.
ImageFormat resolve_image_format(const fs::path& output) {
    std::string ext = output.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (ext == ".jpg" || ext == ".jpeg")
        return {"mjpeg", true, false};
    if (ext == ".png")
        return {"png", false, false};
    if (ext == ".webp")
        return {"libwebp", true, false};
    if (ext == ".bmp")
        return {"bmp", false, false};
    if (ext == ".tif" || ext == ".tiff")
        return {"tiff", false, false};
    if (ext == ".avif")
        return {"libaom-av1", true, true};
    throw MediaError(invalid_argument_code, "unsupported image extension '" + ext + "'");
}

namespace {

constexpr PictureConverter::Texts image_texts{
    "allocate the rgba frame", "cannot create the rgba scaler", "allocate the oriented frame",
    "cannot create the image scaler"};

// Call it before the encoder is opened. BMP and TIFF have no branch, so the quality setting has no
// effect on them here.
void set_image_quality(AVCodecContext* encoder, const ImageFormat& format, int quality) {
    const std::string_view name = format.encoder;
    const int q = clamp_quality(quality);
    if (name == "mjpeg") {
        set_jpeg_quality(encoder, q);
    } else if (name == "libwebp") {
        set_private_option(encoder, "quality", q);
    } else if (name == "libaom-av1") {
        set_private_option(encoder, "still-picture", 1);
        // crf runs the other way from quality, with lower values meaning a better picture, so the
        // clamped quality is converted first.
        set_private_option(encoder, "crf", avif_crf(q));
        // Higher values make libaom faster at some cost in compression.
        set_private_option(encoder, "cpu-used", 4);
    } else if (name == "png") {
        set_png_compression(encoder, q);
    }
}

// A format unknown to FFmpeg has no descriptor and counts as having no alpha.
bool has_alpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The decoded first picture of the input's best video stream.
struct DecodedPicture {
    InputFormatPtr input;
    // Points into `input`, so the two travel together: convert_image() still reads the orientation
    // from it after decoding has finished.
    AVStream* stream = nullptr;
    FramePtr frame;
};

void decode_into(DecodedPicture& picture, AVCodecContext* decoder, int index,
                 const std::string& path);

// Past the pixel budget the decode stops before the picture's memory is taken, with a sentence.
DecodedPicture decode_first_picture(const std::string& path) {
    DecodedPicture picture;
    picture.input = open_input(path);
    // The two -1 values express no wish for a certain or a related stream, which leaves the choice
    // to FFmpeg.
    const int index =
        av_find_best_stream(picture.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no image stream in '" + path + "'");
    picture.stream = picture.input->streams[index];

    const AVCodec* codec = avcodec_find_decoder(picture.stream->codecpar->codec_id);
    if (!codec)
        throw MediaError(AVERROR_DECODER_NOT_FOUND, "no decoder for the image");
    PictureBudgetGuard budget; // outlives the decoder, which calls it
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    if (const int rc = avcodec_parameters_to_context(decoder.get(), picture.stream->codecpar);
        rc < 0)
        throw MediaError(rc, "image decoder parameters");
    // Tells the decoder the unit of the packets' timestamps.
    decoder->pkt_timebase = picture.stream->time_base;
    // The JPEG decoder paints a cut-off file's missing part grey and reports success; made
    // strict, it refuses it. Other decoders already refuse truncated pictures, and their strict
    // modes also refuse harmless unknown tags.
    if (picture.stream->codecpar->codec_id == AV_CODEC_ID_MJPEG)
        decoder->err_recognition |= AV_EF_EXPLODE;
    budget.watch(decoder.get());
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        throw MediaError(rc, "open image decoder");
    // Turns a failure caused by the pixel budget into the guard's own error; any other MediaError
    // is passed on as it was.
    try {
        decode_into(picture, decoder.get(), index, path);
    } catch (const MediaError&) {
        budget.throw_if_refused(path);
        throw;
    }
    return picture;
}

// Feeds packets until one picture comes out and then stops reading, so only the first picture of
// an animated file is used.
void decode_into(DecodedPicture& picture, AVCodecContext* decoder, int index,
                 const std::string& path) {
    PacketPtr packet = alloc_packet();
    picture.frame = alloc_frame();
    for (;;) {
        const int read = av_read_frame(picture.input.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw MediaError(read, "read image packet");
        // Skips other streams' packets; each must be released before the packet is filled again.
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(decoder, packet.get());
        // The decoder keeps its own reference to the data, so the packet can be released whether
        // or not sending worked.
        av_packet_unref(packet.get());
        // Damaged data ends the conversion here, because there may be no later picture to fall
        // back on.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            throw MediaError(sent, "send image packet");
        const int got = avcodec_receive_frame(decoder, picture.frame.get());
        if (got == 0)
            return;
        // EAGAIN means that the decoder needs more data before it can deliver, so the next packet
        // is read.
        if (got != AVERROR(EAGAIN))
            throw MediaError(got, "decode image");
    }
    // A decoder may hold its picture until it is told that the input has ended. A file that gave
    // no packets also ends up here and fails with the same message.
    if (avcodec_send_packet(decoder, nullptr) < 0 ||
        avcodec_receive_frame(decoder, picture.frame.get()) < 0)
        throw MediaError(AVERROR_INVALIDDATA, "no frame decoded from '" + path + "'");
}

// The output size from the upright source size and the wanted box (<= 0: not set).
void fit_output_size(std::int64_t src_w, std::int64_t src_h, std::int64_t w, std::int64_t h,
                     int& out_w, int& out_h) {
    // For a 4000x3000 source, a box of (0, 0) keeps that size, (800, 0) gives 800x600, (0, 600)
    // gives 800x600, and (800, 800) gives exactly 800x800, stretched.
    std::int64_t width = w >= 1 ? w : src_w;
    std::int64_t height = 0;
    // Zero and negative values differ once the other side is set: zero derives the side from the
    // aspect, while a negative one takes the source's own, so (800, -1) gives 800x3000 from
    // 4000x3000.
    if (w < 1 || h != 0) {
        height = h >= 1 ? h : src_h;
        if (h > 0 && w == 0 && src_h > 0)
            width = h * src_w / src_h;
    } else {
        height = src_w > 0 ? w * src_h / src_w : src_h;
    }
    // Sizes too large for the encoder make it refuse to open, not wrap around.
    out_w = static_cast<int>(std::clamp<std::int64_t>(width, 1, INT_MAX));
    // At least 1, since the division can reach 0: 3000x2 at width 100 computes 100 * 2 / 3000 = 0.
    out_h = static_cast<int>(std::clamp<std::int64_t>(height, 1, INT_MAX));
}

// Needs an encoder that is already open and has not been sent a frame, and uses it up: after the
// flush it takes no more frames.
void write_image_file(AVCodecContext* encoder, const AVFrame* frame, const std::string& path) {
    AVFormatContext* raw = nullptr;
    const int alloc_rc = alloc_output_context(&raw, nullptr, path);
    // Tests the pointer rather than the code, so a null context is an error even without a
    // negative code.
    if (!raw)
        throw MediaError(alloc_rc < 0 ? alloc_rc : invalid_argument_code,
                         "no muxer for '" + path + "'");
    OutputFormatPtr output(raw);
    // The image sequence muxer reads "%" in a name as a number pattern; "update" makes it write
    // the one file named.
    if (output->priv_data && av_opt_find(output->priv_data, "update", nullptr, 0, 0))
        av_opt_set_int(output->priv_data, "update", 1, 0);

    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        throw std::bad_alloc();
    // Done after the encoder was opened, so header data it produced on opening is copied to the
    // stream as well.
    if (const int rc = avcodec_parameters_from_context(stream->codecpar, encoder); rc < 0)
        throw MediaError(rc, "image stream parameters");
    stream->time_base = encoder->time_base;
    // Muxers with this flag, the image sequence one among them, open their files themselves; the
    // others need the output opened before the header is written.
    if (!(output->oformat->flags & AVFMT_NOFILE))
        open_output_io(output.get(), path);
    if (const int rc = avformat_write_header(output.get(), nullptr); rc < 0)
        throw MediaError(rc, "write image header");

    if (const int rc = avcodec_send_frame(encoder, frame); rc < 0)
        throw MediaError(rc, "encode image");
    // The null frame marks the end of input. Without it an encoder with delay might keep the
    // picture back, and the loop below would not reach AVERROR_EOF.
    if (const int rc = avcodec_send_frame(encoder, nullptr); rc < 0)
        throw MediaError(rc, "flush image encoder");
    PacketPtr packet = alloc_packet();
    int packets = 0;
    for (;;) {
        const int rc = avcodec_receive_packet(encoder, packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc < 0)
            throw MediaError(rc, "receive image packet");
        packet->stream_index = stream->index;
        // Writing the header may have changed the stream's time base, so the packet's times are
        // converted from the encoder's.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        // Takes over the packet's data and leaves it blank, so the loop can reuse it without
        // releasing it.
        if (const int wrc = av_interleaved_write_frame(output.get(), packet.get()); wrc < 0)
            throw MediaError(wrc, "write image packet");
        ++packets;
    }
    // An encoder that accepted the frame but gave nothing back would otherwise leave an output
    // without a picture and still count as success.
    if (packets == 0)
        throw MediaError(AVERROR_INVALIDDATA, "image encoder produced no packet");
    // Some muxers complete the file only here, so a failure means the output is unusable.
    if (const int rc = av_write_trailer(output.get()); rc < 0)
        throw MediaError(rc, "write image trailer");
}

} // namespace

void convert_image(const fs::path& input, const fs::path& output, const ImageJobSettings& settings,
                   ProgressTracker* tracker, int entry) {
    if (!tracker)
        throw std::invalid_argument("convert_image needs a progress tracker");
    // The conversion counts as a single step, reported as done only once the file is finished.
    tracker->set_total(entry, 1);
    const std::string in_path = input.string();
    const std::string out_path = output.string();

    const DecodedPicture picture = decode_first_picture(in_path);
    const AVFrame* frame = picture.frame.get();

    // Looked up after decoding, so an unreadable input is reported before an unsupported output
    // extension.
    const ImageFormat format = resolve_image_format(output);
    const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
    if (!codec)
        throw MediaError(AVERROR_ENCODER_NOT_FOUND,
                         std::string("no encoder '") + format.encoder + "'");

    const Orientation orientation = stream_orientation(picture.stream);
    const bool sideways = orientation.sideways();
    int width = 0;
    int height = 0;
    // Swapping the sides for a quarter turn makes the wanted size apply to the upright picture:
    // 4000x3000 stored sideways is fitted as 3000x4000.
    fit_output_size(sideways ? frame->height : frame->width,
                    sideways ? frame->width : frame->height, settings.width, settings.height, width,
                    height);

    const bool source_alpha = has_transparency(frame);
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw std::bad_alloc();
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = AVRational{1, 1};
    // For a source with transparency the formats with alpha are listed ahead of the opaque ones;
    // for any other source they are not offered at all.
    encoder->pix_fmt =
        source_alpha ? choose_pixel_format(codec,
                                           {AV_PIX_FMT_RGBA, AV_PIX_FMT_YUVA420P, AV_PIX_FMT_BGRA,
                                            AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P,
                                            AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P},
                                           AV_PIX_FMT_RGB24)
                     : choose_pixel_format(codec,
                                           {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P,
                                            AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P},
                                           AV_PIX_FMT_RGB24);
    if (needs_full_range(format.encoder, encoder->pix_fmt))
        encoder->color_range = AVCOL_RANGE_JPEG;
    // Puts the codec's header into the encoder's extradata instead of the packets, from where
    // write_image_file() hands it to the muxer.
    if (format.global_header)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    set_image_quality(encoder.get(), format, settings.quality);
    if (const int rc = avcodec_open2(encoder.get(), codec, nullptr); rc < 0)
        throw MediaError(rc, "open image encoder");
    const bool output_alpha = has_alpha(encoder->pix_fmt);

    FramePtr out = alloc_frame();
    // Must match the encoder exactly, since this frame is sent to it as it is.
    out->format = encoder->pix_fmt;
    out->width = width;
    out->height = height;
    if (const int rc = av_frame_get_buffer(out.get(), 0); rc < 0)
        throw MediaError(rc, "allocate the image frame");

    PictureConverter converter(orientation, image_texts);
    // The third argument is true only when transparency would be lost, as for a PNG with alpha
    // written to JPEG; the last one follows the range marked on the encoder above.
    converter.convert(frame, out.get(), source_alpha && !output_alpha,
                      encoder->color_range == AVCOL_RANGE_JPEG);
    out->pts = 0;
    // A frame carries a quality value of its own, so the encoder's global one is copied onto it.
    out->quality = encoder->global_quality;

    write_image_file(encoder.get(), out.get(), out_path);
    tracker->set_done(entry, 1);
    log_info("image", "converted '{}' -> '{}' ({}x{})", in_path, out_path, width, height);
}

} // namespace vemo::ff
