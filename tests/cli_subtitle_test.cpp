/*
 * Drives the program through the subtitle-sync and subtitle-extract tasks and judges it by exit
 * status, standard output and the bytes left in the output folder. Each test works in its own
 * scratch folder: it writes or copies its input there, runs the tool and reads the results back.
 * Two tests put several formats through one loop, and the refusals also check that a failed run
 * leaves no output behind.
 */
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::file_bytes;
using e2e::names_in;
using e2e::place_copy;
using e2e::put_file;
using e2e::run_vemo;
using testing::ffprobe_value;
using testing::scratch_folder;

TEST(CliSubtitle, SyncWritesEachFormatShiftedByteForByte) {
    struct Case {
        const char* name;
        const char* offset;
        std::string input;
        std::string expected;
    };
    const std::string bom = "\xEF\xBB\xBF";
    // Offsets are in milliseconds. later.srt shows the carry: 59.900 s plus 1.500 s is 61.400 s,
    // written 00:01:01,400. Line ends become LF, runs of blank lines shrink to one, and song.ass
    // comes out without a final line break while the others end in one.
    const Case cases[] = {
        // The first cue ends before 0 and the second exactly at 0: both go. Indexes are kept as
        // they were; a start before 0 becomes 0; a one-digit fraction is written in full.
        {"bom.srt", "-500",
         bom + "1\r\n00:00:00,200 --> 00:00:00,400\r\nGone\r\n\r\n"
               "2\r\n00:00:00,100 --> 00:00:00,500\r\nGone too\r\n\r\n"
               "3\r\n00:00:00,400 --> 00:00:02,000\r\nFirst\r\n\r\n\r\n\r\n"
               "4\r\n00:00:03,5 --> 00:00:04,000\r\nSecond\r\nin two lines\r\n",
         bom + "3\n00:00:00,000 --> 00:00:01,500\nFirst\n\n"
               "4\n00:00:03,000 --> 00:00:03,500\nSecond\nin two lines\n"},
        {"later.srt", "1500", "1\n00:00:59,900 --> 00:01:00,000\nLate\n",
         "1\n00:01:01,400 --> 00:01:01,500\nLate\n"},
        // The header and note blocks have no timing line and are kept; cue settings follow the
        // new end; minutes:seconds stamps come out with hours.
        {"talk.vtt", "-500",
         "WEBVTT\r\n\r\nNOTE made by hand\r\n\r\n00:00:00.100 --> 00:00:00.450\r\nGone\r\n\r\n"
         "00:01.000 --> 00:02.000 align:start line:0%\r\n<v Ann>Kept\r\n",
         "WEBVTT\n\nNOTE made by hand\n\n00:00:00.500 --> 00:00:01.500 align:start line:0%\n"
         "<v Ann>Kept\n"},
        // Dialogue ending at or before 0 goes; comments, styles and the text's commas stay.
        {"song.ass", "-500",
         "[Script Info]\r\nTitle: test\r\n\r\n[Events]\r\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
         "Dialogue: 0,0:00:00.20,0:00:00.50,Default,,0,0,0,,Gone\r\n"
         "Comment: 0,0:00:00.20,0:00:00.40,Default,,0,0,0,,note\r\n"
         "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello, world\r\n",
         "[Script Info]\nTitle: test\n\n[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Comment: 0,0:00:00.20,0:00:00.40,Default,,0,0,0,,note\n"
         "Dialogue: 0,0:00:00.50,0:00:03.00,Default,,0,0,0,,Hello, world"},
    };
    const fs::path dir = scratch_folder("sync");
    // The cases share one output folder, so their names must differ; the listing after the loop
    // relies on it.
    for (const Case& c : cases) {
        const fs::path input = put_file(dir / "in" / c.name, c.input);
        const fs::path out = dir / "out";
        const e2e::Run run = run_vemo({"run", "--task", "subtitle-sync", input.string(), "--offset",
                                       c.offset, "-o", out.string()});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("[ok]   ") + c.name + " -> " + c.name),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(file_bytes(out / c.name), c.expected) << c.name;
    }
    // The order here is alphabetical, not that of the cases, and an exact match rules out stray
    // temporary files.
    EXPECT_EQ(names_in(dir / "out"),
              (std::vector<std::string>{"bom.srt", "later.srt", "song.ass", "talk.vtt"}));
}

