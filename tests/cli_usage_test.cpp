/*
 * Pins down the command line from two sides: the text and exit status the whole program gives, and
 * the values that the parsers and scan_command_line hand back when called directly. The process
 * tests compare standard output and standard error in full, so a change of wording or of stream
 * fails them. Inputs such as a.mov are never created, and the expected outcomes do not depend on
 * them. The scan test builds an argv in memory and reads the resulting request, with no process
 * started.
 */
#include "cli/command_line.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::run_vemo;

// Written out here rather than taken from the program, so a changed byte shows.
const std::string usage = R"(vemo 1.0.8 - multi-threaded FFmpeg media engine

Usage:
  vemo <command> [options] <input...> -o <outdir>
  vemo run --task <name> [options] <input...> -o <outdir>

Commands:
  transcode   re-encode video (default task)
  audio       extract audio (default task)
  image       convert images (default task)
  run         any task selected with --task

Tasks (--task):
  transcode, compress, trim, resize, merge, rotate,
  audio-extract, audio-transcode, audio-volume, audio-trim, audio-merge,
  image-convert, image-compress, image-resize, frames,
  subtitle-extract, subtitle-burn, subtitle-sync, metadata-strip

Inputs may be files or directories (scanned recursively).

Video options:
  --vcodec <h264|hevc|av1|vp9|copy>     video codec (default h264)
  --acodec <aac|mp3|opus|flac|pcm_s16le|copy|none>
  --size <WxH>                          fit inside WxH, aspect preserved
  --crf <0..63>                         quality (default 23)
  --preset <0..8>                       0 fastest .. 8 slowest (default 5)
  --hw <auto|none|nvidia|amf|qsv>       hardware acceleration (default auto)
  --target-size <mb>                    smart compression target, fractions allowed
  --rotate <0|90|180|270>               display rotation (no re-encode)
  --flip <none|horizontal|vertical>
  --start <time>  --end <time>          SS, MM:SS or HH:MM:SS
  --no-faststart                        disable MP4 faststart

Audio options:
  --acodec <aac|mp3|opus|flac|pcm_s16le|copy>
  --rate <hz>  --channels <1..8>  --gain-db <db>  --bitrate <kbps>
  --start <time>  --end <time>

Image / frame options:
  --size <WxH>  --quality <1..100>  --format <jpg|png|webp|avif|tiff>
  --image-format <jpg|png|webp|avif|tiff>
  --frame-format <jpg|png|webp>  --interval <s>  --max-frames <n>

Subtitle options:
  --subtitle <file>  --offset <ms>  --sub-format <srt|ass|vtt>

Common:
  -o, --out <dir>   output directory (required)
  -j, --jobs <n>    concurrent files (default: CPU cores)
  --overwrite       replace existing outputs
  -v, --verbose     debug logging
  -q, --quiet       errors only
  -h, --help        this message
  --version         print the version
)";

// With no arguments the usage text still goes to standard output, but the status is 2 instead of
// 0. Help wins over what follows it: --crf abc after --help is not reported, and neither is the
// missing -o.
TEST(CliHelp, HelpAndVersionPrintOnStandardOutput) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{}, 2, usage},
        {{"help"}, 0, usage},
        {{"-h"}, 0, usage},
        {{"--help"}, 0, usage},
        {{"transcode", "a.mov", "--help", "--crf", "abc"}, 0, usage},
        {{"run", "-h"}, 0, usage},
        {{"--version"}, 0, "vemo 1.0.8\n"},
    };
    for (const auto& c : cases) {
        const e2e::Run run = run_vemo(c.args);
        // The leading :: is needed because testing alone, inside vemo, finds the project's own
        // vemo::testing, the one that has scratch_folder.
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(run.err, "") << ::testing::PrintToString(c.args);
    }
}

