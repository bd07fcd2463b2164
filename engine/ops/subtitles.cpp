/*
 * Converts subtitles in two ways. convert_subtitle_stream takes one subtitle stream out of a media
 * or subtitle file and writes it through FFmpeg, copying packets when codec and character set
 * already fit and otherwise decoding and re-encoding each cue. convert_subtitle_file works on the
 * text of an SRT, VTT or ASS file without FFmpeg's codecs and only shifts its times. Both require
 * a progress tracker and report failures by throwing; a single cue that cannot be decoded or
 * encoded is logged and skipped.
 */
#include "engine/ops/subtitles.h"

#include "engine/batch/subtitle_charset.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ops/subtitle_time.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace vemo::ff {

namespace fs = std::filesystem;

// Used when a decoder supplies no header of its own. The values on the Style line are matched by
// position with the 23 names on the Format line above it, so a name added or moved there needs the
// same change in the values.
extern const std::string_view default_ass_header =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "WrapStyle: 0\n"
    "ScaledBorderAndShadow: yes\n"
    "PlayResX: 384\n"
    "PlayResY: 288\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: "
    "Default,Arial,16,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,"
    "10,10,1\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

namespace {

constexpr std::size_t first_encode_buffer = 64 * 1024;
// The buffer doubles from 64 KiB up to this size, which makes at most seven attempts at one cue.
constexpr std::size_t largest_encode_buffer = 4 * 1024 * 1024;

struct SubtitleTarget {
    const char* format_name; // as users name it in messages
    const char* encoder_name;
    // Compared with the input stream's codec to decide whether packets can be copied as they are.
    AVCodecID codec;
};

SubtitleTarget target_of(SubtitleFormat format) {
    switch (format) {
    case SubtitleFormat::ass:
        return {"ass", "ass", AV_CODEC_ID_ASS};
    case SubtitleFormat::vtt:
        return {"vtt", "webvtt", AV_CODEC_ID_WEBVTT};
    case SubtitleFormat::srt:
        // Leaves the switch for the return below, which also covers a value outside the
        // enumeration, so the function always returns a target.
        break;
    }
    return {"srt", "srt", AV_CODEC_ID_SUBRIP};
}

// Returns the extension with its dot, or an empty string when there is none. Only ASCII letters
// are folded, so the result does not depend on the locale.
std::string lowercase_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return ext;
}

// Called before any file is opened, because the tracker is used without further checks afterwards.
void require_tracker(const ProgressTracker* tracker) {
    if (!tracker)
        throw std::invalid_argument("a subtitle operation needs a progress tracker");
}

void check(int rc, std::string_view step) {
    if (rc < 0)
        throw MediaError(rc, step);
}

// Frees what the decoder attached to the subtitle on every path; freeing a zeroed or already
// freed subtitle is harmless.
struct DecodedSubtitle {
    AVSubtitle value{};
    DecodedSubtitle() = default;
    DecodedSubtitle(const DecodedSubtitle&) = delete;
    DecodedSubtitle& operator=(const DecodedSubtitle&) = delete;
    ~DecodedSubtitle() { avsubtitle_free(&value); }
};

