/*
 * Tests two ways of producing a subtitle file: convert_subtitle_file, which shifts a text file,
 * and convert_subtitle_stream, which takes a stream out of a media file and copies or converts it.
 * The rules for choosing format, stream and ASS header are tested between them. Inputs are written
 * as bytes, produced by the fixture tools or muxed here through FFmpeg, and results are read back
 * as bytes or through ffprobe. Refusals are checked by error code and message, and several tests
 * also follow the progress entry that the conversion fills in.
 */
#include "engine/ops/subtitles.h"

#include "engine/ff/holders.h"
#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that carriage returns and byte order marks reach the comparison. A file
// that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the given length in binary mode, so NUL bytes and CRLF arrive as passed. The stream
// closes on return, so the file is complete before a conversion opens it.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs f and returns the MediaError it throws (code and text), failing the test when it throws
// nothing.
MediaError media_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const MediaError& e) {
        // Other exception types are not caught here and end the calling test as unexpected errors.
        return e;
    }
    ADD_FAILURE() << "no MediaError";
    // ADD_FAILURE does not leave the function, so a value is still needed. Its code 0 and text
    // "none" let the caller go on to its own checks.
    return MediaError(0, "none");
}

// A fresh tracker with one registered entry, as the conversions take both. The order of the fields
// matters: entry is initialised by a call on tracker, so tracker must be declared first.
struct Tracked {
    ProgressTracker tracker;
    int entry = tracker.add("subtitle", 0);
};

// --- subtitle file shifting --------------------------------------------------------------------

struct ShiftCase {
    const char* name;
    std::string input;
    int offset;
    std::string expected;
};

TEST(SubtitleFileShift, WritesTheShiftedFileByteForByte) {
    const std::string bom = "\xEF\xBB\xBF";
    // Mixes what the shift has to even out: a byte order mark, CRLF and LF line ends, runs of
    // blank lines, a time that does not parse, a short fraction and a last line without a newline.
    // At -500 ms, cue 1 ends at -100 and cue 5 at exactly 0, so both go, and cue 3 goes because
    // its start cannot be read.
    const std::string srt = bom + "1\r\n00:00:00,100 --> 00:00:00,400\r\nGone\r\n\r\n\r\n\r\n"
                                  "2\r\n00:00:00,400 --> 00:00:02,000\r\nFirst\r\nline two\r\n\r\n"
                                  "3\r\n12:34 --> 00:00:05,000\r\nBroken\r\n\r\n"
                                  "4\r\n00:00:03,5 --> 00:00:04,250\r\nLast\r\n\r\n"
                                  "5\n00:00:00,500 --> 00:00:00,500\nZero";
    // The last cue has times without hours; once rewritten they carry them, so 00:01.000 at -500
    // ms becomes 00:00:00.500. The header and the NOTE block have no timing line and are kept.
    const std::string vtt = "WEBVTT\n\nNOTE a comment\n\n"
                            "00:00:00.100 --> 00:00:00.300 align:start\na\n\n"
                            "00:00:01.000 --> 00:00:02.000 align:start line:0%\nb\n\n\n\n"
                            "00:01.000 --> 00:03.000\nc\n";
    const std::string style =
        "Style: Default,Arial,16,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,"
        "1,0,2,10,10,10,1";
    const std::string format =
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
    const std::string ass_head =
        "[Script Info]\nTitle: x\n\n[V4+ Styles]\n" + style + "\n\n[Events]\n" + format + "\n";
    // At -500 ms the event named "gone" ends at -100 and "zero" at 0, so both are dropped along
    // with the unreadable one. The Comment line keeps its times, as only Dialogue lines are
    // shifted.
    std::string ass = ass_head + "Comment: 0,0:00:00.00,0:00:00.20,Default,,0,0,0,,note\n"
                                 "Dialogue: 0,0:00:00.10,0:00:00.40,Default,,0,0,0,,gone\n"
                                 "Dialogue: 0,0:00:00.10,0:00:00.50,Default,,0,0,0,,zero\n"
                                 "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello, world\n"
                                 "Dialogue: 0,soon,0:00:05.00,Default,,0,0,0,,broken\n";
    // The same ASS text with CRLF line ends; the expected output has plain LF.
    std::string ass_crlf;
    for (const char c : ass)
        ass_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // Kept cues are not renumbered, so "minus.srt" goes from cue 2 to cue 4. SRT and VTT output
    // puts one blank line between blocks and ends in a single newline, while ASS output has no
    // newline after its last line, which is why substr cuts one character. A byte order mark
    // survives, even when each cue is dropped and nothing else remains.
    const ShiftCase cases[] = {
        {"minus.srt", srt, -500,
         bom + "2\n00:00:00,000 --> 00:00:01,500\nFirst\nline two\n\n"
               "4\n00:00:03,000 --> 00:00:03,750\nLast\n"},
        {"zero.srt", srt, 0,
         bom + "1\n00:00:00,100 --> 00:00:00,400\nGone\n\n"
               "2\n00:00:00,400 --> 00:00:02,000\nFirst\nline two\n\n"
               "3\n12:34 --> 00:00:05,000\nBroken\n\n"
               "4\n00:00:03,500 --> 00:00:04,250\nLast\n\n"
               "5\n00:00:00,500 --> 00:00:00,500\nZero\n"},
        {"minus.vtt", vtt, -500,
         "WEBVTT\n\nNOTE a comment\n\n"
         "00:00:00.500 --> 00:00:01.500 align:start line:0%\nb\n\n"
         "00:00:00.500 --> 00:00:02.500\nc\n"},
        {"minus.ass", ass_crlf, -500,
         ass_head + "Comment: 0,0:00:00.00,0:00:00.20,Default,,0,0,0,,note\n"
                    "Dialogue: 0,0:00:00.50,0:00:03.00,Default,,0,0,0,,Hello, world"},
        {"zero.SSA", bom + ass, 0, bom + ass.substr(0, ass.size() - 1)},
        {"empty.srt", "", -500, ""},
        {"only-dropped.srt", bom + "1\n00:00:00,100 --> 00:00:00,200\nx\n", -500, bom},
    };
    const fs::path folder = testing::scratch_folder("shift");
    for (const auto& c : cases) {
        // The case name supplies the extension, and with it the subtitle type; "zero.SSA" shows
        // that upper case is accepted.
        const fs::path in = folder / c.name;
        const fs::path out = folder / ("out-" + std::string(c.name));
        write_file(in, c.input);
        Tracked t;
        convert_subtitle_file(in, out, c.offset, &t.tracker, t.entry);
        EXPECT_EQ(read_file(out), c.expected) << c.name;
        const auto status = t.tracker.entry_status(t.entry);
        // A file conversion counts as a single step, and it must be reported as done even when the
        // input is empty.
        EXPECT_EQ(status.total, 1) << c.name;
        EXPECT_EQ(status.done, 1) << c.name;
    }
}