TEST(CliSubtitle, SyncRefusesUtf16AndLeavesNothing) {
    const fs::path dir = scratch_folder("utf16");
    // FF FE marks little-endian UTF-16. The literal is split because the 1 would be read as part
    // of the escape before it, and the length 6 (2 mark bytes plus 4 text bytes) keeps the zero
    // bytes.
    const fs::path input = put_file(dir / "wide.srt", std::string("\xFF\xFE"
                                                                  "1\0\n\0",
                                                                  6));
    const e2e::Run run = run_vemo({"run", "--task", "subtitle-sync", "--offset", "100",
                                   input.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    // starts_with also requires that nothing is printed before the failure line.
    EXPECT_TRUE(run.out.starts_with("[fail] wide.srt: UTF-16 subtitles are not supported; save '" +
                                    input.string() + "' as UTF-8 first"))
        << run.out;
    EXPECT_TRUE(names_in(dir / "out").empty());
}

TEST(CliSubtitle, ExtractWritesTheDefaultStreamInTheChosenFormat) {
    struct Case {
        std::vector<std::string> options;
        const char* output;
        const char* codec;
        std::string text; // a line the file must hold
    };
    // The same cue starts at 0.2 s in each format: milliseconds after a comma in SRT, hundredths
    // in ASS, and no hour field in VTT, unlike what subtitle-sync writes. With no option the
    // result is SRT, and --format vtt works as --sub-format vtt does.
    const Case cases[] = {
        {{}, "film.srt", "subrip", "1\n00:00:00,200 --> 00:00:01,000\nHello\n"},
        {{"--sub-format", "ass"},
         "film.ass",
         "ass",
         "Dialogue: 0,0:00:00.20,0:00:01.00,Default,,0,0,0,,Hello"},
        {{"--sub-format", "vtt"}, "film.vtt", "webvtt", "00:00.200 --> 00:01.000\nHello\n"},
        {{"--format", "vtt"}, "film.vtt", "webvtt", "00:00.200 --> 00:01.000\nHello\n"},
    };
    const fs::path dir = scratch_folder("extract");
    // Two SubRip streams, "eng" (the default) with Hello and "fra" with Bonjour.
    const fs::path film = place_copy(testing::clip_with_subtitles(), dir / "film.mkv");
    int n = 0;
    for (const Case& c : cases) {
        // Two cases both write film.vtt, so each run gets its own folder, out1 to out4.
        const fs::path out = dir / ("out" + std::to_string(++n));
        std::vector<std::string> args = {"run",         "--task", "subtitle-extract",
                                         film.string(), "-o",     out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const e2e::Run run = run_vemo(args);
        ASSERT_EQ(run.status, 0) << c.output << "\n" << run.out << run.err;
        EXPECT_EQ(names_in(out), std::vector<std::string>{c.output});
        // The extension alone proves little, so ffprobe has to recognise the content as well.
        EXPECT_EQ(ffprobe_value(out / c.output, "stream=codec_name"), c.codec) << c.output;
        const std::string text = file_bytes(out / c.output);
        EXPECT_NE(text.find(c.text), std::string::npos) << c.output << ":\n" << text;
        // Bonjour belongs to the other stream; its absence shows that only the default one was
        // written.
        EXPECT_EQ(text.find("Bonjour"), std::string::npos) << c.output;
        if (std::string(c.codec) == "ass") {
            EXPECT_TRUE(text.starts_with("[Script Info]")) << text;
        }
    }

    // A video with no subtitle stream is a failure with status 1, not an empty subtitle file.
    const fs::path plain = place_copy(e2e::tiny_clip("sub_plain.mp4"), dir / "plain.mp4");
    const e2e::Run run = run_vemo(
        {"run", "--task", "subtitle-extract", plain.string(), "-o", (dir / "none").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.out.starts_with("[fail] plain.mp4: no subtitle stream in '" + plain.string() + "'"))
        << run.out;
    EXPECT_TRUE(names_in(dir / "none").empty());
}

} // namespace
} // namespace vemo