TEST(CliUsageErrors, MessagesAreExactAndStatusIsTwo) {
    // The scratch folder is the parent and never-made is only a path, so the check after the loop
    // can tell whether a refused command created its output folder.
    const fs::path out = testing::scratch_folder("usage") / "never-made";
    const std::string o = out.string();
    // Errors about the command as a whole (unknown command, no input, no output folder) add a
    // blank line and the usage text. A bad option gives one line or nothing. A missing value reads
    // as missing for -o and --out but as invalid for options such as --vcodec, and -j and --jobs
    // are named as typed.
    const struct {
        std::vector<std::string> args;
        std::string err;
        bool usage_on_stdout = false;
    } cases[] = {
        {{"convert", "a.mov"}, "unknown command 'convert'\n\n", true},
        {{"Transcode"}, "unknown command 'Transcode'\n\n", true},
        {{"transcode", "-o", o}, "no input files\n\n", true},
        {{"transcode", "a.mov"}, "missing -o/--out <dir>\n\n", true},
        {{"transcode", "a.mov", "-o", o, "-x"}, "unknown option '-x'\n"},
        {{"transcode", "a.mov", "-o", o, "-"}, "unknown option '-'\n"},
        {{"transcode", "a.mov", "-o", o, "--CRF", "20"}, "unknown option '--CRF'\n"},
        {{"transcode", "a.mov", "-o"}, "missing value for -o\n"},
        {{"transcode", "a.mov", "--out"}, "missing value for --out\n"},
        {{"transcode", "a.mov", "-o", o, "-j", "0"}, "invalid value for -j\n"},
        {{"transcode", "a.mov", "-o", o, "-j", "2x"}, "invalid value for -j\n"},
        {{"transcode", "a.mov", "-o", o, "--jobs"}, "invalid value for --jobs\n"},
        {{"transcode", "a.mov", "-o", o, "--size", "1280X720"}, "invalid --size, expected WxH\n"},
        {{"transcode", "a.mov", "-o", o, "--size", "1280x-1"}, "invalid --size, expected WxH\n"},
        {{"transcode", "a.mov", "-o", o, "--size", ""}, "invalid --size, expected WxH\n"},
        {{"transcode", "a.mov", "-o", o, "--vcodec"}, "invalid --vcodec\n"},
        {{"transcode", "a.mov", "-o", o, "--vcodec", "H264"}, "invalid --vcodec\n"},
        {{"transcode", "a.mov", "-o", o, "--acodec", "vorbis"}, "invalid --acodec\n"},
        {{"transcode", "a.mov", "-o", o, "--hw", "cuda"}, "invalid --hw\n"},
        {{"run", "a.mov", "-o", o, "--task", "stabilise"}, "invalid --task\n"},
        {{"run", "a.mov", "-o", o, "--target-size", "nan"}, "invalid --target-size\n"},
        {{"run", "a.mov", "-o", o, "--target-size", "-1"}, "invalid --target-size\n"},
        {{"run", "a.mov", "-o", o, "--target-size", "inf"}, "invalid --target-size\n"},
        {{"run", "a.mov", "-o", o, "--start", "1::2"}, "invalid --start\n"},
        {{"run", "a.mov", "-o", o, "--start", "1:2:3:4"}, "invalid --start\n"},
        {{"run", "a.mov", "-o", o, "--start", "-5"}, "invalid --start\n"},
        {{"run", "a.mov", "-o", o, "--start", ""}, "invalid --start\n"},
        {{"run", "a.mov", "-o", o, "--start", "inf"}, "invalid --start\n"},
        {{"run", "a.mov", "-o", o, "--end", "1:x"}, "invalid --end\n"},
        {{"run", "a.mov", "-o", o, "--end"}, "invalid --end\n"},
        {{"run", "a.mov", "-o", o, "--rotate", "45"}, "invalid --rotate\n"},
        {{"run", "a.mov", "-o", o, "--flip", "diagonal"}, "invalid --flip\n"},
        {{"run", "a.mov", "-o", o, "--interval", "0"}, "invalid --interval\n"},
        {{"run", "a.mov", "-o", o, "--max-frames", "-1"}, "invalid --max-frames\n"},
        {{"run", "a.mov", "-o", o, "--offset", "1.5"}, "invalid --offset\n"},
        {{"run", "a.mov", "-o", o, "--sub-format", "sub"}, "invalid --sub-format\n"},
        // Refused without a word.
        {{"transcode", "a.mov", "-o", o, "--crf", "abc"}, ""},
        {{"transcode", "a.mov", "-o", o, "--crf"}, ""},
        {{"transcode", "a.mov", "-o", o, "--preset", "9999999999"}, ""},
        {{"transcode", "a.mov", "-o", o, "--quality", " "}, ""},
        {{"transcode", "a.mov", "-o", o, "--rate", "44.1k"}, ""},
        {{"transcode", "a.mov", "-o", o, "--channels", "two"}, ""},
        {{"transcode", "a.mov", "-o", o, "--bitrate", "128k"}, ""},
        {{"transcode", "a.mov", "-o", o, "--gain-db", "3dB"}, ""},
        {{"transcode", "a.mov", "-o", o, "--format"}, ""},
        {{"transcode", "a.mov", "-o", o, "--image-format"}, ""},
        {{"transcode", "a.mov", "-o", o, "--frame-format"}, ""},
        {{"transcode", "a.mov", "-o", o, "--subtitle"}, ""},
        // The first error ends the scan.
        {{"transcode", "--crf", "x", "--vcodec", "bad"}, ""},
        {{"transcode", "--vcodec", "bad", "--crf", "x"}, "invalid --vcodec\n"},
    };
    for (const auto& c : cases) {
        const e2e::Run run = run_vemo(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.err, c.err) << what;
        // The message goes to standard error and the usage text to standard output, so each stream
        // is checked whole. Where both are empty, the status is the only sign of refusal.
        EXPECT_EQ(run.out, c.usage_on_stdout ? usage : "") << what;
    }
    EXPECT_FALSE(fs::exists(out)) << "a usage error must not create the output folder";
}

