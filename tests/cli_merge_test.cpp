// End-to-end checks of the merge tasks: vemo joins the files named on its command line, converts
// what does not fit on the way, refuses what cannot be joined and leaves no temporary behind.
#include "testing/merge_support.h"
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::decode_picture;
using e2e::names_in;
using e2e::place_copy;
using e2e::run_vemo;
using merge_testing::FolderWatch;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;
using testing::scratch_folder;

double seconds_of(const fs::path& file, const std::string& selector = "") {
    return std::atof(
        ffprobe_value(file, selector.empty() ? "format=duration" : "stream=duration", selector)
            .c_str());
}

// A flat-coloured h264 clip at 5 fps in MP4, with an optional 44.1 kHz stereo tone.
fs::path flat_clip(const std::string& name, const std::string& size, const std::string& colour,
                   double seconds, bool audio) {
    const std::string length = std::to_string(seconds);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "color=c=" + colour + ":size=" + size + ":rate=5:duration=" + length};
    if (audio)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + length,
                     "-ac", "2", "-c:a", "aac", "-shortest"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return ffmpeg_fixture("e2e_merge-" + name, args);
}

// The second half of a 320x240 MP4 whose index is at its front: it probes as a whole file, but
// reading its packets fails halfway.
fs::path cut_short_mp4() {
    const fs::path whole =
        ffmpeg_fixture("e2e_merge-faststart.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                        "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-shortest", "-movflags", "+faststart"});
    const std::string bytes = e2e::file_bytes(whole);
    return testing::write_file(testing::run_folder() / "e2e_merge-cut-short.mp4",
                               bytes.substr(0, bytes.size() / 2));
}

// Each joined input converted on the way may carry its AAC encoder's priming frame and a last
// frame filled up with silence: 2 x 1024 samples at 44.1 kHz.
void expect_joined_length(double seconds, double inputs_s, int inputs) {
    EXPECT_GE(seconds, inputs_s - 0.01);
    EXPECT_LE(seconds, inputs_s + inputs * 2 * 1024 / 44100.0);
}

bool saw_matching(FolderWatch& watch, const std::string& pattern) {
    const std::regex re(pattern);
    for (const std::string& name : watch.names())
        if (std::regex_match(name, re))
            return true;
    return false;
}

// The merges below encode with "--preset 0", whose encoder does not reorder frames; see
// DefaultEncoderJoinsWithoutHoles for the default preset.
TEST(CliMerge, JoinsInputsIntoMergedMp4OfTheirSummedLengthAndCleansUp) {
    // The inputs differ in size and one has no audio, so the merge makes every kind of
    // temporary on its way.
    const fs::path dir = scratch_folder("merge-sum");
    const fs::path a =
        place_copy(flat_clip("small.mp4", "160x120", "0x3060C0", 1, true), dir / "in" / "a.mp4");
    const fs::path b =
        place_copy(flat_clip("mute.mp4", "320x240", "0xC8C8C8", 1, false), dir / "in" / "b.mp4");
    fs::create_directories(dir / "out");
    FolderWatch watch(dir / "out");
    const e2e::Run run = run_vemo({"run", "--task", "merge", "--preset", "0", a.string(),
                                   b.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   a.mp4 -> merged.mp4  ("), std::string::npos) << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.mp4"});

    const fs::path merged = dir / "out" / "merged.mp4";
    expect_joined_length(seconds_of(merged), seconds_of(a) + seconds_of(b), 2);
    EXPECT_EQ(ffprobe_value(merged, "stream=width", "v:0"), "320");
    EXPECT_EQ(ffprobe_value(merged, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(ffprobe_value(merged, "stream=codec_name", "a:0"), "aac");
    // The input without audio gets silence.
    expect_joined_length(seconds_of(merged, "a:0"), 2.0, 2);
    EXPECT_TRUE(watch.saw("merged.vemo-tmp.merge0.mkv"));
    // The silent track is added while the part is converted, so no second pass is needed.
    EXPECT_TRUE(watch.saw("merged.vemo-tmp.merge1.mkv"));
    EXPECT_FALSE(watch.saw("merged.vemo-tmp.audio1.mkv"));
    EXPECT_TRUE(saw_matching(watch, R"(merged\.vemo-tmp\.concat[0-9]+\.ffconcat)"));
}

// An MP4 whose tracks begin 1.5 s after its start (an empty edit first) counts the wait in its
// container length; it is not cut short, and joins a clip of another size and sound rate.
TEST(CliMerge, PartWhoseTracksStartLateIsWholeAndJoins) {
    const fs::path dir = scratch_folder("merge-late");
    const fs::path late = dir / "in" / "late.mp4";
    fs::create_directories(late.parent_path());
    ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-i",
                                    flat_clip("big.mp4", "640x360", "0x3060C0", 2, true).string(),
                                    "-c", "copy", "-output_ts_offset", "1.5", late.string()}),
              0);
    const fs::path b =
        place_copy(flat_clip("mute.mp4", "320x240", "0xC8C8C8", 1, false), dir / "in" / "b.mp4");
    const e2e::Run run = run_vemo({"run", "--task", "merge", "--preset", "0", late.string(),
                                   b.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_joined_length(seconds_of(dir / "out" / "merged.mp4"), 2 + seconds_of(b), 2);
    const e2e::Run alone =
        run_vemo({"transcode", "--preset", "0", late.string(), "-o", (dir / "alone").string()});
    EXPECT_EQ(alone.status, 0) << alone.out;
}

// A copied part without B-frames (a baseline camera or phone clip) beside a smaller part that is
// encoded with the default B-frames, in both orders: the join once went back in decoding time
// ("mux copied video packet: Invalid argument").
TEST(CliMerge, CopiedPartWithoutBFramesJoinsAnEncodedPartWithSound) {
    const fs::path big = ffmpeg_fixture(
        "e2e_merge-baseline.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=sample_rate=44100:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
         "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const fs::path small = ffmpeg_fixture(
        "e2e_merge-small48k.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1",
                                   "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    for (const bool copied_first : {true, false}) {
        SCOPED_TRACE(copied_first);
        const fs::path dir = scratch_folder("merge-baseline");
        const fs::path a = place_copy(copied_first ? big : small, dir / "in" / "a.mp4");
        const fs::path b = place_copy(copied_first ? small : big, dir / "in" / "b.mp4");
        const e2e::Run run = run_vemo(
            {"run", "--task", "merge", a.string(), b.string(), "-o", (dir / "out").string()});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const fs::path merged = dir / "out" / "merged.mp4";
        expect_joined_length(seconds_of(merged), seconds_of(a) + seconds_of(b), 2);
        std::string errors;
        testing::run_program({"ffmpeg", "-v", "error", "-i", merged.string(), "-f", "null", "-"},
                             nullptr, &errors);
        EXPECT_EQ(errors.find("Invalid"), std::string::npos) << errors;
    }
}

TEST(CliMerge, FailureLeavesNoOutputAndNoTemporary) {
    const fs::path a = flat_clip("small.mp4", "160x120", "0x3060C0", 1, true);
    struct Case {
        const char* name;
        std::string second; // the second input's bytes
        bool temporaries_made;
    } cases[] = {
        {"second input is not media", std::string(20000, '\x5A'), false},
        // Opens and probes, so the first input is converted before the join fails.
        {"second input breaks off", e2e::file_bytes(cut_short_mp4()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch_folder("merge-fail");
        place_copy(a, dir / "in" / "a.mp4");
        e2e::put_file(dir / "in" / "b.mp4", c.second);
        fs::create_directories(dir / "out");
        FolderWatch watch(dir / "out");
        const e2e::Run run =
            run_vemo({"run", "--task", "merge", (dir / "in" / "a.mp4").string(),
                      (dir / "in" / "b.mp4").string(), "-o", (dir / "out").string()});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(
            std::regex_search(run.out, std::regex(R"(\[fail\] a\.mp4 -> merged\.mp4: .+\n)")))
            << run.out;
        EXPECT_NE(run.out.find("\n0 succeeded, 1 failed, "), std::string::npos) << run.out;
        EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{});
        EXPECT_EQ(watch.saw("merged.vemo-tmp.merge0.mkv"), c.temporaries_made);
    }
}

TEST(CliMerge, RelativeNamesFromTheInputsFolder) {
    const fs::path dir = scratch_folder("merge-relative");
    place_copy(e2e::tiny_clip("clip.mp4"), dir / "it's a.mp4");
    place_copy(e2e::tiny_clip("clip.mp4"), dir / "b #2.mp4");
    std::string out;
    std::string err;
    const int status =
        testing::run_program({"env", "-C", dir.string(), VEMO_PROGRAM, "run", "--task", "merge",
                              "--preset", "0", "it's a.mp4", "b #2.mp4", "-o", "out"},
                             &out, &err);
    EXPECT_EQ(status, 0) << out << err;
    EXPECT_NE(out.find("[ok]   it's a.mp4 -> merged.mp4  ("), std::string::npos) << out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.mp4"});
    expect_joined_length(seconds_of(dir / "out" / "merged.mp4"), 2 * seconds_of(dir / "b #2.mp4"),
                         2);
}

TEST(CliMerge, Joins720pAnd1080pLetterboxedAt1080p) {
    const fs::path dir = scratch_folder("merge-hd");
    const fs::path hd720 =
        place_copy(flat_clip("720p.mp4", "1280x720", "0x3060C0", 0.4, true), dir / "a.mp4");
    const fs::path hd1080 =
        place_copy(flat_clip("1080p.mp4", "1920x1080", "0xC8C8C8", 0.4, true), dir / "b.mp4");
    const e2e::Run run = run_vemo({"run", "--task", "merge", "--preset", "0", hd720.string(),
                                   hd1080.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("merge: input 1 is h264 1280x720 shown, converting it to h264 "
                           "1920x1080 before merging"),
              std::string::npos)
        << run.err;
    const fs::path merged = dir / "out" / "merged.mp4";
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.mp4"});
    EXPECT_EQ(ffprobe_value(merged, "stream=width", "v:0"), "1920");
    EXPECT_EQ(ffprobe_value(merged, "stream=height", "v:0"), "1080");
    expect_joined_length(seconds_of(merged), seconds_of(hd720) + seconds_of(hd1080), 2);

    // Of the same shape, the 720p picture fills the 1080p frame to its corners: no bars.
    const e2e::Picture first = decode_picture(merged);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.width, 1920);
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{1915, 1075}, std::pair{960, 540}}) {
        EXPECT_NEAR(first.channel(x, y, 0), 0x30, 12) << x << "," << y;
        EXPECT_NEAR(first.channel(x, y, 2), 0xC0, 12) << x << "," << y;
    }
}

TEST(CliMerge, StreamCopyMergeEncodesThePartOfAnotherCodec) {
    const fs::path dir = scratch_folder("merge-codecs");
    const fs::path h264 =
        place_copy(flat_clip("h264.mp4", "160x120", "0x808080", 0.4, true), dir / "a.mp4");
    const fs::path hevc = place_copy(
        ffmpeg_fixture("e2e_merge-hevc.mp4", {"-f",
                                              "lavfi",
                                              "-i",
                                              "color=c=0x808080:size=160x120:rate=5:duration=0.4",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "sine=frequency=440:sample_rate=44100:duration=0.4",
                                              "-ac",
                                              "2",
                                              "-c:a",
                                              "aac",
                                              "-shortest",
                                              "-c:v",
                                              "libx265",
                                              "-preset",
                                              "ultrafast",
                                              "-x265-params",
                                              "log-level=error",
                                              "-pix_fmt",
                                              "yuv420p"}),
        dir / "b.mp4");
    const e2e::Run run = run_vemo({"run", "--task", "merge", "--vcodec", "copy", h264.string(),
                                   hevc.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   a.mp4 -> merged.mkv  ("), std::string::npos) << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.mkv"});
    const fs::path merged = dir / "out" / "merged.mkv";
    EXPECT_EQ(ffprobe_value(merged, "stream=codec_name", "v:0"), "h264");
    expect_joined_length(seconds_of(merged), seconds_of(h264) + seconds_of(hevc), 2);
}

TEST(CliMerge, AudioMergeOfMp3AndFlacAtDifferentRatesGivesAac) {
    const fs::path dir = scratch_folder("merge-audio");
    const fs::path mp3 = place_copy(
        ffmpeg_fixture("e2e_merge-44k.mp3",
                       {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=1",
                        "-ac", "2", "-c:a", "libmp3lame"}),
        dir / "a.mp3");
    const fs::path flac = place_copy(
        ffmpeg_fixture("e2e_merge-48k.flac",
                       {"-f", "lavfi", "-i", "sine=frequency=550:sample_rate=48000:duration=1",
                        "-ac", "2", "-c:a", "flac"}),
        dir / "b.flac");
    const e2e::Run run = run_vemo({"run", "--task", "audio-merge", "--acodec", "aac", mp3.string(),
                                   flac.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   a.mp3 -> merged.m4a  ("), std::string::npos) << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.m4a"});
    const fs::path merged = dir / "out" / "merged.m4a";
    EXPECT_EQ(ffprobe_value(merged, "stream=codec_name", "a:0"), "aac");
    EXPECT_EQ(ffprobe_value(merged, "stream=sample_rate", "a:0"), "48000");
    // 1 s each: the MP3 container's duration also counts its encoder's padding.
    expect_joined_length(seconds_of(merged), 2.0, 2);
}

// With the default preset x264 reorders frames; the transcode then shifts every stream of its
// output by the encoder's reorder delay (two frames, 0.4 s at 5 fps), so each converted input
// starts late and the join holds holes: two 1 s inputs give 2.8 s. Disabled until the transcode
// keeps its outputs starting at zero.
TEST(CliMerge, DefaultEncoderJoinsWithoutHoles) {
    const fs::path dir = scratch_folder("merge-default");
    const fs::path a =
        place_copy(flat_clip("small.mp4", "160x120", "0x3060C0", 1, true), dir / "in" / "a.mp4");
    const fs::path b =
        place_copy(flat_clip("mute.mp4", "320x240", "0xC8C8C8", 1, false), dir / "in" / "b.mp4");
    const e2e::Run run =
        run_vemo({"run", "--task", "merge", a.string(), b.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const fs::path merged = dir / "out" / "merged.mp4";
    expect_joined_length(seconds_of(merged), seconds_of(a) + seconds_of(b), 2);
    EXPECT_LE(std::atof(ffprobe_value(merged, "stream=start_time", "v:0").c_str()), 0.05);
}

} // namespace
} // namespace vemo