// A requested index wins only if it exists and is a subtitle stream; otherwise the choice silently
// falls back to the best score. Returns -1 when the input has no subtitle stream.
int choose_stream(const AVFormatContext* input, const SubtitleOptions& options) {
    const int count = static_cast<int>(input->nb_streams);
    if (options.stream_index >= 0 && options.stream_index < count &&
        input->streams[options.stream_index]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
        return options.stream_index;
    int best = -1;
    int best_score = std::numeric_limits<int>::min();
    for (int i = 0; i < count; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        const int score = subtitle_stream_score(stream, options.language);
        // Strictly greater, so the earliest of several equal streams is kept.
        if (score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

std::int64_t media_duration_us(const AVFormatContext* input) {
    // The container's duration is already in microseconds. An unknown one is AV_NOPTS_VALUE, which
    // is negative and so fails this test as well.
    if (input->duration > 0)
        return input->duration;
    std::int64_t longest = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->duration > 0)
            longest = std::max(longest,
                               av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    // Stays 0 when neither the container nor a stream states a duration.
    return longest;
}

// The encoder owns its header (avcodec_free_context frees it), so it gets its own NUL-terminated
// copy made with FFmpeg's allocator.
void give_header(AVCodecContext* encoder, const AVCodecContext* decoder) {
    const std::string_view header = encoder_subtitle_header(decoder);
    auto* copy = static_cast<std::uint8_t*>(av_mallocz(header.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, header.data(), header.size());
    encoder->subtitle_header = copy;
    // The size leaves out the terminating zero that the allocation adds.
    encoder->subtitle_header_size = static_cast<int>(header.size());
}

// The open codecs and the scratch buffer for one conversion. It stays empty when packets are
// copied.
struct Converter {
    CodecContextPtr decoder;
    CodecContextPtr encoder;
    std::vector<std::uint8_t> buffer;
};

// The character set a text subtitle file is read in when it is not UTF-8; empty for UTF-8, for
// streams inside a media container (whose text is UTF-8 by the container's rules) and for
// UTF-16, which FFmpeg's subtitle readers turn into UTF-8 themselves by the byte-order mark.
std::string legacy_text_charset(const fs::path& input, const AVStream* stream) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    // Image subtitles have no character set, so the file is not examined for them.
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
        return {};
    const std::string ext = lowercase_extension(input);
    // The extension tells a plain subtitle file from a media container; for the latter the
    // detection must not run, since it would look at the container's bytes instead of its text.
    if (ext != ".srt" && ext != ".ass" && ext != ".ssa" && ext != ".vtt" && ext != ".sub")
        return {};
    std::string charset = detect_subtitle_charset(input);
    if (charset.starts_with("UTF-16"))
        return {};
    return charset;
}

// `charset` (may be empty) is what the decoder turns into UTF-8 before it decodes each cue.
Converter open_converter(const AVStream* in_stream, AVStream* out_stream,
                         const AVFormatContext* output, const SubtitleTarget& target,
                         const std::string& charset) {
    const AVCodec* decoder_codec = avcodec_find_decoder(in_stream->codecpar->codec_id);
    const AVCodec* encoder_codec = avcodec_find_encoder_by_name(target.encoder_name);
    if (!decoder_codec || !encoder_codec)
        throw MediaError(AVERROR_ENCODER_NOT_FOUND, std::string("subtitle conversion to '") +
                                                        target.format_name + "' is not available");
    Converter converter;
    converter.decoder.reset(avcodec_alloc_context3(decoder_codec));
    if (!converter.decoder)
        throw std::bad_alloc();
    AVCodecContext* decoder = converter.decoder.get();
    check(avcodec_parameters_to_context(decoder, in_stream->codecpar),
          "subtitle decoder parameters");
    // The decoder needs this to turn packet times into the microseconds of AVSubtitle.pts; without
    // it the cue times would stay unset.
    decoder->pkt_timebase = in_stream->time_base;
    Dictionary decoder_options;
    if (!charset.empty())
        decoder_options.set("sub_charenc", charset.c_str());
    // The decoder is opened before the encoder is set up because opening it can produce the
    // subtitle header that give_header copies.
    check(avcodec_open2(decoder, decoder_codec, decoder_options.slot()), "open subtitle decoder");

    converter.encoder.reset(avcodec_alloc_context3(encoder_codec));
    if (!converter.encoder)
        throw std::bad_alloc();
    AVCodecContext* encoder = converter.encoder.get();
    // Milliseconds, the unit of the display times inside a decoded subtitle.
    encoder->time_base = AVRational{1, 1000};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    give_header(encoder, decoder);
    check(avcodec_open2(encoder, encoder_codec, nullptr), "open subtitle encoder");
    // The parameters are copied only after opening, when the encoder has settled them, and they
    // must be in place before the container header is written.
    check(avcodec_parameters_from_context(out_stream->codecpar, encoder),
          "subtitle stream parameters");
    out_stream->time_base = encoder->time_base;
    converter.buffer.resize(first_encode_buffer);
    return converter;
}

// Encodes one decoded subtitle into `packet` (timed in the encoder's time base); false when the
// encoder refuses it, which the caller logs and skips.
bool encode_subtitle(Converter& converter, AVSubtitle& subtitle, std::int64_t fallback_us,
                     AVPacket* packet) {
    AVCodecContext* encoder = converter.encoder.get();
    const AVRational ms = {1, 1000};
    // A cue without a time of its own is placed at the latest packet time seen so far.
    const std::int64_t base_us = subtitle.pts != AV_NOPTS_VALUE ? subtitle.pts : fallback_us;
    // The delay before display is folded into the packet time: a cue at 5000000 us shown from 200
    // to 2200 ms gets pts 5200 and a duration of 2000.
    const std::int64_t pts = av_rescale_q(base_us, AV_TIME_BASE_Q, encoder->time_base) +
                             av_rescale_q(subtitle.start_display_time, ms, encoder->time_base);
    // Both fields are unsigned, so the subtraction is done in 64 bits: an end before the start
    // gives 0 instead of wrapping to a huge duration. It has to happen before the two fields are
    // rewritten below.
    const std::int64_t shown_ms = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(subtitle.end_display_time) - subtitle.start_display_time);
    // FFmpeg's encoders refuse a non-zero start display time; the delay already sits in pts.
    subtitle.end_display_time = static_cast<std::uint32_t>(shown_ms);
    subtitle.start_display_time = 0;

    std::vector<std::uint8_t>& buffer = converter.buffer;
    // Back to the first size for each cue, so one large cue does not make every later one clear a
    // large buffer.
    buffer.resize(first_encode_buffer);
    int rc = 0;
    for (;;) {
        // Each attempt starts from zeros, with nothing left from an earlier cue or from an attempt
        // that ran out of room.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        rc = avcodec_encode_subtitle(encoder, buffer.data(), static_cast<int>(buffer.size()),
                                     &subtitle);
        // Only a buffer that is too small is worth another try; success and other errors end the
        // loop.
        if (rc != AVERROR_BUFFER_TOO_SMALL || buffer.size() >= largest_encode_buffer)
            break;
        buffer.resize(buffer.size() * 2);
    }
    if (rc < 0) {
        log_warning("subtitle", "subtitle encode failed: {}", ff_error_text(rc));
        return false;
    }
    // On success rc is the number of bytes written, which becomes the packet's size. Running out
    // of memory here throws, unlike a refused cue.
    check(av_new_packet(packet, rc), "allocate subtitle packet");
    std::memcpy(packet->data, buffer.data(), static_cast<std::size_t>(rc));
    packet->pts = pts;
    packet->dts = pts;
    packet->duration = av_rescale_q(shown_ms, ms, encoder->time_base);
    return true;
}

// --- subtitle-sync text -----------------------------------------------------------------------

struct ShiftedText {
    std::string text;
    int shifted = 0; // lines (ASS) or blocks (SubRip, WebVTT) that changed
};

// Calls f(line) for each line ending at a line feed (the last one may lack it), without one
// trailing carriage return; a final line feed starts no further line.
template <typename F> void for_each_line(std::string_view text, F&& f) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto end = text.find('\n', begin);
        // Settled before end is changed below: for a last line without a line feed, the next start
        // has to be the end of the text, not one past it. "a\r\nb" thus gives "a" and "b" and
        // stops.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line);
        begin = next;
    }
}

