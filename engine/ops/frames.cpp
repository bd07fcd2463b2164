/*
 * Decodes one video stream and turns frames chosen by their time into numbered still picture
 * files. One extractor object serves one call: run() prepares the input, the decoder and the
 * encoder's settings, then extract() reads packets, drain_decoder() passes on the decoded frames,
 * and capture() decides which of them write_image() converts, encodes and stores. The encoder is
 * opened late, at the first captured frame, because the output size is worked out from that frame.
 * That encoder and one target image are then reused, so all pictures of a call have the same size.
 * The number of pictures written so far also supplies the file numbers and the limit check.
 */
#include "engine/ops/frames.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/picture_budget.h"
#include "engine/ff/probe.h"
#include "engine/ops/picture_converter.h"
#include "engine/ops/picture_orientation.h"
#include "engine/ops/still_encoder.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vemo::ff {

namespace fs = std::filesystem;

// ".PNG" becomes ".png", then "png", and selects the png encoder. The names returned are string
// literals, so they outlive the local word.
FrameFormat resolve_frame_format(std::string_view format) {
    std::string word(format);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) {
        // Maps ASCII letters only, so the result doesn't depend on the locale.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (!word.empty() && word.front() == '.')
        word.erase(0, 1);
    if (word == "png")
        return {"png", "png", false};
    if (word == "webp")
        return {"libwebp", "webp", true};
    if (word == "bmp")
        return {"bmp", "bmp", false};
    // Reached by "jpg" and "jpeg" as well as by an empty or unknown word, so a format word can't
    // make the job fail.
    return {"mjpeg", "jpg", true};
}

// The number is padded to four digits but not cut: 7 gives "clip_0007.jpg" and 12345 gives
// "clip_12345.jpg", which no longer sorts by name in number order.
fs::path frame_file_name(const fs::path& input, int number, std::string_view extension) {
    return fs::path(fmt::format("{}_{:04d}.{}", input.stem().string(), number, extension));
}

