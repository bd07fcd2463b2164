#include "preview/preview_source.h"

#include "engine/ff/compat.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/picture_budget.h"
#include "engine/ops/audio_pipeline.h"
#include "engine/ops/picture_converter.h"
#include "preview/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vemo::gui {

struct PreviewSource::State {
    ff::InputFormatPtr input;
    ff::CodecContextPtr decoder;
    ff::PacketPtr packet;
    ff::FramePtr frame;
    ff::FramePtr previous;
    ff::FramePtr still;
    bool still_cached = false;
    bool has_previous = false;
    // A packet read while looking for the key frame after a seek, sent before reading on.
    bool pending = false;
    // The picture last answered, so that asking for its time again (a resized pane) answers it
    // again instead of the picture after it.
    ff::FramePtr answer;
    std::int64_t answer_us = -1;
    FrameScaler scaler;
    int stream_index = -1;
    double fps = 25.0;
    std::int64_t last_us = -1;
    std::int64_t origin_us = 0; // the container's start, so times count from the file's start
    std::int64_t seeks = 0;
    bool open = false;
    bool at_end = false;
    bool is_still = false;
    MediaDetails details;
};

namespace {

// The first step back when a seek lands after the key frame it should reach.
constexpr std::int64_t kFirstSeekBackUs = 1'000'000;

const MediaDetails& empty_details() {
    static const MediaDetails empty;
    return empty;
}

// The next decoded picture into state.frame. False with an empty error at the end of the stream.
bool decode_next(PreviewSource::State& s, std::string& error) {
    for (;;) {
        const int rc = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (rc >= 0)
            return true;
        if (rc == AVERROR_EOF) {
            s.at_end = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            error = "cannot decode the preview frame";
            return false;
        }
        const int read =
            std::exchange(s.pending, false) ? 0 : av_read_frame(s.input.get(), s.packet.get());
        if (read == AVERROR_EOF) {
            s.at_end = true;
            avcodec_send_packet(s.decoder.get(), nullptr);
            continue;
        }
        if (read < 0) {
            error = "cannot read the media file";
            return false;
        }
        if (s.packet->stream_index == s.stream_index) {
            const int sent = avcodec_send_packet(s.decoder.get(), s.packet.get());
            av_packet_unref(s.packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                error = "cannot decode the media file";
                return false;
            }
        } else {
            av_packet_unref(s.packet.get());
        }
    }
}

std::int64_t frame_time_us(const PreviewSource::State& s, const AVFrame* frame) {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    // MPEG-PS stamps only some pictures; the others follow the one before at the frame rate.
    if (ts == AV_NOPTS_VALUE)
        return s.last_us < 0 ? 0 : s.last_us + std::llround(1e6 / s.fps);
    const AVRational tb = s.input->streams[s.stream_index]->time_base;
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q) - s.origin_us;
}

bool scale_into(PreviewSource::State& s, const AVFrame* frame, std::int32_t box_w,
                std::int32_t box_h, PreviewFrame& out, std::string& error) {
    if (frame->width < 1 || frame->height < 1) {
        error = "the decoded frame has no dimensions";
        return false;
    }
    int tw = frame->width;
    int th = frame->height;
    if (box_w >= 1 && box_h >= 1) {
        const double f = std::min(static_cast<double>(box_h) / frame->height,
                                  static_cast<double>(box_w) / frame->width);
        tw = std::max(1L, std::lround(f * frame->width));
        th = std::max(1L, std::lround(f * frame->height));
    }
    switch (s.scaler.scale(frame, tw, th, out.pixels)) {
    case FrameScaler::Result::no_context:
        error = "cannot create the preview scaler";
        return false;
    case FrameScaler::Result::no_rows:
        error = "the preview scaler produced no pixels";
        return false;
    case FrameScaler::Result::ok:
        break;
    }
    out.width = tw;
    out.height = th;
    out.key_frame = ff::compat::is_key_frame(frame);
    return true;
}

// Keeps the decoded still picture for every later request, turned upright first when its
// orientation (a photograph's EXIF orientation) asks for it.
bool cache_still(PreviewSource::State& s, std::string& error) {
    const ff::Orientation orientation = ff::stream_orientation(s.input->streams[s.stream_index]);
    if (orientation.upright()) {
        if (av_frame_ref(s.still.get(), s.frame.get()) >= 0)
            return true;
        error = "out of memory while caching the image";
        return false;
    }
    const AVFrame* stored = s.frame.get();
    AVFrame* shown = s.still.get();
    shown->format = AV_PIX_FMT_RGBA;
    shown->width = orientation.sideways() ? stored->height : stored->width;
    shown->height = orientation.sideways() ? stored->width : stored->height;
    if (av_frame_get_buffer(shown, 0) < 0) {
        av_frame_unref(shown);
        error = "out of memory while caching the image";
        return false;
    }
    static constexpr ff::PictureConverter::Texts texts{
        "allocate the preview picture", "make the preview scaler", "turn the preview picture",
        "make the preview scaler"};
    ff::PictureConverter converter(orientation, texts);
    converter.convert(stored, shown, false, false);
    return true;
}