// Shifts every dialogue line and passes the other lines through. Lines are joined again with plain
// line feeds, so carriage returns and a final line feed are not carried over.
ShiftedText shift_ass_text(std::string_view text, int offset_ms) {
    ShiftedText out;
    out.text.reserve(text.size() + text.size() / 8);
    bool first = true;
    for_each_line(text, [&](std::string_view line) {
        std::int64_t end_ms = 0;
        const std::string shifted = shift_ass_dialogue(line, offset_ms, &end_ms);
        // Drops dialogues that end at or before 0 after the shift. A dialogue whose times do not
        // parse leaves end_ms at 0 and is dropped too; the prefix test keeps headers, styles and
        // comments, which also leave it at 0.
        if (offset_ms != 0 && end_ms <= 0 && line.starts_with("Dialogue:"))
            return;
        // A flag rather than a test for empty output, because the first line kept may itself be
        // empty and still needs a line feed after it.
        if (!first)
            out.text.push_back('\n');
        first = false;
        out.text.append(shifted);
        if (shifted != line)
            ++out.shifted;
    });
    return out;
}

// Collects lines into blocks separated by blank lines and shifts each block as a unit. Runs of
// blank lines shrink to one, and a dropped block takes its separator with it. Blocks without a
// timing line, such as the WebVTT header, pass through unchanged. Cue numbers are kept as they
// are, even after a drop.
ShiftedText shift_cue_text(std::string_view text, int offset_ms) {
    ShiftedText out;
    out.text.reserve(text.size() + text.size() / 8);
    std::string block;
    bool written = false;
    auto close_block = [&] {
        if (block.empty())
            return;
        std::string result;
        bool changed = false;
        // A refused block is simply not written; it does not add to the count of shifted ones.
        if (shift_cue_block(block, offset_ms, result, changed)) {
            if (written)
                out.text.append("\n\n");
            written = true;
            out.text.append(result);
            if (changed)
                ++out.shifted;
        }
        block.clear();
    };
    for_each_line(text, [&](std::string_view line) {
        if (line.empty()) {
            close_block();
            return;
        }
        // Rebuilds the form shift_cue_block expects: line feeds between the lines and none at the
        // end.
        if (!block.empty())
            block.push_back('\n');
        block.append(line);
    });
    // The last block often has no blank line after it, so it is closed here.
    close_block();
    if (written)
        out.text.push_back('\n');
    return out;
}