namespace {

constexpr PictureConverter::Texts frame_texts{
    "allocate frame image", "cannot create the frame scaler", "allocate frame image",
    "cannot create the frame scaler"};

// `error` is passed in because errno may change before the text is built. A full disk or used-up
// quota is thrown as std::runtime_error, so the MediaError handler in run() doesn't see it.
[[noreturn]] void throw_write_error(const char* step, const fs::path& path, int error) {
    if (error == ENOSPC || error == EDQUOT)
        throw std::runtime_error(std::string(step) + " '" + path.string() + "': the disk is full");
    throw MediaError(AVERROR(error), std::string(step) + " '" + path.string() + "'");
}

// A new file only: an existing name, a link among them, is refused rather than written through.
void write_picture_file(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    // The mode 0666 is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw_write_error("cannot create", path, errno);
    // write() may take less than asked: if 4096 of 10000 bytes go out, the next round offers the
    // remaining 5904.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A result of 0 sets no errno, so EIO stands in for it. The code is saved before
            // close(), which may overwrite errno.
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            throw_write_error("cannot write", path, error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (::close(fd) != 0)
        throw_write_error("cannot write", path, errno);
}

// Must run before the encoder is opened, as the options are read then. BMP has no branch because
// there is nothing to set for it here.
void set_frame_quality(AVCodecContext* encoder, const FrameFormat& format, int quality) {
    const std::string_view name = format.encoder;
    const int q = clamp_quality(quality);
    if (name == "mjpeg")
        set_jpeg_quality(encoder, q);
    else if (name == "libwebp")
        set_private_option(encoder, "quality", q);
    else if (name == "png")
        set_png_compression(encoder, q);
}

// One call's decoding, capture and writing state.
class FrameExtractor {
public:
    // Keeps references to the paths, settings and tracker, so they must outlive the object;
    // extract_frames() uses it up within one call.
    FrameExtractor(const fs::path& input, const fs::path& folder, const FrameJobSettings& settings,
                   ProgressTracker& tracker, int entry)
        : input_(input), folder_(folder), settings_(settings), tracker_(tracker), entry_(entry) {}

    int run(const CancelToken* cancel);

private:
    int extract(const CancelToken* cancel);
    void prepare();
    // Feeds every frame the decoder has ready to the capture decision; false once enough
    // pictures are written.
    bool drain_decoder();
    bool capture(const AVFrame* frame);
    void open_encoder(const AVFrame* frame);
    void write_image(const AVFrame* frame);

    const fs::path& input_;
    const fs::path& folder_;
    const FrameJobSettings& settings_;
    ProgressTracker& tracker_;
    int entry_;

    std::string input_text_;
    InputFormatPtr in_;
    // Owned by in_ and valid only as long as that is open.
    AVStream* stream_ = nullptr;
    PictureBudgetGuard budget_; // outlives decoder_, which calls it
    CodecContextPtr decoder_;
    FrameFormat format_{};
    const AVCodec* encoder_codec_ = nullptr;
    CodecContextPtr encoder_;
    bool encoder_open_ = false;
    FramePtr decoded_;
    FramePtr target_;
    PacketPtr packet_;
    PacketPtr encoded_;
    std::unique_ptr<PictureConverter> converter_;
    // Raised after a file is completely written, so picture numbers run without gaps from 1.
    int count_ = 0;
    // Earliest media time at which the next picture is due; starting at 0, it lets the first frame
    // at or after time 0 through.
    std::int64_t next_capture_us_ = 0;
    // An interval setting of 0.01 s is raised to 0.05 s and stored as 50000; a NaN also ends up as
    // 0.05 s, because std::max keeps its first argument when the comparison is false.
    std::int64_t interval_us_ = 0;
    std::int64_t duration_us_ = 0;
};

// The video stream is looked up before the folder is made, so an input without one leaves no new
// folder behind.
void FrameExtractor::prepare() {
    input_text_ = input_.string();
    in_ = open_input(input_text_);
    const int index = av_find_best_stream(in_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no video stream in '" + input_text_ + "'");
    stream_ = in_->streams[index];

    std::error_code ec;
    // An existing folder is no error here, hence the separate is_directory test, which also
    // catches a path that isn't a folder.
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_, ec))
        throw MediaError(io_error_code, "cannot create frame directory '" + folder_.string() + "'");

    const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!decoder)
        throw MediaError(AVERROR_DECODER_NOT_FOUND, "no decoder for the video stream");
    decoder_.reset(avcodec_alloc_context3(decoder));
    if (!decoder_)
        throw std::bad_alloc();
    if (const int rc = avcodec_parameters_to_context(decoder_.get(), stream_->codecpar); rc < 0)
        throw MediaError(rc, "frame decoder parameters");
    decoder_->pkt_timebase = stream_->time_base;
    // Attached before the decoder is opened, so it is in place when the first packet arrives.
    budget_.watch(decoder_.get());
    if (const int rc = avcodec_open2(decoder_.get(), decoder, nullptr); rc < 0)
        throw MediaError(rc, "open frame decoder");

    format_ = resolve_frame_format(settings_.format);
    encoder_codec_ = avcodec_find_encoder_by_name(format_.encoder);
    if (!encoder_codec_)
        throw MediaError(AVERROR_ENCODER_NOT_FOUND,
                         std::string("no encoder '") + format_.encoder + "'");
    encoder_.reset(avcodec_alloc_context3(encoder_codec_));
    if (!encoder_)
        throw std::bad_alloc();
    // Frames sent to the encoder are stamped with the picture count, not with media time, so this
    // base has no bearing on the capture times.
    encoder_->time_base = AVRational{1, 1000};
    encoder_->pix_fmt = choose_pixel_format(
        encoder_codec_,
        {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA},
        AV_PIX_FMT_YUV420P);
    // write_image() reads this mark back to tell the converter which range to produce, so encoder
    // and pixels agree.
    if (format_.quality_applies && needs_full_range(format_.encoder, encoder_->pix_fmt))
        encoder_->color_range = AVCOL_RANGE_JPEG;
    set_frame_quality(encoder_.get(), format_, settings_.quality);