// Whether decoding on from the last decoded picture reaches `c_us` with fewer pictures than a
// seek would: a seek lands on the key frame before the target, so when that key frame is not
// later than where the decoder stands, seeking only decodes again what walking on skips
// (thumbnails a few seconds apart in a file with far-apart key frames). Without an index entry
// the seek stays.
bool cheaper_to_walk(const PreviewSource::State& s, std::int64_t c_us) {
    // The walk must end well within the decode loop's 600 pictures.
    if (static_cast<double>(c_us - s.last_us) / 1e6 * s.fps > 500)
        return false;
    AVStream* stream = s.input->streams[s.stream_index];
    const std::int64_t ts = av_rescale_q(c_us + s.origin_us, AV_TIME_BASE_Q, stream->time_base);
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(stream, ts, AVSEEK_FLAG_BACKWARD);
    if (!key || !(key->flags & AVINDEX_KEYFRAME))
        return false;
    const std::int64_t key_us =
        av_rescale_q(key->timestamp, stream->time_base, AV_TIME_BASE_Q) - s.origin_us;
    return key_us <= s.last_us;
}

// Seeks so that the next packet of the video stream is a key frame at or before `c_us`.
// Demuxers without an index (MPEG-TS, MPEG-PS) seek by timestamps alone and land where the
// decoding order says, mostly just after the key frame; the decoder then shows nothing until the
// next key frame, which may lie past the end. So the packets before the first key frame are
// skipped, and when that key frame comes after `c_us` the seek goes back further, a step that
// doubles each time, and last to the file's first byte, from where the packets are taken as
// they come (also a stream without key frame flags).
bool seek_to_key_before(PreviewSource::State& s, std::int64_t c_us, std::int64_t half,
                        std::string& error) {
    AVStream* stream = s.input->streams[s.stream_index];
    const AVRational tb = stream->time_base;
    std::int64_t back_us = 0;
    bool from_first_byte = false;
    for (;;) {
        const std::int64_t target = std::max<std::int64_t>(c_us - back_us, 0);
        ++s.seeks;
        if (from_first_byte) {
            // Without timestamps (a raw .h264) only the start is reachable, by its byte offset.
            if (av_seek_frame(s.input.get(), -1, 0, AVSEEK_FLAG_BYTE) < 0 &&
                av_seek_frame(s.input.get(), s.stream_index, INT64_MIN, AVSEEK_FLAG_BACKWARD) < 0) {
                error = "cannot seek in this file";
                return false;
            }
            avcodec_flush_buffers(s.decoder.get());
            s.pending = false;
            return true;
        }
        const std::int64_t ts = av_rescale_q(target + s.origin_us, AV_TIME_BASE_Q, tb);
        if (av_seek_frame(s.input.get(), s.stream_index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            if (c_us > 0 && target > 0) {
                error = "cannot seek in this file";
                return false;
            }
            from_first_byte = true;
            continue;
        }
        avcodec_flush_buffers(s.decoder.get());
        s.pending = false;
        while (av_read_frame(s.input.get(), s.packet.get()) >= 0) {
            const std::int64_t pts =
                s.packet->pts != AV_NOPTS_VALUE ? s.packet->pts : s.packet->dts;
            // A key frame without a time (MPEG-PS stamps only some) cannot say where it is.
            if (s.packet->stream_index != s.stream_index || !(s.packet->flags & AV_PKT_FLAG_KEY) ||
                pts == AV_NOPTS_VALUE) {
                av_packet_unref(s.packet.get());
                continue;
            }
            const std::int64_t key_us = av_rescale_q(pts, tb, AV_TIME_BASE_Q) - s.origin_us;
            // A picture stream may start a little after the file (its sound first): its first
            // key frame answers every earlier time.
            const std::int64_t first_us =
                stream->start_time == AV_NOPTS_VALUE
                    ? 0
                    : av_rescale_q(stream->start_time, tb, AV_TIME_BASE_Q) - s.origin_us;
            if (key_us <= std::max(c_us, first_us) + half) {
                s.pending = true;
                return true;
            }
            av_packet_unref(s.packet.get());
            break;
        }
        if (target == 0)
            from_first_byte = true;
        back_us = back_us == 0 ? kFirstSeekBackUs : back_us * 2;
    }
}

} // namespace

PreviewSource::PreviewSource() = default;
PreviewSource::PreviewSource(PreviewSource&&) noexcept = default;
PreviewSource& PreviewSource::operator=(PreviewSource&&) noexcept = default;
PreviewSource::~PreviewSource() = default;

void PreviewSource::close() {
    state_.reset();
}

bool PreviewSource::is_open() const {
    return state_ && state_->open;
}

void PreviewSource::set_decoder_threads(int count) {
    decoder_threads_ = std::max(count, 0);
}

std::int64_t PreviewSource::seek_count() const {
    return state_ ? state_->seeks : 0;
}