std::string read_bytes(const fs::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        throw MediaError(io_error_code, "cannot read '" + display_path(path) + "'");
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.append(chunk, n);
        // A short read means either the end of the file or an error; the ferror test after the
        // loop tells them apart.
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(file.get()))
        throw MediaError(io_error_code, "cannot read '" + display_path(path) + "'");
    return bytes;
}

void write_bytes(const fs::path& path, std::string_view prefix, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw MediaError(io_error_code, "cannot create '" + display_path(path) + "'");
    // An empty piece counts as written, since there may be no byte-order mark and the shifted text
    // can be empty.
    auto put = [file](std::string_view bytes) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    };
    const bool written = put(prefix) && put(text);
    // Closing flushes the buffered bytes, so a full disk may only show up here. The file is closed
    // even when a write has failed, and only then is the error thrown.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw MediaError(io_error_code, "cannot write '" + display_path(path) + "'");
}

} // namespace

// The view points into the decoder's own memory, so it is valid only as long as the decoder keeps
// its header. It need not end in a zero byte.
std::string_view encoder_subtitle_header(const AVCodecContext* decoder) {
    if (decoder->subtitle_header && decoder->subtitle_header_size >= 1)
        return {reinterpret_cast<const char*>(decoder->subtitle_header),
                static_cast<std::size_t>(decoder->subtitle_header_size)};
    return default_ass_header;
}

// A known extension outranks the fallback, so a path ending in ".srt" gives SubRip even if another
// format was asked for. The fallback matters for names such as "out.mkv" or names without an
// extension.
SubtitleFormat subtitle_format_for(const fs::path& path, SubtitleFormat fallback) {
    const std::string ext = lowercase_extension(path);
    if (ext == ".ass" || ext == ".ssa")
        return SubtitleFormat::ass;
    if (ext == ".vtt")
        return SubtitleFormat::vtt;
    if (ext == ".srt" || ext == ".sub")
        return SubtitleFormat::srt;
    return fallback;
}

std::string stream_language(const AVStream* stream) {
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "language", nullptr, 0);
    return tag && tag->value ? tag->value : "";
}

// A language match is worth 20 and the two flags together at most 7, so language always decides
// first. With "en" preferred, an "eng" stream without flags scores 22 and beats a default "fre"
// stream with 7. Comparing two letters lets short and long codes of one language meet, where their
// beginnings agree.
int subtitle_stream_score(const AVStream* stream, std::string_view preferred_language) {
    const std::string language = stream_language(stream);
    int score = 0;
    if (!preferred_language.empty() &&
        (language == preferred_language ||
         (language.size() >= 2 && preferred_language.size() >= 2 &&
          language.compare(0, 2, preferred_language.substr(0, 2)) == 0)))
        score += 20;
    if (stream->disposition & AV_DISPOSITION_DEFAULT)
        score += 5;
    if (!(stream->disposition & AV_DISPOSITION_FORCED))
        score += 2;
    return score;
}