    decoded_ = alloc_frame();
    target_ = alloc_frame();
    packet_ = alloc_packet();
    encoded_ = alloc_packet();
    converter_ = std::make_unique<PictureConverter>(stream_orientation(stream_), frame_texts);
    // The upper bound only keeps the microsecond count in range; 1e9 s is beyond any media.
    interval_us_ =
        static_cast<std::int64_t>(std::min(std::max(0.05, settings_.interval_s), 1e9) * 1000000.0);
    duration_us_ = format_duration_us(in_.get());
    tracker_.set_total(entry_, duration_us_);
}

// Called once, from capture(). If the video changes size later, the pictures still keep the size
// found here.
void FrameExtractor::open_encoder(const AVFrame* frame) {
    // Pictures come out at the size the video is shown: a DVD's non-square pixels widened, a
    // phone's quarter turn applied, so a 4:3 capture stays 4:3.
    const ShownSize shown = shown_size(frame->width, frame->height, stream_pixel_aspect(stream_),
                                       converter_->orientation());
    const std::int64_t fw = shown.width;
    const std::int64_t fh = shown.height;
    const std::int64_t want_w = std::max(0, settings_.width);
    const std::int64_t want_h = std::max(0, settings_.height);
    // With both sides set they are used as they are, even if that changes the aspect; with
    // neither, the shown size is kept.
    std::int64_t w = want_w > 0 ? want_w : fw;
    std::int64_t h = want_h > 0 ? want_h : fh;
    // For a shown size of 1920x1080, width 640 gives 640 * 1080 / 1920 = 360. The division drops
    // the fraction, so width 500 gives 281; the 64-bit operands keep the product from overflowing.
    if (want_w > 0 && want_h == 0 && fw > 0)
        h = want_w * fh / fw;
    if (want_h > 0 && want_w == 0 && fh > 0)
        w = want_h * fw / fh;
    // Sizes too large for the encoder make it refuse to open, not wrap around.
    encoder_->width = static_cast<int>(std::clamp<std::int64_t>(w, 1, INT_MAX));
    // The lower bound matters for very flat pictures: 1920x10 at width 100 computes 100 * 10 /
    // 1920 = 0, which becomes 1.
    encoder_->height = static_cast<int>(std::clamp<std::int64_t>(h, 1, INT_MAX));
    if (const int rc = avcodec_open2(encoder_.get(), encoder_codec_, nullptr); rc < 0)
        throw MediaError(rc, "open frame encoder");
    encoder_open_ = true;

    // Format and size must equal the encoder's, and they have to be set before the buffer is
    // requested.
    target_->format = encoder_->pix_fmt;
    target_->width = encoder_->width;
    target_->height = encoder_->height;
    if (const int rc = av_frame_get_buffer(target_.get(), 0); rc < 0)
        throw MediaError(rc, "allocate frame image");
}

void FrameExtractor::write_image(const AVFrame* frame) {
    // The encoder may still hold the previous picture's buffers; only then are new ones made.
    if (const int rc = av_frame_make_writable(target_.get()); rc < 0)
        throw MediaError(rc, "make frame image writable");
    converter_->convert(frame, target_.get(), false, encoder_->color_range == AVCOL_RANGE_JPEG);
    // Gives 0, 1, 2 and so on, so timestamps keep rising although one target frame is reused.
    target_->pts = count_;
    target_->quality = encoder_->global_quality;
    if (const int rc = avcodec_send_frame(encoder_.get(), target_.get()); rc < 0)
        throw MediaError(rc, "encode frame image");
    // Expects a packet straight after each frame; an encoder that asks for more input first is
    // treated as failed.
    if (const int rc = avcodec_receive_packet(encoder_.get(), encoded_.get()); rc < 0)
        throw MediaError(rc, "receive frame image");

    // Written as a plain file, so a "%" in the name is only a character.
    const fs::path path = folder_ / frame_file_name(input_, count_ + 1, format_.extension);
    write_picture_file(path, encoded_->data, static_cast<std::size_t>(encoded_->size));
    av_packet_unref(encoded_.get());
    ++count_;
}

