#include "engine/ops/metadata_strip.h"

#include "engine/batch/file_types.h"
#include "engine/ff/compat.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace vemo::ff {

namespace fs = std::filesystem;

namespace {

// Matroska refuses an attachment without its file name and needs its media type; both
// describe the attachment itself rather than the user's metadata.
void keep_attachment_tags(const AVStream* in, AVStream* out) {
    for (const char* key : {"filename", "mimetype"}) {
        const AVDictionaryEntry* tag = av_dict_get(in->metadata, key, nullptr, AV_DICT_MATCH_CASE);
        if (tag && av_dict_set(&out->metadata, key, tag->value, 0) < 0)
            throw std::bad_alloc();
    }
}

// What a stream needs to be played as it was: its language (players pick the track by it) and the
// side data that says how to show the picture (a phone's rotation, HDR light levels). None of it
// says anything about the person who made the file.
void keep_presentation(const AVStream* in, AVStream* out) {
    const AVDictionaryEntry* language =
        av_dict_get(in->metadata, "language", nullptr, AV_DICT_MATCH_CASE);
    if (language && av_dict_set(&out->metadata, "language", language->value, 0) < 0)
        throw std::bad_alloc();
    if (!compat::copy_stream_side_data(in, out))
        throw std::bad_alloc();
}

// A picture's EXIF block (GPS position, camera, serial number) and comments sit inside its coded
// data, which a remux copies unchanged.
bool is_picture(const AVFormatContext* in, const fs::path& input) {
    const std::string_view demuxer = in->iformat->name;
    return demuxer == "image2" || demuxer == "gif" || demuxer.ends_with("_pipe") ||
           is_image_file(input);
}

void copy_chapters(const AVFormatContext* in, AVFormatContext* out) {
    if (in->nb_chapters == 0)
        return;
    // avformat_free_context frees these with av_free, so they come from av_malloc.
    out->chapters = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
    if (!out->chapters)
        throw std::bad_alloc();
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* source = in->chapters[i];
        if (!source)
            continue;
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        out->chapters[out->nb_chapters++] = chapter;
        chapter->id = source->id;
        chapter->time_base = source->time_base;
        chapter->start = source->start;
        chapter->end = source->end;
        if (av_dict_copy(&chapter->metadata, source->metadata, 0) < 0)
            throw std::bad_alloc();
    }
}

} // namespace

void remux_without_metadata(const fs::path& input, const fs::path& output,
                            const VideoJobSettings& settings, ProgressTracker* tracker, int entry) {
    if (!tracker)
        throw std::invalid_argument("remux_without_metadata needs a progress tracker");
    const std::string in_path = input.string();
    const std::string out_path = output.string();
    InputFormatPtr in = open_input(in_path);
    if (is_picture(in.get(), input))
        throw MediaError(invalid_argument_code,
                         "'" + display_path(input) +
                             "' is a picture: metadata-strip takes video and audio files, and "
                             "copying a picture would keep its EXIF data (GPS position, camera, "
                             "serial number) and comments; image-convert writes it without them");

    AVFormatContext* raw = nullptr;
    const int alloc_rc = alloc_output_context(&raw, nullptr, out_path);
    if (!raw)
        throw MediaError(alloc_rc < 0 ? alloc_rc : invalid_argument_code,
                         "no muxer for '" + out_path + "'");
    OutputFormatPtr out(raw);
    // Shifted only where the container cannot hold negative times: MP4 and MOV keep an AAC
    // track's priming samples before 0 through an edit list, and shifting every stream there
    // would put the video one audio frame late and make the priming audible.
    out->avoid_negative_ts = AVFMT_AVOID_NEG_TS_AUTO;
    av_dict_free(&out->metadata);
    const bool matroska = std::strstr(out->oformat->name, "matroska") != nullptr;

    std::vector<int> stream_map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* source = in->streams[i];
        const AVMediaType type = source->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_DATA || (type == AVMEDIA_TYPE_ATTACHMENT && !matroska))
            continue;
        AVStream* stream = avformat_new_stream(out.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        if (const int rc = avcodec_parameters_copy(stream->codecpar, source->codecpar); rc < 0)
            throw MediaError(rc, "copy stream parameters");
        stream->codecpar->codec_tag = 0;
        stream->time_base = source->time_base;
        // Default and forced flags and cover pictures are how the streams play, not metadata.
        stream->disposition = source->disposition;
        keep_presentation(source, stream);
        if (type == AVMEDIA_TYPE_ATTACHMENT)
            keep_attachment_tags(source, stream);
        stream_map[i] = stream->index;
    }
    if (out->nb_streams == 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND,
                         "no stream can be remuxed into '" + out_path + "'");
    copy_chapters(in.get(), out.get());

    if (!(out->oformat->flags & AVFMT_NOFILE))
        open_output_io(out.get(), out_path);
    Dictionary options;
    if (settings.faststart && is_faststart_target(out_path))
        options.set("movflags", "+faststart");
    if (const int rc = avformat_write_header(out.get(), options.slot()); rc < 0)
        throw MediaError(rc, "write output header");

    const std::int64_t duration = format_duration_us(in.get());
    tracker->set_total(entry, duration);
    PacketPtr packet = alloc_packet();
    std::int64_t last_progress = 0;
    for (;;) {
        throw_if_cancelled(settings.cancel);
        const int read = av_read_frame(in.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw MediaError(read, "read packet from '" + in_path + "'");
        // Streams can appear after the header was read; those have no output stream.
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (index >= stream_map.size()) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVStream* source = in->streams[index];
        if (packet->pts != AV_NOPTS_VALUE) {
            const std::int64_t t = av_rescale_q(packet->pts, source->time_base, AV_TIME_BASE_Q);
            if (t > last_progress) {
                tracker->set_done(entry, t);
                last_progress = t;
            }
        }
        const int target = stream_map[index];
        if (target < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->stream_index = target;
        av_packet_rescale_ts(packet.get(), source->time_base, out->streams[target]->time_base);
        packet->pos = -1;
        if (const int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0)
            throw MediaError(rc, "mux packet");
    }
    if (const int rc = av_write_trailer(out.get()); rc < 0)
        throw MediaError(rc, "write output trailer");
    tracker->set_done(entry, duration);
    log_info("video", "stripped metadata '{}' -> '{}'", in_path, out_path);
}

} // namespace vemo::ff