// Works in a fixed order: choose the stream, create the output, decide between copying and
// converting, write the header, then run the packets through. A packet that cannot be read or
// muxed ends the operation with an exception, while a cue that fails in the decoder or encoder is
// only skipped.
void convert_subtitle_stream(const fs::path& input, const fs::path& output,
                             const SubtitleOptions& options, ProgressTracker* tracker, int entry,
                             const CancelToken* cancel) {
    require_tracker(tracker);
    const std::string in_name = display_path(input);
    const std::string out_name = display_path(output);

    InputFormatPtr in = open_input(input);
    const int index = choose_stream(in.get(), options);
    if (index < 0)
        throw MediaError(AVERROR_STREAM_NOT_FOUND, "no subtitle stream in '" + in_name + "'");
    AVStream* in_stream = in->streams[index];

    const SubtitleTarget target = target_of(subtitle_format_for(output, options.format));
    AVFormatContext* raw_output = nullptr;
    const int alloc_rc =
        alloc_output_context(&raw_output, nullptr, output.string());
    // Takes ownership before the result is checked, so that whatever was allocated is freed if the
    // next line throws.
    OutputFormatPtr out(raw_output);
    if (alloc_rc < 0 || !out)
        throw MediaError(alloc_rc < 0 ? alloc_rc : AVERROR(EINVAL),
                         "no muxer for '" + out_name + "'");

    const AVCodecID in_codec = in_stream->codecpar->codec_id;
    // A file in a legacy character set is decoded even into its own format, so that the output
    // is UTF-8 like every subtitle file vemo writes.
    const std::string charset = legacy_text_charset(input, in_stream);
    const bool copy = in_codec == target.codec && charset.empty();
    // Only conversion needs this test: a stream that is copied has the codec of the target, and
    // all three targets are text formats.
    if (!copy) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(in_codec);
        if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
            throw MediaError(AVERROR_INVALIDDATA, "the selected subtitle stream is image-based "
                                                  "(PGS/DVD) and cannot be converted to a text "
                                                  "format");
    }

    AVStream* out_stream = avformat_new_stream(out.get(), nullptr);
    if (!out_stream)
        throw std::bad_alloc();
    Converter converter;
    if (copy) {
        check(avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar),
              "copy subtitle parameters");
        // The tag belongs to the input container and may mean nothing in the output; 0 lets the
        // muxer choose its own.
        out_stream->codecpar->codec_tag = 0;
        out_stream->time_base = in_stream->time_base;
    } else {
        converter = open_converter(in_stream, out_stream, out.get(), target, charset);
        if (!charset.empty())
            log_info("subtitle", "'{}' is not UTF-8; reading it as {}", in_name, charset);
    }

    // Formats with this flag do without an output file handle, so none is opened for them.
    if (!(out->oformat->flags & AVFMT_NOFILE))
        open_output_io(out.get(), output.string());
    // The muxer may replace out_stream->time_base here, which is why packets are rescaled to it
    // later even where both bases were set equal.
    check(avformat_write_header(out.get(), nullptr), "write subtitle header");

    tracker->set_total(entry, media_duration_us(in.get()));

    PacketPtr packet = alloc_packet();
    PacketPtr encoded = copy ? nullptr : alloc_packet();
    bool seen_time = false;
    std::int64_t highest_us = 0;
    int cues = 0;
    for (;;) {
        throw_if_cancelled(cancel);
        const int rc = av_read_frame(in.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        check(rc, "read subtitle packet");
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            const std::int64_t t = av_rescale_q(packet->pts, in_stream->time_base, AV_TIME_BASE_Q);
            // The first time is accepted even if it is 0 or negative; after that only later ones
            // count, so progress never runs backwards. The same value is the fallback time for
            // cues without one.
            if (!seen_time || t > highest_us) {
                seen_time = true;
                highest_us = t;
                tracker->set_done(entry, t);
            }
        }

        if (copy) {
            // The clone refers to the same data, so the read packet can be released at once and
            // reused for the next read.
            PacketPtr clone(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
            if (!clone)
                throw std::bad_alloc();
            clone->stream_index = out_stream->index;
            // The byte position refers to the input file and has no meaning in the output.
            clone->pos = -1;
            av_packet_rescale_ts(clone.get(), in_stream->time_base, out_stream->time_base);
            check(av_interleaved_write_frame(out.get(), clone.get()), "mux subtitle packet");
            ++cues;
            continue;
        }

        // Created anew for each packet, so its contents are freed on every way out of the
        // iteration, including the continue statements below.
        DecodedSubtitle subtitle;
        int got = 0;
        const int decoded =
            avcodec_decode_subtitle2(converter.decoder.get(), &subtitle.value, &got, packet.get());
        av_packet_unref(packet.get());
        if (decoded < 0) {
            log_warning("subtitle", "subtitle decode failed: {}", ff_error_text(decoded));
            continue;
        }
        // A packet can decode without error and still produce no cue.
        if (!got)
            continue;
        if (!encode_subtitle(converter, subtitle.value, highest_us, encoded.get()))
            continue;
        encoded->stream_index = out_stream->index;
        av_packet_rescale_ts(encoded.get(), converter.encoder->time_base, out_stream->time_base);
        // The muxer takes over the packet's data and leaves the packet blank, which allows encoded
        // to be filled again for the next cue.
        check(av_interleaved_write_frame(out.get(), encoded.get()), "mux subtitle packet");
        ++cues;
    }

    check(av_write_trailer(out.get()), "write subtitle trailer");
    // Cues are counted as they are muxed, so an input whose cues were all skipped is reported as a
    // failure even though an output file has been written.
    if (cues == 0)
        throw MediaError(AVERROR_INVALIDDATA,
                         "no subtitle cue could be extracted from '" + in_name + "'");
    // The last cue usually starts before the end of the media, so the entry is brought to its full
    // total here.
    tracker->set_done(entry, tracker->entry_status(entry).total);
    log_info("subtitle", "extracted subtitles '{}' -> '{}'", in_name, out_name);
}