// Returns false as soon as the limit is reached, so with max_frames 3 decoding stops right after
// the third picture.
bool FrameExtractor::capture(const AVFrame* frame) {
    const std::int32_t max_frames = settings_.max_frames;
    if (encoder_open_ && max_frames > 0 && count_ >= max_frames)
        return false;
    std::int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = frame->pts;
    // A frame without any timestamp counts as time 0. Once a picture has been taken, such frames
    // are no longer due.
    const std::int64_t t =
        stamp == AV_NOPTS_VALUE ? 0 : av_rescale_q(stamp, stream_->time_base, AV_TIME_BASE_Q);
    // The interval runs from the captured frame's time, not from a fixed grid: with 1 s and frames
    // at 0, 0.8, 1.2, 2.0 and 2.2 s, those at 0, 1.2 and 2.2 s are taken.
    if (t >= next_capture_us_) {
        if (!encoder_open_)
            open_encoder(frame);
        write_image(frame);
        next_capture_us_ = t + interval_us_;
    }
    // Capped because timestamps can run past the container's stated duration.
    if (duration_us_ > 0)
        tracker_.set_done(entry_, std::min(duration_us_, t));
    return max_frames < 1 || count_ < max_frames;
}

// Running out of ready frames, whether for now or at the end of the stream, returns true; false
// comes only from capture().
bool FrameExtractor::drain_decoder() {
    for (;;) {
        const int rc = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        // Decoders that work on whole packets inside receive report corrupt input here.
        if (rc == AVERROR_INVALIDDATA)
            continue;
        if (rc < 0)
            throw MediaError(rc, "receive frame");
        const bool go_on = capture(decoded_.get());
        av_frame_unref(decoded_.get());
        if (!go_on)
            return false;
    }
}

int FrameExtractor::run(const CancelToken* cancel) {
    prepare();
    try {
        return extract(cancel);
    } catch (const MediaError&) {
        // A refused picture surfaces as an ordinary decode failure, so the guard gets the chance
        // to throw its own error first; otherwise the original goes on unchanged.
        budget_.throw_if_refused(input_);
        throw;
    }
}

int FrameExtractor::extract(const CancelToken* cancel) {
    bool go_on = true;
    while (go_on) {
        throw_if_cancelled(cancel);
        const int read = av_read_frame(in_.get(), packet_.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw MediaError(read, "read video packet");
        if (packet_->stream_index == stream_->index) {
            // A damaged packet is passed over and decoding goes on with the next, so a few bad
            // spots don't end the job.
            const int rc = avcodec_send_packet(decoder_.get(), packet_.get());
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
                throw MediaError(rc, "decode video packet");
            go_on = drain_decoder();
        }
        av_packet_unref(packet_.get());
    }
    // The null packet makes the decoder give out frames it still holds back, for instance for
    // reordering. This is skipped when the limit has already been reached.
    if (go_on) {
        if (const int rc = avcodec_send_packet(decoder_.get(), nullptr);
            rc < 0 && rc != AVERROR_EOF)
            throw MediaError(rc, "flush frame decoder");
        drain_decoder();
    }
    converter_.reset();
    // Keeps the promise that a normal return means at least one picture.
    if (count_ == 0)
        throw MediaError(AVERROR_INVALIDDATA, "no frame could be extracted");
    // The last frame usually starts before the duration ends, so the entry is completed here;
    // without a positive duration, 1 is reported.
    tracker_.set_done(entry_, std::max<std::int64_t>(1, duration_us_));
    log_info("frames", "extracted {} frame(s) from '{}' into '{}'", count_, input_text_,
             folder_.string());
    return count_;
}

} // namespace

int extract_frames(const fs::path& input, const fs::path& folder, const FrameJobSettings& settings,
                   ProgressTracker* tracker, int entry, const CancelToken* cancel) {
    // Checked before the pointer is turned into a reference and before anything is opened or
    // created.
    if (!tracker)
        throw std::invalid_argument("extract_frames needs a progress tracker");
    FrameExtractor extractor(input, folder, settings, *tracker, entry);
    return extractor.run(cancel);
}

} // namespace vemo::ff