TEST(CliParsers, TimesAndSizes) {
    // Fields are not capped at 59: 0:75 is 75 s. 1:30 is 60 + 30 = 90 s, or 90000000 us. 0.0000015
    // s is 1.5 us and comes out as 1, not 2. 1e30 s is a valid number but too large for a 64-bit
    // count of microseconds. An empty field, as in :5, 5: or 1::2, is refused.
    const struct {
        const char* text;
        bool ok;
        std::int64_t us;
    } times[] = {
        {"1:30", true, 90000000}, {"90.5", true, 90500000},
        {"0:75", true, 75000000}, {"1:00:00", true, 3600000000},
        {"0.0000015", true, 1},   {"1::2", false, 0},
        {"1:2:3:4", false, 0},    {"-5", false, 0},
        {"", false, 0},           {":5", false, 0},
        {"5:", false, 0},         {"nan", false, 0},
        {"1e30", false, 0},
    };
    for (const auto& t : times) {
        // Starts at a value no row expects, so a refused text must be seen to set the result to 0
        // rather than leave it alone.
        std::int64_t us = 123;
        EXPECT_EQ(parse_time(t.text, us), t.ok) << t.text;
        EXPECT_EQ(us, t.us) << t.text;
    }

    int w = -7;
    int h = -7;
    EXPECT_TRUE(parse_size("1280x720", w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_TRUE(parse_size("0x0", w, h));
    EXPECT_EQ(w, 0);
    // The separator is a small x, used once, with a number on both sides.
    EXPECT_FALSE(parse_size("1280X720", w, h));
    EXPECT_FALSE(parse_size("x720", w, h));
    EXPECT_FALSE(parse_size("12x4x4", w, h));

    int n = 5;
    // A leading space is accepted, a trailing one is not.
    EXPECT_TRUE(parse_int(" -12", n));
    EXPECT_EQ(n, -12);
    // One more than the largest 32-bit int.
    EXPECT_FALSE(parse_int("2147483648", n));
    EXPECT_FALSE(parse_int("12 ", n));
    EXPECT_FALSE(parse_int("0x10", n));
    // The three refusals left the last good value in place, unlike parse_time, which writes 0.
    EXPECT_EQ(n, -12);
    double d = 0;
    EXPECT_TRUE(parse_double("2.5e1", d));
    EXPECT_EQ(d, 25);
    EXPECT_FALSE(parse_double("1e999", d));
}

TEST(CliParsers, WordsAreExactAndCaseSensitive) {
    VideoCodec v{};
    // h265 is accepted although the usage text does not list it; the same goes for wav, nvenc, v
    // for --flip, none for --rotate and webvtt below.
    EXPECT_TRUE(parse_video_codec("h265", v));
    EXPECT_EQ(v, VideoCodec::hevc);
    AudioCodec a{};
    EXPECT_TRUE(parse_audio_codec("wav", a));
    EXPECT_EQ(a, AudioCodec::pcm_s16le);
    EXPECT_FALSE(parse_audio_codec("AAC", a));
    HwAccel hw{};
    EXPECT_TRUE(parse_hw_choice("nvenc", hw));
    EXPECT_EQ(hw, HwAccel::nvidia);
    Flip f{};
    EXPECT_TRUE(parse_flip("v", f));
    EXPECT_EQ(f, Flip::vertical);
    int r = 1;
    EXPECT_TRUE(parse_rotation("none", r));
    EXPECT_EQ(r, 0);
    SubtitleFormat s{};
    EXPECT_TRUE(parse_subtitle_format("webvtt", s));
    EXPECT_EQ(s, SubtitleFormat::vtt);
    TaskKind t{};
    EXPECT_TRUE(parse_task("metadata-strip", t));
    EXPECT_EQ(t, TaskKind::metadata_strip);
    // The enumerator has an underscore, but the word on the command line takes a hyphen.
    EXPECT_FALSE(parse_task("metadata_strip", t));
}

// Builds what main would receive: pointers into the strings of args, then a null that args.size()
// does not count. The strings are not copied, so args must outlive the result and stay unchanged
// while it is in use; growing args could move the strings and leave the pointers dangling.
std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

TEST(CliScan, OptionsFillTheRequestWhereverTheyStand) {
    // The first element stands for the program name. Options come before, between and after the
    // inputs, --task trim replaces the default of the audio command, the empty word counts as an
    // input, and -500 is taken as the value of --offset although it begins with a dash.
    std::vector<std::string> args = {
        "vemo", "audio",       "in.mov", "--task",  "trim", "--size",         "640x360",
        "",     "--offset",    "-500",   "--start", "1:30", "b.mov",          "--crf",
        "30",   "--overwrite", "-q",     "-o",      "out",  "--no-faststart", "--target-size",
        "0",    "--acodec",    "none",   "-j",      "3",    "in.mov"};
    std::vector<char*> argv = argv_of(args);
    const ScanOutcome scan =
        scan_command_line(static_cast<int>(args.size()), argv.data(), stdout, stderr);
    ASSERT_TRUE(scan.run);
    const ConsoleRequest& r = scan.request;
    EXPECT_EQ(r.task, TaskKind::trim);
    // Order is kept, and in.mov given twice stays twice: the scan does not remove duplicates.
    EXPECT_EQ(r.inputs, (std::vector<fs::path>{"in.mov", "", "b.mov", "in.mov"}));
    EXPECT_EQ(r.out_dir, fs::path("out"));
    EXPECT_EQ(r.worker_limit, 3);
    // -q gives 4 here and -v gives 1 in the second scan, so a higher number means less output.
    EXPECT_EQ(r.log_level, 4);
    EXPECT_EQ(r.options.width, 640);
    // One --size fills both the video and the image dimensions, whichever task was chosen.
    EXPECT_EQ(r.options.image_width, 640);
    EXPECT_EQ(r.options.height, 360);
    EXPECT_EQ(r.options.image_height, 360);
    EXPECT_EQ(r.options.subtitle.offset_ms, -500);
    EXPECT_EQ(r.options.start_us, 90000000);
    EXPECT_EQ(r.options.crf, 30);
    EXPECT_TRUE(r.options.overwrite);
    EXPECT_FALSE(r.options.faststart);
    EXPECT_EQ(r.options.target_size_mb, 0);
    EXPECT_EQ(r.options.audio_codec, AudioCodec::none);
    EXPECT_EQ(r.options.video_bitrate_kbps, 0);

    std::vector<std::string> audio = {"vemo", "audio", "x.mp4", "-o", "o", "-v"};
    std::vector<char*> audio_argv = argv_of(audio);
    const ScanOutcome audio_scan =
        scan_command_line(static_cast<int>(audio.size()), audio_argv.data(), stdout, stderr);
    // With no --task, the audio command falls back to its default task.
    EXPECT_EQ(audio_scan.request.task, TaskKind::audio_extract);
    EXPECT_EQ(audio_scan.request.log_level, 1);
}

} // namespace
} // namespace vemo