// Progress has a single step, because the whole text is held in memory and shifted at once. The
// output is opened only after the input has been read, closed and shifted, so both paths may name
// the same file.
void convert_subtitle_file(const fs::path& input, const fs::path& output, int offset_ms,
                           ProgressTracker* tracker, int entry) {
    require_tracker(tracker);
    tracker->set_total(entry, 1);
    const std::string in_name = display_path(input);
    const std::string ext = lowercase_extension(input);
    const bool ass = ext == ".ass" || ext == ".ssa";
    if (!ass && ext != ".vtt" && ext != ".srt")
        throw MediaError(AVERROR_INVALIDDATA,
                         "'" + in_name + "' is not a text subtitle file (SRT/ASS/VTT)");

    std::string bytes = read_bytes(input);
    // Tested before the search for zero bytes: ASCII text in UTF-16 is full of them and would
    // otherwise get the less helpful message below.
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        throw MediaError(AVERROR_INVALIDDATA, "UTF-16 subtitles are not supported; save '" +
                                                  in_name + "' as UTF-8 first");
    if (bytes.find('\0') != std::string::npos)
        throw MediaError(AVERROR_INVALIDDATA,
                         "'" + in_name + "' is not a plain-text subtitle file");

    // The mark is taken off for the shift, since it would stand in front of the first line's text
    // and spoil the reading of a time or prefix there. It is written back only if the input had
    // one. Other bytes above ASCII pass through without conversion.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const bool has_bom = std::string_view(bytes).starts_with(bom);
    // Only a view into bytes, which therefore has to stay unchanged until the shift is done.
    const std::string_view text = std::string_view(bytes).substr(has_bom ? bom.size() : 0);
    const ShiftedText shifted =
        ass ? shift_ass_text(text, offset_ms) : shift_cue_text(text, offset_ms);

    write_bytes(output, has_bom ? bom : std::string_view{}, shifted.text);
    tracker->set_done(entry, 1);
    log_info("subtitle", "shifted {} line(s) by {} ms: '{}' -> '{}'", shifted.shifted, offset_ms,
             in_name, display_path(output));
}

} // namespace vemo::ff