const MediaDetails& PreviewSource::details() const {
    return state_ ? state_->details : empty_details();
}

bool PreviewSource::open(const std::filesystem::path& path, std::string& error) {
    state_.reset();
    try {
        auto s = std::make_unique<State>();
        s->packet = ff::alloc_packet();
        s->frame = ff::alloc_frame();
        s->previous = ff::alloc_frame();
        s->still = ff::alloc_frame();
        s->answer = ff::alloc_frame();
        s->details = probe_media_details(path);
        s->input = ff::open_input(path);
        s->is_still = s->details.is_still;
        s->origin_us = ff::input_origin_us(s->input.get());
        const AVCodec* codec = nullptr;
        const int index =
            av_find_best_stream(s->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (index < 0) {
            error = "the file has no video stream to preview";
            return false;
        }
        s->stream_index = index;
        if (!codec) {
            error = "no decoder is available for the video stream";
            return false;
        }
        s->decoder.reset(avcodec_alloc_context3(codec));
        if (!s->decoder) {
            error = "out of memory while opening the preview decoder";
            return false;
        }
        if (const int rc =
                avcodec_parameters_to_context(s->decoder.get(), s->input->streams[index]->codecpar);
            rc < 0)
            throw ff::MediaError(rc, "preview decoder parameters");
        // 0: as many as the machine offers, as the ffmpeg tool does; the scaling follows.
        s->decoder->thread_count = decoder_threads_;
        s->decoder->max_pixels = ff::kPicturePixelBudget; // refused, not decoded into gigabytes
        s->scaler.set_threads(decoder_threads_ == 1 ? 1 : 0);
        if (const int rc = avcodec_open2(s->decoder.get(), codec, nullptr); rc < 0)
            throw ff::MediaError(rc, "open the preview decoder");
        s->fps = s->details.fps > 0 ? s->details.fps : 25.0;
        s->open = true;
        state_ = std::move(s);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool PreviewSource::frame_at(double seconds, std::int32_t box_width, std::int32_t box_height,
                             PreviewFrame& out, std::string& error, const CancelToken* cancel) {
    out.pixels.clear();
    out.width = out.height = 0;
    out.time_s = 0;
    out.key_frame = false;
    if (!state_ || !state_->open) {
        error = "no preview source is open";
        return false;
    }
    State& s = *state_;
    error.clear();
    try {
        if (s.is_still) {
            if (!s.still_cached) {
                if (!decode_next(s, error)) {
                    if (error.empty())
                        error = "the image could not be decoded";
                    return false;
                }
                const bool cached = cache_still(s, error);
                av_frame_unref(s.frame.get());
                if (!cached)
                    return false;
                s.still_cached = true;
            }
            if (!scale_into(s, s.still.get(), box_width, box_height, out, error))
                return false;
            out.time_s = 0;
            return true;
        }

        const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
        const std::int64_t c = std::llround(clamped * 1e6);
        const std::int64_t half = static_cast<std::int64_t>(500000.0 / std::max(1.0, s.fps));
        if (s.answer_us >= 0 && c >= s.answer_us - half && c <= s.answer_us + half) {
            const bool ok = scale_into(s, s.answer.get(), box_width, box_height, out, error);
            out.time_s = static_cast<double>(s.answer_us) / 1e6;
            return ok;
        }
        if (s.at_end || s.last_us < 0 || c + 1 < s.last_us ||
            (c > s.last_us + 1'500'000 && !cheaper_to_walk(s, c))) {
            if (!seek_to_key_before(s, c, half, error))
                return false;
            av_frame_unref(s.frame.get());
            av_frame_unref(s.previous.get());
            s.has_previous = false;
            s.at_end = false;
            s.last_us = -1;
        }

        for (int decoded = 0; decoded < 600; ++decoded) {
            // A key frame far before the target can mean hundreds of pictures to decode.
            if (is_cancelled(cancel, std::memory_order_relaxed)) {
                error = "cancelled";
                return false;
            }
            if (!decode_next(s, error))
                break;
            const std::int64_t t = frame_time_us(s, s.frame.get());
            s.last_us = t;
            if (t + half >= c) {
                const bool ok = scale_into(s, s.frame.get(), box_width, box_height, out, error);
                out.time_s = static_cast<double>(t) / 1e6;
                av_frame_unref(s.answer.get());
                av_frame_move_ref(s.answer.get(), s.frame.get());
                s.answer_us = ok ? t : -1;
                av_frame_unref(s.previous.get());
                s.has_previous = false;
                return ok;
            }
            av_frame_unref(s.previous.get());
            av_frame_move_ref(s.previous.get(), s.frame.get());
            s.has_previous = true;
        }
        if (!error.empty())
            return false;
        if (s.has_previous) {
            const std::int64_t t = frame_time_us(s, s.previous.get());
            const bool ok = scale_into(s, s.previous.get(), box_width, box_height, out, error);
            out.time_s = static_cast<double>(t) / 1e6;
            return ok;
        }
        error = "no frame could be decoded at that position";
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vemo::gui