TEST(SubtitleFileShift, HugeLineWithoutFinalNewlineIsKept) {
    const fs::path folder = testing::scratch_folder("shift-huge");
    // A line of 3 MiB has to come through whole, so reading must not depend on a fixed line
    // length. The newline missing at the end of the input is added to the output.
    const std::string line(3 * 1024 * 1024, 'x');
    const std::string input = "1\n00:00:01,000 --> 00:00:02,000\n" + line;
    write_file(folder / "big.srt", input);
    Tracked t;
    convert_subtitle_file(folder / "big.srt", folder / "out.srt", 250, &t.tracker, t.entry);
    EXPECT_EQ(read_file(folder / "out.srt"), "1\n00:00:01,250 --> 00:00:02,250\n" + line + "\n");
}

TEST(SubtitleFileShift, RefusesWhatIsNotAPlainTextSubtitle) {
    const fs::path folder = testing::scratch_folder("shift-refuse");
    const fs::path out = folder / "out.srt";
    // Sizes are given for strings holding NUL bytes, because a std::string built from a plain
    // literal would stop at the first one. The literal for "le.srt" is split since the digit 1
    // straight after \xFE would be read as part of that escape.
    const struct {
        const char* name;
        std::string bytes; // not written when empty
        int code;
        std::string message;
    } cases[] = {
        {"notes.txt", "", AVERROR_INVALIDDATA, "' is not a text subtitle file (SRT/ASS/VTT)"},
        {"le.srt",
         std::string("\xFF\xFE"
                     "1\0\n\0",
                     6),
         AVERROR_INVALIDDATA, "UTF-16 subtitles are not supported; save '"},
        {"be.vtt", std::string("\xFE\xFF\0W\0E", 6), AVERROR_INVALIDDATA,
         "UTF-16 subtitles are not supported; save '"},
        {"nul.ass", std::string("[Script Info]\n\0\n", 16), AVERROR_INVALIDDATA,
         "' is not a plain-text subtitle file"},
        {"missing.srt", "", io_error_code, "cannot read '"},
    };
    for (const auto& c : cases) {
        const fs::path in = folder / c.name;
        // "notes.txt" and "missing.srt" are never created. The first is still refused for its
        // extension and not as unreadable, so the extension is checked before the file is opened.
        if (!c.bytes.empty())
            write_file(in, c.bytes);
        Tracked t;
        const MediaError e =
            media_error_of([&] { convert_subtitle_file(in, out, -500, &t.tracker, t.entry); });
        EXPECT_EQ(e.code(), c.code) << c.name;
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(in.string()), std::string::npos) << e.what();
        // The cases share one output path, so a refusal that created the file would show up here
        // and in the cases after it.
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // Checks the wording around the quoted path, which the table tests only in separate pieces.
    EXPECT_NE(std::string(media_error_of([&] {
                              Tracked t;
                              convert_subtitle_file(folder / "a.txt", out, 0, &t.tracker, t.entry);
                          }).what())
                  .find("'" + (folder / "a.txt").string() + "' is not a text subtitle file"),
              std::string::npos);
    // Reads the "le.srt" that the loop above wrote, so this must come after it.
    EXPECT_NE(std::string(media_error_of([&] {
                              Tracked t;
                              convert_subtitle_file(folder / "le.srt", out, 0, &t.tracker, t.entry);
                          }).what())
                  .find("UTF-16 subtitles are not supported; save '" +
                        (folder / "le.srt").string() + "' as UTF-8 first"),
              std::string::npos);

    // Here the input is good and the output folder does not exist, which must give the I/O code
    // and a message about creating the file.
    write_file(folder / "ok.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    Tracked t;
    const MediaError e = media_error_of([&] {
        convert_subtitle_file(folder / "ok.srt", folder / "no-such-folder" / "out.srt", 0,
                              &t.tracker, t.entry);
    });
    EXPECT_EQ(e.code(), io_error_code);
    EXPECT_NE(std::string(e.what()).find("cannot create '"), std::string::npos) << e.what();
}

// --- subtitle format and stream choice ----------------------------------------------------------

TEST(SubtitleFormatFor, ExtensionDecidesElseFallback) {
    // Only the last extension counts, in any letter case, so "a.vemo-tmp.mp4.burn.srt" is SRT.
    // ".sub" maps to SRT even against an ASS fallback. The fallback is used for an extension that
    // names no subtitle format, such as .mkv, and for a name without one.
    const struct {
        const char* path;
        SubtitleFormat fallback;
        SubtitleFormat expected;
    } cases[] = {
        {"a.ass", SubtitleFormat::srt, SubtitleFormat::ass},
        {"a.SSA", SubtitleFormat::srt, SubtitleFormat::ass},
        {"a.Vtt", SubtitleFormat::srt, SubtitleFormat::vtt},
        {"a.srt", SubtitleFormat::vtt, SubtitleFormat::srt},
        {"a.sub", SubtitleFormat::ass, SubtitleFormat::srt},
        {"a.vemo-tmp.mp4.burn.srt", SubtitleFormat::vtt, SubtitleFormat::srt},
        {"a.mkv", SubtitleFormat::ass, SubtitleFormat::ass},
        {"noext", SubtitleFormat::vtt, SubtitleFormat::vtt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subtitle_format_for(c.path, c.fallback), c.expected) << c.path;
}

TEST(SubtitleStreamScore, LanguageDefaultAndForced) {
    // The score is a sum: 20 for a matching language, 5 for the default flag and 2 for a stream
    // that is not forced. So "eng" for "en" with the default flag gives 20 + 5 + 2 = 27, and being
    // forced instead of default leaves 20. Two- and three-letter codes match each other in both
    // directions, but "e" does not match "en", and an empty preference matches nothing.
    const struct {
        const char* tag; // null: no tag
        int disposition;
        const char* preferred;
        int score;
    } cases[] = {
        {"eng", AV_DISPOSITION_DEFAULT, "en", 27},
        {"eng", AV_DISPOSITION_FORCED, "en", 20},
        {"eng", AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED, "eng", 25},
        {"fra", 0, "en", 2},
        {"en", 0, "eng", 22},
        {"e", 0, "e", 22},
        {"e", 0, "en", 2},
        {"Eng", 0, "en", 2}, // case-sensitive
        {nullptr, AV_DISPOSITION_DEFAULT, "", 7},
        {"eng", 0, "", 2},
    };
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> context(avformat_alloc_context(),
                                                                         avformat_free_context);
    ASSERT_TRUE(context);
    for (const auto& c : cases) {
        // Each case adds a stream of its own, so no tag or flag carries over. The context owns the
        // streams and frees them with itself.
        AVStream* stream = avformat_new_stream(context.get(), nullptr);
        ASSERT_TRUE(stream);
        if (c.tag)
            av_dict_set(&stream->metadata, "language", c.tag, 0);
        stream->disposition = c.disposition;
        EXPECT_EQ(stream_language(stream), c.tag ? c.tag : "");
        EXPECT_EQ(subtitle_stream_score(stream, c.preferred), c.score)
            << (c.tag ? c.tag : "-") << " " << c.preferred;
    }
}

TEST(SubtitleStream, DefaultAssHeaderIsTheDocumentedOne) {
    EXPECT_EQ(default_ass_header.size(), 550u);
    EXPECT_EQ(std::count(default_ass_header.begin(), default_ass_header.end(), '\n'), 13);
    EXPECT_TRUE(default_ass_header.starts_with("[Script Info]\nScriptType: v4.00+\n"));
    EXPECT_TRUE(default_ass_header.ends_with(
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\n"));

    // FFmpeg's text decoders bring a header of their own; a decoder without one gets the default.
    const AVCodec* subrip = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
    ASSERT_TRUE(subrip);
    // A context that was never opened has no subtitle header yet, so it stands in for a decoder
    // that brings none.
    CodecContextPtr bare(avcodec_alloc_context3(subrip));
    EXPECT_EQ(encoder_subtitle_header(bare.get()), default_ass_header);
    CodecContextPtr opened(avcodec_alloc_context3(subrip));
    ASSERT_GE(avcodec_open2(opened.get(), subrip, nullptr), 0);
    EXPECT_TRUE(encoder_subtitle_header(opened.get()).starts_with("[Script Info]"));
    // Comparing the size with the decoder's own field shows that the header is passed on at full
    // length.
    EXPECT_EQ(encoder_subtitle_header(opened.get()).size(),
              static_cast<std::size_t>(opened->subtitle_header_size));
}

// --- subtitle stream extraction -----------------------------------------------------------------

// Mux ready-made subtitle packets (all 1 s long, one a second) into a Matroska file, the way a
// disc rip carries them.
void mux_subtitle_packets(const fs::path& path, const AVCodecParameters& parameters,
                          const std::vector<std::vector<std::uint8_t>>& packets) {
    // The format is named outright, so the path does not choose the container. The ASSERT macros
    // need a function returning void, and a failure leaves only this helper, not the test that
    // called it.
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()), 0);
    OutputFormatPtr out(raw);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    ASSERT_TRUE(stream);
    ASSERT_GE(avcodec_parameters_copy(stream->codecpar, &parameters), 0);
    // This is a request to the muxer. avformat_write_header may replace it, so the packet times
    // below are rescaled to whatever time base the stream has by then.
    stream->time_base = AVRational{1, 1000};
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out.get(), nullptr), 0);
    PacketPtr packet = alloc_packet();
    std::int64_t t = 0;
    for (const auto& bytes : packets) {
        // One packet object serves the whole loop: av_new_packet gives it a new buffer, and
        // av_interleaved_write_frame takes that buffer over and leaves the packet blank for the
        // next round.
        ASSERT_GE(av_new_packet(packet.get(), static_cast<int>(bytes.size())), 0);
        std::memcpy(packet->data, bytes.data(), bytes.size());
        // The variable t counts milliseconds, so the second packet starts at 1000 ms whatever time
        // base the muxer picked.
        packet->pts = packet->dts = av_rescale_q(t, AVRational{1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(1000, AVRational{1, 1000}, stream->time_base);
        packet->flags |= AV_PKT_FLAG_KEY;
        ASSERT_GE(av_interleaved_write_frame(out.get(), packet.get()), 0);
        t += 1000;
    }
    // Packets may still be waiting in the interleaving queue; the trailer call writes them out and
    // completes the file.
    ASSERT_GE(av_write_trailer(out.get()), 0);
}

// One PGS display set showing a 4x2 picture, then one clearing it. FFmpeg 5.1 has no PGS
// encoder, so the segments (type, 16-bit size, payload) are written out directly.
fs::path pgs_fixture() {
    // The file is built once per run folder and shared, so later calls and other tests get the
    // same path back.
    const fs::path path = testing::run_folder() / "subs-pgs.mkv";
    if (fs::exists(path))
        return path;
    // The size goes out high byte first: a payload of 19 bytes is written as 0x00 0x13. It is
    // taken from the payload itself, so editing a segment cannot leave a wrong length behind.
    auto segment = [](std::vector<std::uint8_t>& out, std::uint8_t type,
                      std::vector<std::uint8_t> payload) {
        out.push_back(type);
        out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
    };
    std::vector<std::uint8_t> show;
    // Presentation: 720x480, composition 0, epoch start, palette 0, one object at 10,10.
    segment(show, 0x16,
            {0x02, 0xD0, 0x01, 0xE0, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x0A, 0x00, 0x0A});
    segment(show, 0x17, {0x01, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x02}); // window
    segment(show, 0x14, {0x00, 0x00, 0x01, 0xEB, 0x80, 0x80, 0xFF}); // palette: entry 1 white
    // Object 0: 4x2, each line a run of four pixels of colour 1, then end of line.
    segment(show, 0x15, {0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x0E, 0x00, 0x04, 0x00, 0x02,
                         0x00, 0x84, 0x01, 0x00, 0x00, 0x00, 0x84, 0x01, 0x00, 0x00});
    segment(show, 0x80, {});
    std::vector<std::uint8_t> clear;
    segment(clear, 0x16, {0x02, 0xD0, 0x01, 0xE0, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    segment(clear, 0x80, {});

    // No decoder or encoder is opened, so the stream is described by its type and codec id alone.
    // The mux helper copies these parameters, so they can be freed straight after.
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = AV_CODEC_ID_HDMV_PGS_SUBTITLE;
    mux_subtitle_packets(path, *parameters, {show, clear});
    avcodec_parameters_free(&parameters);
    return path;
}

// One DVD subtitle bitmap made by FFmpeg's own dvdsub encoder.
fs::path dvd_fixture() {
    const fs::path path = testing::run_folder() / "subs-dvd.mkv";
    if (fs::exists(path))
        return path;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    // An empty path means that the fixture could not be made, because the encoder is missing, will
    // not open or returns no data. The test using it asserts that the path is not empty.
    if (!codec)
        return {};
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    encoder->width = 720;
    encoder->height = 480;
    encoder->time_base = AVRational{1, 1000};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return {};

    // Each pixel holds index 1, which the palette below maps to 0xFFFFFFFF, so the picture is a
    // plain opaque white block of 8 by 4.
    std::uint8_t pixels[8 * 4];
    std::memset(pixels, 1, sizeof pixels);
    std::uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    AVSubtitleRect rect{};
    rect.x = 10;
    rect.y = 10;
    rect.w = 8;
    rect.h = 4;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = pixels;
    rect.linesize[0] = 8;
    // A bitmap rectangle carries its palette as the second data plane, with four bytes for each of
    // the four colours.
    rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
    rect.linesize[1] = 4 * 4;
    AVSubtitleRect* rects[1] = {&rect};
    // The subtitle, its rectangle, the pixels and the palette are all locals of this function.
    // They have to live until the encode call returns, and nothing of them may be handed to FFmpeg
    // for freeing.
    AVSubtitle subtitle{};
    // Shown for 1000 ms, the same length that the mux helper gives the packet.
    subtitle.end_display_time = 1000;
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    std::vector<std::uint8_t> buffer(64 * 1024);
    const int size = avcodec_encode_subtitle(encoder.get(), buffer.data(),
                                             static_cast<int>(buffer.size()), &subtitle);
    if (size <= 0)
        return {};
    buffer.resize(static_cast<std::size_t>(size));

    AVCodecParameters* parameters = avcodec_parameters_alloc();
    // Taken from the opened encoder, so that the set-up data it produced goes into the file along
    // with the codec id.
    avcodec_parameters_from_context(parameters, encoder.get());
    mux_subtitle_packets(path, *parameters, {buffer});
    avcodec_parameters_free(&parameters);
    return path;
}

// SubRip packets whose text is not UTF-8, which FFmpeg's decoder rejects.
fs::path latin1_fixture() {
    const fs::path srt = testing::run_folder() / "subs-latin1.srt";
    write_file(srt, "1\n00:00:00,200 --> 00:00:01,000\n\xE9t\xE9\n\n"
                    "2\n00:00:01,200 --> 00:00:01,500\n\xE9\n\n");
    // Stream copy takes the text across undecoded. Converting it here would stop at the invalid
    // bytes that the tests need in the Matroska file.
    return testing::ffmpeg_fixture("subs-latin1.mkv", {"-i", srt.string(), "-c:s", "copy"});
}

// The defaults ask for automatic choice: no preferred language, index -1 for no particular stream,
// and SRT when the output name does not decide.
SubtitleOptions subtitle_options(std::string language = {}, int index = -1,
                                 SubtitleFormat format = SubtitleFormat::srt) {
    SubtitleOptions options;
    options.language = std::move(language);
    options.stream_index = index;
    options.format = format;
    return options;
}

TEST(SubtitleStream, CopiesTheBestScoredStreamWhenTheFormatMatches) {
    const fs::path clip = testing::clip_with_subtitles(); // eng (default) at 1, fra at 2
    const fs::path folder = testing::scratch_folder("extract-copy");
    // Without wishes the English stream wins by its default flag, 7 points to 2; asking for "fr"
    // turns that into 22 to 7 for the French one. An index is followed only if it points at a
    // subtitle stream. Index 0 is the video, so the choice falls back to the language, and index 9
    // does not exist, so it falls back to the best score.
    const struct {
        const char* name;
        SubtitleOptions options;
        const char* text;
    } cases[] = {
        {"auto.vemo-tmp.mp4.burn.srt", subtitle_options(), "00:00:00,200 --> 00:00:01,000\nHello"},
        {"fr.srt", subtitle_options("fr"), "00:00:00,500 --> 00:00:01,500\nBonjour"},
        {"fra-index.srt", subtitle_options("", 2), "Bonjour"},
        {"video-index.srt", subtitle_options("fra", 0), "Bonjour"},
        {"past-end.srt", subtitle_options("", 9), "Hello"},
    };
    for (const auto& c : cases) {
        const fs::path out = folder / c.name;
        Tracked t;
        convert_subtitle_stream(clip, out, c.options, &t.tracker, t.entry, nullptr);
        const std::string text = read_file(out);
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ":\n" << text;
        EXPECT_EQ(testing::ffprobe_value(out, "stream=codec_name", "s:0"), "subrip") << c.name;
        const auto status = t.tracker.entry_status(t.entry);
        // Progress of a stream is not counted as one step like that of a file, so the total has to
        // be a large number, and done must reach it.
        EXPECT_GT(status.total, 1'000'000) << c.name;
        EXPECT_EQ(status.done, status.total) << c.name;
    }
    // One case is compared in full to show that the copied cue is numbered from 1 and that nothing
    // else is in the file.
    EXPECT_EQ(read_file(folder / "fr.srt"), "1\n00:00:00,500 --> 00:00:01,500\nBonjour\n\n");
}

TEST(SubtitleStream, ConvertsSubRipToAssAndWebVtt) {
    const fs::path clip = testing::clip_with_subtitles();
    const fs::path folder = testing::scratch_folder("extract-convert");
    // For "out.ass" and "out.vtt" the fallback names a different format on purpose, which shows
    // that the extension wins. The two outputs also differ in time form: 200 ms is written as
    // 0:00:00.20 in ASS and 00:00.200 in WebVTT.
    const struct {
        const char* name;
        SubtitleFormat fallback;
        const char* codec;
        std::vector<std::string> expected;
    } cases[] = {
        {"out.ass",
         SubtitleFormat::srt,
         "ass",
         {"[Script Info]", "[Events]", "Dialogue: 0,0:00:00.20,0:00:01.00,Default,,0,0,0,,Hello"}},
        {"out.vtt", SubtitleFormat::ass, "webvtt", {"WEBVTT", "00:00.200 --> 00:01.000\nHello"}},
        {"out.mkv", SubtitleFormat::ass, "ass", {}}, // the fallback decides inside Matroska
    };
    for (const auto& c : cases) {
        const fs::path out = folder / c.name;
        Tracked t;
        convert_subtitle_stream(clip, out, subtitle_options("", -1, c.fallback), &t.tracker,
                                t.entry, nullptr);
        EXPECT_EQ(testing::ffprobe_value(out, "stream=codec_name", "s:0"), c.codec) << c.name;
        const std::string text = read_file(out);
        // The first expected piece must open the file, and the others may stand anywhere. The
        // Matroska case lists none, and starts_with is true for an empty string, so there the
        // codec name is the real check.
        EXPECT_TRUE(text.starts_with(c.expected.empty() ? "" : c.expected[0])) << text;
        for (const auto& piece : c.expected)
            EXPECT_NE(text.find(piece), std::string::npos) << c.name << ":\n" << text;
        const auto status = t.tracker.entry_status(t.entry);
        EXPECT_EQ(status.done, status.total) << c.name;
    }
    // The decoded cue survives a round trip read back by FFmpeg's own demuxer.
    EXPECT_EQ(testing::ffprobe(folder / "out.ass",
                               {"-show_entries", "packet=pts_time", "-of", "default=nw=1:nk=1"}),
              "0.200000");
}

// 28 cues as a Windows editor saves them (Windows-1252, CRLF); every third one has accents, the
// euro sign and curly quotes, whose bytes are no UTF-8.
std::string windows_1252_srt() {
    std::string text;
    for (int cue = 1; cue <= 28; ++cue) {
        text += std::to_string(cue) + "\r\n";
        // Cue n runs from second n to half a second later. With 28 cues the seconds stay below 60,
        // so padding to two digits is enough.
        text += "00:00:" + std::string(cue < 10 ? "0" : "") + std::to_string(cue) +
                ",000 --> 00:00:" + std::string(cue < 10 ? "0" : "") + std::to_string(cue) +
                ",500\r\n";
        // Cues 3, 6 and so on up to 27 get the accented text, nine in all. The cue number is
        // joined at run time, which also keeps its digits out of the \x93 escape before it.
        text += cue % 3 == 0 ? "Caf\xE9 cr\xE8me \x80 \x93" + std::to_string(cue) + "\x94\r\n\r\n"
                             : "plain " + std::to_string(cue) + "\r\n\r\n";
    }
    return text;
}

// Events as a second reader (mediainfo) counts them in a SubRip or WebVTT file; -1 when it is
// not installed, -2 when it counts none.
int mediainfo_event_count(const fs::path& file) {
    std::string out;
    // The count is an outside opinion on the file, so a missing program must not fail the test;
    // the caller skips its check on -1.
    if (testing::run_program({"mediainfo", "--Inform=Text;%Events_Total%", file.string()}, &out) !=
        0)
        return -1;
    try {
        return std::stoi(out);
    } catch (const std::exception&) {
        // Output that is not a number ends up here. Unlike -1, this value is compared with 28 by
        // the caller and fails the test.
        return -2;
    }
}

TEST(SubtitleStream, LegacyCharsetFileComesOutWholeInUtf8) {
    const fs::path folder = testing::scratch_folder("extract-cp1252");
    const fs::path input = folder / "windows.srt";
    write_file(input, windows_1252_srt());
    // The text of cue 3 after conversion: byte E9 becomes C3 A9, the euro sign 80 becomes E2 82
    // AC, and the quotes 93 and 94 become E2 80 9C and E2 80 9D. The literal is split before the 3
    // because a digit right after \x9C would join that escape.
    const std::string accented = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC \xE2\x80\x9C"
                                 "3\xE2\x80\x9D";
    const struct {
        const char* name;
        bool mediainfo_counts; // mediainfo counts no events of an ASS file
    } cases[] = {{"out.srt", true}, {"out.vtt", true}, {"out.ass", false}};
    for (const auto& c : cases) {
        const fs::path out = folder / c.name;
        Tracked t;
        ASSERT_NO_THROW(
            convert_subtitle_stream(input, out, subtitle_options(), &t.tracker, t.entry, nullptr))
            << c.name;
        const std::string text = read_file(out);
        // The conversion to wide characters is used just as a check that the bytes are valid
        // UTF-8; its result is dropped.
        EXPECT_NO_THROW(utf8_to_wide(text)) << c.name << " is not UTF-8";
        EXPECT_NE(text.find(accented), std::string::npos) << c.name << ":\n" << text;
        // Cue 27 is the last accented one, so finding it shows that the recoding holds to the end
        // of the file and not only for the first such cue.
        EXPECT_NE(text.find("\xE2\x80\x9C"
                            "27\xE2\x80\x9D"),
                  std::string::npos)
            << c.name;
        const std::string packets =
            testing::ffprobe(out, {"-show_entries", "packet=pts_time", "-of", "default=nw=1:nk=1"});
        // ffprobe prints one time per packet with no newline after the last, so 28 packets give 27
        // newlines and the count needs the one added.
        EXPECT_EQ(std::count(packets.begin(), packets.end(), '\n') + 1, 28) << c.name;
        const int events = mediainfo_event_count(out);
        if (c.mediainfo_counts && events != -1) {
            EXPECT_EQ(events, 28) << c.name;
        }
    }
}

TEST(SubtitleStream, Utf8FileIsCopiedAsItIs) {
    const fs::path folder = testing::scratch_folder("extract-utf8");
    const fs::path input = folder / "utf8.srt";
    // Holds accents and a tag and ends in a blank line; each must come back byte for byte, so a
    // change in any of them fails the comparison.
    const std::string text =
        "1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\xA9 <i>cr\xC3\xA8me</i>\n\n";
    write_file(input, text);
    Tracked t;
    convert_subtitle_stream(input, folder / "out.srt", subtitle_options(), &t.tracker, t.entry,
                            nullptr);
    EXPECT_EQ(read_file(folder / "out.srt"), text);
}

TEST(SubtitleStream, RefusesImageBasedStreams) {
    const fs::path folder = testing::scratch_folder("extract-image");
    // Both fixtures are tried against the three text formats, since no choice of output can make
    // text out of a picture.
    for (const fs::path& input : {pgs_fixture(), dvd_fixture()}) {
        // Stops the test with a clear failure if the DVD encoder was not available to build the
        // fixture.
        ASSERT_FALSE(input.empty());
        for (const char* name : {"out.srt", "out.ass", "out.vtt"}) {
            Tracked t;
            const MediaError e = media_error_of([&] {
                convert_subtitle_stream(input, folder / name, subtitle_options(), &t.tracker,
                                        t.entry, nullptr);
            });
            EXPECT_EQ(e.code(), AVERROR_INVALIDDATA);
            EXPECT_EQ(std::string(e.what()).rfind(
                          "the selected subtitle stream is image-based (PGS/DVD) and cannot be "
                          "converted to a text format: ",
                          0),
                      0u)
                << e.what();
        }
    }
    // Confirms that the fixtures really carry the image codecs, so the refusals above cannot come
    // from a stream of some other kind.
    EXPECT_EQ(testing::ffprobe_value(pgs_fixture(), "stream=codec_name", "s:0"),
              "hdmv_pgs_subtitle");
    EXPECT_EQ(testing::ffprobe_value(dvd_fixture(), "stream=codec_name", "s:0"), "dvd_subtitle");
}

TEST(SubtitleStream, RefusesInputsWithoutACue) {
    const fs::path folder = testing::scratch_folder("extract-none");
    Tracked t;
    // The clip has no subtitle stream at all, which has its own error code. The second half covers
    // a stream that exists but gives no usable cue.
    MediaError e = media_error_of([&] {
        convert_subtitle_stream(testing::clip_mp4(), folder / "out.srt", subtitle_options(),
                                &t.tracker, t.entry, nullptr);
    });
    EXPECT_EQ(e.code(), AVERROR_STREAM_NOT_FOUND);
    EXPECT_EQ(std::string(e.what()).rfind(
                  "no subtitle stream in '" + testing::clip_mp4().string() + "'", 0),
              0u)
        << e.what();

    // Every packet fails to decode: one warning each, then the no-cue refusal.
    std::mutex mutex;
    int warnings = 0;
    // The sink refers to the mutex and the counter of this test, so it has to be removed before
    // they go out of scope. Filtering on level, category and opening words keeps other log lines
    // out of the count.
    Logger::instance().set_sink(
        [&](LogLevel level, std::string_view category, std::string_view text) {
            if (level == LogLevel::warning && category == "subtitle" &&
                text.starts_with("subtitle decode failed: ")) {
                // Log calls may arrive from another thread, so the counter is changed and later
                // read under the same lock.
                const std::lock_guard lock(mutex);
                ++warnings;
            }
        });
    const fs::path latin1 = latin1_fixture();
    // The helper returns the MediaError as a value, so control goes on to the lines that flush and
    // remove the sink.
    e = media_error_of([&] {
        convert_subtitle_stream(latin1, folder / "out.ass", subtitle_options(), &t.tracker, t.entry,
                                nullptr);
    });
    // Flush comes first so that messages still queued reach the counter; after the reset they
    // would be lost to it.
    Logger::instance().flush();
    Logger::instance().set_sink(nullptr);
    EXPECT_EQ(e.code(), AVERROR_INVALIDDATA);
    EXPECT_EQ(std::string(e.what()).rfind(
                  "no subtitle cue could be extracted from '" + latin1.string() + "'", 0),
              0u)
        << e.what();
    const std::lock_guard lock(mutex);
    // One warning for each of the two cues in the fixture: a failed packet is reported and passed
    // over, and the next one is still tried.
    EXPECT_EQ(warnings, 2);

    // Copying needs no decoding, so the same stream extracts as it stands.
    convert_subtitle_stream(latin1, folder / "copy.srt", subtitle_options(), &t.tracker, t.entry,
                            nullptr);
    // The output keeps the single byte E9 as it was, so the copy route passes on text that the
    // decode route refused.
    EXPECT_NE(read_file(folder / "copy.srt").find("\xE9t\xE9"), std::string::npos);
}

TEST(SubtitleStream, FileNamesNeedNotBeUtf8) {
    const fs::path folder = testing::scratch_folder("names");
    // The byte E9 followed by a space is not valid UTF-8, so the name has to travel as plain bytes
    // to FFmpeg and back. The space and the colon test two more characters that are awkward in
    // file names.
    const fs::path clip = folder / "caf\xE9 a:b.mkv";
    fs::copy_file(testing::clip_with_subtitles(), clip);
    Tracked t;
    convert_subtitle_stream(clip, folder / "\xE9t\xE9.vtt", subtitle_options(), &t.tracker, t.entry,
                            nullptr);
    EXPECT_TRUE(read_file(folder / "\xE9t\xE9.vtt").starts_with("WEBVTT"));
    // The same kind of name is tried with the file conversion, which takes a different route from
    // the stream conversion above.
    write_file(folder / "\xE9.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    convert_subtitle_file(folder / "\xE9.srt", folder / "\xE9-out.srt", 1000, &t.tracker, t.entry);
    EXPECT_EQ(read_file(folder / "\xE9-out.srt"), "1\n00:00:02,000 --> 00:00:03,000\nx\n");
}

TEST(SubtitleStream, CancelBeforeReadingThrowsCancelled) {
    const fs::path folder = testing::scratch_folder("extract-cancel");
    // The token is already cancelled when the conversion starts, so the outcome does not depend on
    // timing.
    CancelToken cancel{true};
    Tracked t;
    EXPECT_THROW(convert_subtitle_stream(testing::clip_with_subtitles(), folder / "out.srt",
                                         subtitle_options(), &t.tracker, t.entry, &cancel),
                 CancelledError);
    // SRT output from this SubRip clip is a copy, while WebVTT needs decoding and encoding, so
    // both routes have to notice the token.
    EXPECT_THROW(convert_subtitle_stream(testing::clip_with_subtitles(), folder / "out.vtt",
                                         subtitle_options(), &t.tracker, t.entry, &cancel),
                 CancelledError);
}

} // namespace
} // namespace vemo::ff
