/*
 * Tests merging from end to end: small clips are made with the ffmpeg tool, joined by merge_files
 * or merge_audio, and the result is judged by ffprobe values, decoded sound and picture
 * brightness. Captured log lines show which inputs were converted first, and a watch on the output
 * folder shows the temporary files that came and went. The list writer, the input checks and the
 * naming of temporaries are also tested directly, without running a merge. Tests that change the
 * working folder restore it through a scope object.
 */
#include "engine/ops/merge.h"

#include "engine/ff/media_error.h"
#include "engine/ops/merge_plan.h"
#include "engine/runtime/cancel.h"
#include "engine/tests/second_reader.h"
#include "engine/tests/video_test_support.h"
#include "testing/fixtures.h"
#include "testing/merge_support.h"
#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using merge_testing::files_in;
using merge_testing::FolderWatch;
using merge_testing::format_seconds;
using merge_testing::stream_seconds;
using merge_testing::temporaries_in;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;
using video_testing::LogCapture;

// A flat-coloured clip at 5 fps, h264 (or `encoder`) with an optional 44.1 kHz stereo aac tone.
fs::path flat_clip(const std::string& name, const std::string& size, const std::string& colour,
                   double seconds, bool audio, const std::string& encoder = "libx264") {
    // Picture and tone use the same text for their length, for example "0.400000", so both streams
    // are asked to last equally long.
    const std::string length = std::to_string(seconds);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "color=c=" + colour + ":size=" + size + ":rate=5:duration=" + length};
    // The ffmpeg tool applies options to the next file on its command line, so the tone has to be
    // added as an input before the output options follow.
    if (audio)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + length,
                     "-ac", "2", "-c:a", "aac", "-shortest"});
    args.insert(args.end(), {"-c:v", encoder, "-pix_fmt", "yuv420p"});
    if (encoder == "libx264")
        args.insert(args.end(), {"-preset", "ultrafast"});
    // x265 has a log level of its own, which is set through its parameters.
    if (encoder == "libx265")
        args.insert(args.end(), {"-preset", "ultrafast", "-x265-params", "log-level=error"});
    // The prefix becomes part of the file name, and log checks depend on it: a clip named
    // "1080p.mp4" appears there as "merge-1080p.mp4".
    return ffmpeg_fixture("merge-" + name, args);
}

// One second of sine, which the source makes in mono and "-ac 2" turns into stereo. The codec
// options come last, so they apply to the output.
fs::path tone(const std::string& name, int rate, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {
        "-f",  "lavfi",
        "-i",  "sine=frequency=660:sample_rate=" + std::to_string(rate) + ":duration=1",
        "-ac", "2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return ffmpeg_fixture("merge-" + name, args);
}

// The entry is created by calling the tracker, so tracker must stay declared above it.
struct MergeRun {
    ProgressTracker tracker;
    int entry = tracker.add("merge", 0);
};

VideoJobSettings video_settings(VideoCodec video, AudioCodec audio) {
    VideoJobSettings settings;
    settings.video_codec = video;
    settings.audio_codec = audio;
    settings.preset = 0;
    return settings;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searches the names the watch has gathered, so a file that is already deleted can still be found.
// The pattern has to match the whole name, not a part of it.
bool saw_matching(FolderWatch& watch, const std::string& pattern) {
    const std::regex re(pattern);
    for (const std::string& name : watch.names())
        if (std::regex_match(name, re))
            return true;
    return false;
}

// Each joined input may bring its AAC encoder's priming frame and a last frame filled up with
// silence (2 x 1024 samples at 44.1 kHz), so the join is at most that much longer per input.
void expect_joined_seconds(double seconds, double inputs_s, int inputs) {
    // The lower bound allows 10 ms for rounding. For two inputs the upper bound adds 2 * 2 * 1024
    // / 44100, about 93 ms; for three it is about 139 ms.
    EXPECT_GE(seconds, inputs_s - 0.01);
    EXPECT_LE(seconds, inputs_s + inputs * 2 * 1024 / 44100.0);
}

// Seconds of audio the ffmpeg tool decodes from the file: what a player plays, whatever the
// timestamps say.
double decoded_audio_seconds(const fs::path& file) {
    std::string pcm;
    // The final "-" sends the samples to standard output, which run_program collects in pcm.
    // Forcing mono at 44.1 kHz lets files of different formats be measured alike.
    testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-map", "0:a:0",
                          "-ac", "1", "-ar", "44100", "-f", "s16le", "-"},
                         &pcm);
    // Each mono 16-bit sample takes two bytes, so 88200 bytes are one second.
    return static_cast<double>(pcm.size()) / 2 / 44100;
}

// Restores the working folder when a test that changed it ends.
struct WorkingFolder {
    // This initialiser runs before the constructor's body, so it still sees the old folder. The
    // working folder belongs to the whole process, and relative paths everywhere change with it.
    fs::path saved = fs::current_path();
    explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(saved); }
};

TEST(ConcatList, EscapesApostrophesAndKeepsEveryOtherByte) {
    struct Case {
        std::string path;
        std::string escaped;
    } cases[] = {
        {"/clips/it's.mp4", "/clips/it'\\''s.mp4"},
        {"/clips/a\\b.mp4", "/clips/a\\b.mp4"}, // an ordinary name character on this system
        {"/c/''", "/c/'\\'''\\''"},
        {"/c/#1 ?%20 \"q\".mkv", "/c/#1 ?%20 \"q\".mkv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(concat_escape_path(c.path), c.escaped) << c.path;
    // The list has one entry per line, so a path with a line break cannot be written into it and
    // is refused.
    for (const char* bad : {"/c/a\nb.mp4", "/c/a\rb.mp4"})
        EXPECT_THROW(concat_escape_path(bad), MediaError);
}

TEST(ConcatList, NamesEveryFileAbsolutelyWithItsDuration) {
    const fs::path folder = testing::scratch_folder("concat-list");
    MediaInfo known;
    // 2040000 microseconds become the line "duration 2.040000". The input without a known duration
    // gets no such line.
    known.duration_us = 2040000;
    MediaInfo unknown;
    WorkingFolder here(folder);
    const fs::path list =
        write_concat_list({"rel/it's.mkv", "/abs/b.mkv"}, {known, unknown}, "out.vemo-tmp.mp4");
    EXPECT_TRUE(list.is_absolute());
    // The list goes into the output's folder, here the working folder, since the output is given
    // as a bare name.
    EXPECT_EQ(list.parent_path(), fs::current_path());
    // The output's last extension is replaced and ".vemo-tmp" stays. The number is matched by
    // pattern, since it is not fixed.
    EXPECT_TRUE(std::regex_match(list.filename().string(),
                                 std::regex(R"(out\.vemo-tmp\.concat[0-9]+\.ffconcat)")))
        << list;
    // Read back from the system, which may spell the scratch folder differently, for example with
    // links resolved.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(read_text(list), "ffconcat version 1.0\n"
                               "file '" +
                                   cwd +
                                   "/rel/it'\\''s.mkv'\n"
                                   "duration 2.040000\n"
                                   "file '/abs/b.mkv'\n");

    const fs::path second = write_concat_list({"/abs/b.mkv"}, {unknown}, "out.vemo-tmp.mp4");
    // The same output name must give another list file, so two lists can exist side by side.
    EXPECT_NE(second, list);
    // The function leaves the list on disk, so the caller has to delete it.
    fs::remove(list);
    fs::remove(second);
}

TEST(ConcatList, ReportsAListThatCannotBeCreated) {
    try {
        write_concat_list({"/abs/b.mkv"}, {MediaInfo{}}, "/nonexistent-folder/out.mp4");
        // FAIL() returns from the test rather than throwing a MediaError, so the handler below
        // cannot hide it.
        FAIL() << "no error";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), io_error_code);
        // The search text stops before the number in the list's name, which may differ from run to
        // run.
        EXPECT_NE(
            std::string(e.what()).find("cannot create concat list '/nonexistent-folder/out.concat"),
            std::string::npos)
            << e.what();
    }
}

TEST(MergeFiles, JoinsTwoClipsIntoOneFileOfTheirSummedLength) {
    struct Case {
        const char* name;
        fs::path clip;
        VideoCodec video;
        AudioCodec audio;
        const char* audio_codec;
    } cases[] = {
        {"re-encoded", testing::clip_mp4(), VideoCodec::h264, AudioCodec::aac, "aac"},
        {"stream copy", testing::clip_mkv(), VideoCodec::copy, AudioCodec::copy, "opus"},
    };
    for (const Case& c : cases) {
        const fs::path& clip = c.clip;
        SCOPED_TRACE(c.name);
        const fs::path folder = testing::scratch_folder("merge-two");
        const fs::path output = folder / "joined.vemo-tmp.mp4";
        LogCapture log;
        // Has to exist before the merge starts, because the list is deleted again before
        // merge_files returns.
        FolderWatch watch(folder);
        MergeRun run;
        merge_files({clip, clip}, output, video_settings(c.video, c.audio), &run.tracker,
                    run.entry);

        expect_joined_seconds(format_seconds(output), 2 * format_seconds(clip), 2);
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "v:0"), "h264");
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), c.audio_codec);
        // Compatible inputs are listed as they are: nothing is converted first.
        EXPECT_EQ(log.count("merge", "remuxing"), 0u);
        EXPECT_EQ(log.count("merge", "input "), 0u);
        EXPECT_EQ(log.count("merge", "merging 2 file(s) into '"), 1u);
        // The two checks belong together: the list did exist beside the output, and afterwards the
        // output is the single file left.
        EXPECT_TRUE(saw_matching(watch, R"(joined\.vemo-tmp\.concat[0-9]+\.ffconcat)"));
        EXPECT_EQ(files_in(folder), std::vector<std::string>{"joined.vemo-tmp.mp4"});
    }
}

// AAC in MP4 and M4A starts with a priming packet before zero, so each later joined file's first
// audio packet lies inside the previous file's end; the stream-copy path drops it rather than
// sending the dts backwards (which the muxer refuses) or adding its samples to the audio.
TEST(MergeFiles, StreamCopiesMp4InputsWithPrimedAacAudio) {
    const fs::path clip = testing::clip_mp4();
    const fs::path folder = testing::scratch_folder("merge-copy-mp4");
    const fs::path output = folder / "joined.mp4";
    MergeRun run;
    // Three inputs give two joins, so an error that repeats at each join adds up. A surplus frame
    // of 23 ms at both would be 46 ms, which is beyond the 30 ms allowed for the decoded sound.
    merge_files({clip, clip, clip}, output, video_settings(VideoCodec::copy, AudioCodec::copy),
                &run.tracker, run.entry);
    EXPECT_NEAR(format_seconds(output), 3 * format_seconds(clip), 0.1);
    // Compares the streams with each other, since the length of the file alone would not show one
    // of them running short.
    EXPECT_NEAR(stream_seconds(output, "a:0"), stream_seconds(output, "v:0"), 0.03);
    // In sync: the joined audio plays as long as the inputs' audio, not one priming frame
    // (23 ms) longer per join.
    EXPECT_NEAR(decoded_audio_seconds(output), 3 * decoded_audio_seconds(clip), 0.03);
}

TEST(MergeAudio, StreamCopiesM4aInputsWithPrimedAacAudio) {
    const fs::path m4a = tone("aac.m4a", 44100, {"-c:a", "aac"});
    const fs::path folder = testing::scratch_folder("merge-copy-m4a");
    const fs::path output = folder / "joined.m4a";
    AudioJobSettings settings;
    settings.codec = AudioCodec::copy;
    MergeRun run;
    merge_audio({m4a, m4a}, output, settings, &run.tracker, run.entry);
    EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), "aac");
    // The length is measured twice, from the stream's stated duration and from the decoded
    // samples, because the timestamps can look right while the sound does not.
    EXPECT_NEAR(stream_seconds(output, "a:0"), 2 * stream_seconds(m4a, "a:0"), 0.03);
    EXPECT_NEAR(decoded_audio_seconds(output), 2 * decoded_audio_seconds(m4a), 0.03);
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"joined.m4a"});
}

// An MP4 cut by stream copy away from a key frame keeps the frames from the key frame on behind an
// edit list, so it starts with pre-roll packets before zero; joined after another file their dts
// go backwards and the video copy path hands them to the muxer unchanged ("mux copied video
// packet: Invalid argument"). Disabled until the video copy path keeps such a join valid.
TEST(MergeFiles, DISABLED_StreamCopiesMp4InputsCutBetweenKeyFrames) {
    // "-g 50" at 25 fps allows key frames to lie 2 s apart, so the cut at 1 s falls between two of
    // them.
    const fs::path whole =
        ffmpeg_fixture("merge-long-gop.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-c:v",
                        "libx264", "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p"});
    const fs::path cut =
        ffmpeg_fixture("merge-cut-gop.mp4", {"-ss", "1", "-i", whole.string(), "-c", "copy"});
    const fs::path folder = testing::scratch_folder("merge-copy-cut");
    const fs::path output = folder / "joined.mkv";
    MergeRun run;
    merge_files({cut, cut}, output, video_settings(VideoCodec::copy, AudioCodec::none),
                &run.tracker, run.entry);
    EXPECT_NEAR(stream_seconds(output, "v:0"), 2 * stream_seconds(cut, "v:0"), 0.1);
}

TEST(MergeFiles, LeavesNoTemporaryFileBehindWhenItFails) {
    const fs::path clip = testing::clip_mp4();
    // Its different size forces a conversion, so that merge has temporaries on disk when the final
    // pass fails.
    const fs::path small = flat_clip("small.mp4", "160x120", "0x808080", 1, true);
    struct Case {
        const char* name;
        std::vector<fs::path> inputs;
        const char* output_name;
        const char* made_before_failing; // a temporary that existed before the failure
    } cases[] = {
        {"second input unreadable", {clip, testing::clip_truncated_mp4()}, "out.mp4", nullptr},
        {"second input without video", {clip, testing::audio_mp3()}, "out.mp4", "out.merge1.mkv"},
        {"final pass fails", {clip, small}, "out.nomuxer", "out.merge1.mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testing::scratch_folder("merge-fail");
        FolderWatch watch(folder);
        MergeRun run;
        EXPECT_ANY_THROW(merge_files(c.inputs, folder / c.output_name,
                                     video_settings(VideoCodec::h264, AudioCodec::aac),
                                     &run.tracker, run.entry));
        // Proves that the merge got far enough to create something. Otherwise the empty result
        // below would also hold for a merge that failed at once. With nullptr the case makes no
        // claim about a temporary.
        if (c.made_before_failing) {
            EXPECT_TRUE(watch.saw(c.made_before_failing));
        }
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
    }
}

TEST(MergeFiles, CancellingStopsWithTheCancelledError) {
    const fs::path folder = testing::scratch_folder("merge-cancel");
    CancelToken token;
    // Cancelled before the merge starts, so the outcome does not depend on timing. The settings
    // keep a pointer, so the token has to outlive the call.
    token.cancel();
    VideoJobSettings settings = video_settings(VideoCodec::h264, AudioCodec::aac);
    settings.cancel = &token;
    MergeRun run;
    const fs::path clip = testing::clip_mp4();
    EXPECT_THROW(merge_files({clip, clip}, folder / "out.mp4", settings, &run.tracker, run.entry),
                 CancelledError);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

TEST(MergeFiles, BringsSmallerInputsToTheLargestSizeWithLetterbox) {
    const fs::path hd720 = flat_clip("720p.mp4", "1280x720", "0xC8C8C8", 0.4, true);
    const fs::path hd1080 = flat_clip("1080p.mp4", "1920x1080", "0xC8C8C8", 0.4, false);
    const fs::path square = flat_clip("960x720.mp4", "960x720", "0xC8C8C8", 0.4, true);
    const fs::path folder = testing::scratch_folder("merge-sizes");
    const fs::path output = folder / "joined.mp4";
    LogCapture log;
    MergeRun run;
    // Copying is requested, but inputs of different sizes cannot be copied into one stream. The
    // largest is just remuxed, and the two smaller ones are converted to its size.
    merge_files({hd720, hd1080, square}, output, video_settings(VideoCodec::copy, AudioCodec::copy),
                &run.tracker, run.entry);

    EXPECT_EQ(ffprobe_value(output, "stream=width", "v:0"), "1920");
    EXPECT_EQ(ffprobe_value(output, "stream=height", "v:0"), "1080");
    // Three inputs of 0.4 s each make 1.2 s.
    expect_joined_seconds(format_seconds(output), 1.2, 3);
    EXPECT_EQ(log.count("merge", "input 1 is h264 1280x720 shown, converting it to h264 "
                                 "1920x1080 before merging"),
              1u);
    EXPECT_EQ(log.count("merge", "remuxing merge-1080p.mp4 into the merge container"), 1u);
    EXPECT_EQ(log.count("merge", "input 3 is h264 960x720 shown, converting it to h264 1920x1080 "
                                 "before merging"),
              1u);
    // The input without audio gets silence, so the joined audio covers every input.
    EXPECT_EQ(log.count("merge", "adding a silent track to input 2 for the merge"), 1u);
    expect_joined_seconds(stream_seconds(output, "a:0"), 1.2, 3);

    // The 4:3 input sits between black bars, not stretched (frames 4 and 5 are its first).
    const std::vector<std::uint8_t> luma = video_testing::decode_luma(output, 5, 1920, 1080);
    // 960x720 grows by 1.5 to 1440x1080, which leaves bars of (1920 - 1440) / 2 = 240 pixels on
    // each side. Column 40 lies in the left bar and column 960 in the middle of the picture; each
    // is averaged over the full height.
    double left = 0;
    double centre = 0;
    for (int y = 0; y < 1080; ++y) {
        left += luma[static_cast<std::size_t>(y) * 1920 + 40];
        centre += luma[static_cast<std::size_t>(y) * 1920 + 960];
    }
    // Black is 16 in limited-range video and the grey comes out near 188, so both limits leave
    // room for coding loss.
    EXPECT_LT(left / 1080, 30);
    EXPECT_GT(centre / 1080, 150);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

TEST(MergeFiles, ReencodesPartsOfAnotherVideoCodec) {
    const fs::path h264 = flat_clip("h264.mkv", "160x120", "0x808080", 0.4, true);
    const fs::path hevc = flat_clip("hevc.mkv", "160x120", "0x808080", 0.4, true, "libx265");
    const fs::path folder = testing::scratch_folder("merge-codecs");
    // Both settings must end in h264: with copy the first input's codec is the one kept, with h264
    // it is the one asked for.
    for (VideoCodec codec : {VideoCodec::copy, VideoCodec::h264}) {
        LogCapture log;
        MergeRun run;
        const fs::path output = folder / "out.mkv";
        merge_files({h264, hevc}, output, video_settings(codec, AudioCodec::copy), &run.tracker,
                    run.entry);
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "v:0"), "h264");
        expect_joined_seconds(format_seconds(output), 0.8, 2);
        // The sizes are equal, so the codec alone is what makes the second input need a
        // conversion.
        EXPECT_EQ(log.count("merge", "input 2 is hevc 160x120 shown, converting it to h264"), 1u);
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        // Removed so that the next turn cannot be judged by this turn's file.
        fs::remove(output);
    }
}

// A 5.1 48 kHz part and a stereo 44.1 kHz part of one 25 fps picture (the second made from the
// first, as a user would), joined in both orders, copied and re-encoded.
TEST(MergeFiles, PartsWhoseSoundDiffersJoinToTheirSummedLength) {
    // The pan filter copies the mono tone into all six channels of a 5.1 layout.
    const fs::path surround =
        ffmpeg_fixture("merge-surround.mp4", {"-f",
                                              "lavfi",
                                              "-i",
                                              "testsrc2=size=320x240:rate=25:duration=2",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "sine=frequency=440:sample_rate=48000:duration=2",
                                              "-filter_complex",
                                              "[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]",
                                              "-map",
                                              "0:v",
                                              "-map",
                                              "[a]",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "ultrafast",
                                              "-c:a",
                                              "aac"});
    // The video is copied, so the two parts differ in their sound alone.
    const fs::path stereo =
        ffmpeg_fixture("merge-stereo.mp4", {"-i", surround.string(), "-c:v", "copy", "-c:a", "aac",
                                            "-ac", "2", "-ar", "44100"});
    const fs::path folder = testing::scratch_folder("merge-sound");
    const struct {
        std::vector<fs::path> parts;
        VideoCodec video;
        AudioCodec audio;
    } cases[] = {
        {{stereo, surround}, VideoCodec::h264, AudioCodec::aac},
        {{surround, stereo}, VideoCodec::h264, AudioCodec::aac},
        {{stereo, surround}, VideoCodec::copy, AudioCodec::copy},
        {{surround, stereo, surround}, VideoCodec::copy, AudioCodec::copy},
    };
    for (const auto& c : cases) {
        // Names the mode and the order of the parts, so a failure shows which case it belongs to.
        std::string trace = c.video == VideoCodec::copy ? "copied:" : "encoded:";
        for (const fs::path& part : c.parts)
            trace += " " + part.filename().string();
        SCOPED_TRACE(trace);
        MergeRun run;
        const fs::path output = folder / "joined.mp4";
        merge_files(c.parts, output, video_settings(c.video, c.audio), &run.tracker, run.entry);
        // Each part lasts 2 s, so two parts give 4 s and three give 6 s.
        const double sum = 2.0 * static_cast<double>(c.parts.size());
        // The pictures run on at every join: no held picture, no hole.
        EXPECT_NEAR(stream_seconds(output, "v:0"), sum, 0.02);
        // 2 s at 25 fps are 50 pictures per part. The exact count would reveal a picture lost or
        // repeated at a join, which the length alone might hide.
        EXPECT_EQ(ffprobe_value(output, "stream=nb_frames", "v:0"),
                  std::to_string(50 * c.parts.size()));
        EXPECT_NEAR(format_seconds(output), sum, 0.1);
        EXPECT_NEAR(stream_seconds(output, "a:0"), sum, 0.1);
        // Expected for either order of the parts, so the result takes the larger layout and rate
        // and not simply those of the first input.
        EXPECT_EQ(ffprobe_value(output, "stream=channels", "a:0"), "6");
        EXPECT_EQ(ffprobe_value(output, "stream=sample_rate", "a:0"), "48000");
        // The second reader is optional. It gives milliseconds, hence the factor 1000, and
        // std::atof turns unreadable text into 0, which fails the check.
        if (second_reader::available())
            EXPECT_NEAR(std::atof(second_reader::value(output, "General;%Duration%").c_str()),
                        sum * 1000, 100);
        fs::remove(output);
    }
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

TEST(MergeFiles, ShowsARotatedPartUprightInTheJoin) {
    // Stored white above and black below; the phone part is shown turned clockwise, white right.
    const fs::path landscape = ffmpeg_fixture(
        "merge-top-white.mp4",
        {"-f", "lavfi", "-i",
         "color=c=white:size=320x240:rate=10:duration=1,drawbox=x=0:y=120:w=320:h=120:"
         "color=black:t=fill",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    // The stored picture is the same; just the rotation differs, so a join that ignored it would
    // show white on top instead of on the right.
    const fs::path portrait = testing::rotated_copy(landscape, -90, "merge-portrait.mp4");
    const fs::path folder = testing::scratch_folder("merge-rotated");
    const fs::path output = folder / "joined.mp4";
    MergeRun run;
    merge_files({landscape, portrait}, output, video_settings(VideoCodec::h264, AudioCodec::aac),
                &run.tracker, run.entry);

    EXPECT_EQ(ffprobe_value(output, "stream=width,height", "v:0"), "320\n240");
    // An empty value means that no rotation is left in the output. The turn has been applied to
    // the pixels, and a player must not apply it again.
    EXPECT_EQ(ffprobe_value(output, "stream_side_data=rotation", "v:0"), "");
    expect_joined_seconds(format_seconds(output), 2.0, 2);
    // Frame 15 is the phone part's: 240x320 shown, fitted into 320x240 as 180x240 between bars.
    const std::vector<std::uint8_t> luma = video_testing::decode_luma(output, 15, 320, 240);
    // Averages one column over the full height, which smooths out coding noise.
    const auto column = [&](int x) {
        double sum = 0;
        for (int y = 0; y < 240; ++y)
            sum += luma[static_cast<std::size_t>(y) * 320 + x];
        return sum / 240;
    };
    // The 180 wide picture leaves (320 - 180) / 2 = 70 columns on each side, so it spans columns
    // 70 to 249 with its middle at 160. Columns 20 and 300 fall into the bars, 110 into the left
    // half and 210 into the right half.
    EXPECT_LT(column(20), 40);   // bar
    EXPECT_LT(column(110), 40);  // the stored bottom, shown on the left
    EXPECT_GT(column(210), 200); // the stored top, shown on the right
    EXPECT_LT(column(300), 40);  // bar
}

TEST(MergeFiles, PartsTurnedAlikeKeepTheirTurn) {
    // Both parts carry the same turn, so the stored pictures can be joined as they are and the
    // rotation passed on. Width and height therefore stay at the stored 320x240, although the
    // video is shown as 240x320.
    const fs::path portrait = testing::clip_rotated_mp4(-90);
    const fs::path other = testing::rotated_copy(testing::clip_mp4(), -90, "merge-portrait-b.mp4");
    const fs::path folder = testing::scratch_folder("merge-alike");
    for (const VideoCodec codec : {VideoCodec::copy, VideoCodec::h264}) {
        SCOPED_TRACE(codec == VideoCodec::copy ? "copied" : "encoded");
        const fs::path output = folder / "joined.mp4";
        MergeRun run;
        merge_files(
            {portrait, other}, output,
            video_settings(codec, codec == VideoCodec::copy ? AudioCodec::copy : AudioCodec::aac),
            &run.tracker, run.entry);
        EXPECT_EQ(ffprobe_value(output, "stream_side_data=rotation", "v:0"), "-90");
        EXPECT_EQ(ffprobe_value(output, "stream=width,height", "v:0"), "320\n240");
        // The two clips last 2 s each.
        expect_joined_seconds(format_seconds(output), 4.0, 2);
        fs::remove(output);
    }
}

TEST(MergeFiles, FindsInputsGivenRelativeToTheWorkingFolder) {
    // Decoys of another length lie where the inputs would be if they were read relative to the
    // list's folder; the names carry bytes that FFmpeg could misread in a list or a URL.
    const fs::path folder = testing::scratch_folder("merge-relative");
    const fs::path clip = testing::clip_mkv();
    const fs::path decoy = flat_clip("decoy.mkv", "320x240", "0x202020", 0.4, true);
    // The first name holds an apostrophe, a backslash, "#" and "?". In the second, "%41" would
    // turn into "A" if the path were decoded as a URL.
    const std::vector<std::string> names = {"it's a\\b #1?.mkv", "second %41 clip.mkv"};
    // The folder x has to exist, or the path "in/./x/.." used below would not resolve. The decoy
    // tree has it too, so a wrong lookup would find a file and show up in the length.
    fs::create_directories(folder / "in" / "x");
    fs::create_directories(folder / "out" / "in" / "x");
    for (const std::string& name : names) {
        fs::copy_file(clip, folder / "in" / name);
        fs::copy_file(decoy, folder / "out" / "in" / name);
    }
    // Comes after the fixtures are made, and from here on the relative input and output paths
    // refer to this folder.
    WorkingFolder here(folder);
    MergeRun run;
    merge_files({fs::path("in") / names[0], fs::path("in/./x/..") / names[1]}, "out/joined.mp4",
                video_settings(VideoCodec::copy, AudioCodec::copy), &run.tracker, run.entry);
    // Two decoys of 0.4 s would give about 0.8 s, so the length tells which files were read.
    expect_joined_seconds(format_seconds(folder / "out" / "joined.mp4"), 2 * format_seconds(clip),
                          2);
    EXPECT_EQ(temporaries_in(folder / "out"), std::vector<std::string>{});
}

TEST(MergeFiles, RefusesAFileNameHoldingALineBreak) {
    const fs::path folder = testing::scratch_folder("merge-newline");
    const fs::path odd = folder / "two\nlines.mp4";
    fs::copy_file(testing::clip_mp4(), odd);
    MergeRun run;
    try {
        // The clips are otherwise compatible, so the file name alone is the reason for the
        // refusal.
        merge_files({testing::clip_mp4(), odd}, folder / "out.mp4",
                    video_settings(VideoCodec::copy, AudioCodec::copy), &run.tracker, run.entry);
        FAIL() << "no error";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), invalid_argument_code);
        // The message counts inputs from 1, so the second entry is "input 2".
        EXPECT_NE(std::string(e.what()).find("input 2 holds a line break"), std::string::npos)
            << e.what();
    }
    // The folder holds just the input copied there by the test: neither an output nor a temporary
    // was left.
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"two\nlines.mp4"});
}

TEST(MergeFiles, AppliesTheTrimWindowOnceToTheJoinedResult) {
    // Two 2 s inputs that both need converting; a window from 2 s on is the whole second input.
    const fs::path grey = flat_clip("grey.mp4", "320x240", "0xC8C8C8", 2, true);
    const fs::path dark = flat_clip("dark.mp4", "160x120", "0x303030", 2, true);
    const fs::path folder = testing::scratch_folder("merge-trim");
    const fs::path output = folder / "joined.mp4";
    VideoJobSettings settings = video_settings(VideoCodec::h264, AudioCodec::aac);
    // 2000000 microseconds are 2 s. Applied to each 2 s input before joining as well, the window
    // would leave nothing of them.
    settings.start_us = 2000000;
    MergeRun run;
    merge_files({grey, dark}, output, settings, &run.tracker, run.entry);
    expect_joined_seconds(format_seconds(output), 2.0, 2);
    const std::vector<std::uint8_t> luma = video_testing::decode_luma(output, 0, 320, 240);
    // The dark clip has a luma near 57 and the grey one near 188, so a value below 80 at the very
    // first frame means that the result starts with the second input.
    EXPECT_LT(video_testing::row_mean(luma, 320, 120), 80);
}

TEST(MergeAudio, ConvertsDifferentInputsToOneFormatBeforeJoining) {
    const fs::path mp3 = tone("44k.mp3", 44100, {"-c:a", "libmp3lame"});
    const fs::path flac = tone("48k.flac", 48000, {"-c:a", "flac"});
    const fs::path folder = testing::scratch_folder("merge-audio");
    const fs::path output = folder / "joined.m4a";
    AudioJobSettings settings;
    settings.codec = AudioCodec::aac;
    LogCapture log;
    FolderWatch watch(folder);
    MergeRun run;
    merge_audio({mp3, flac}, output, settings, &run.tracker, run.entry);

    EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), "aac");
    // The higher of the two input rates is used, so the 44.1 kHz input is the one resampled.
    EXPECT_EQ(ffprobe_value(output, "stream=sample_rate", "a:0"), "48000");
    expect_joined_seconds(format_seconds(output), 2.0, 2);
    EXPECT_EQ(log.count("merge", "audio inputs differ; converting them to PCM 48000 Hz / 2 ch "
                                 "before merging"),
              1u);
    // Temporaries are numbered from 0, while messages about inputs count from 1.
    EXPECT_TRUE(watch.saw("joined.merge0.wav"));
    EXPECT_TRUE(watch.saw("joined.merge1.wav"));
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"joined.m4a"});
}

TEST(MergeAudio, RefusesWhatCannotBeJoined) {
    const fs::path mp3 = tone("44k.mp3", 44100, {"-c:a", "libmp3lame"});
    const fs::path flac = tone("48k.flac", 48000, {"-c:a", "flac"});
    const fs::path video_only = video_testing::small_video_only();
    AudioJobSettings copy;
    copy.codec = AudioCodec::copy;
    AudioJobSettings aac;
    struct Case {
        const char* name;
        std::vector<fs::path> inputs;
        AudioJobSettings settings;
        const char* message;
    } cases[] = {
        {"one input", {mp3}, aac, "merging needs at least two input files"},
        {"different codecs with copy",
         {mp3, flac},
         copy,
         "cannot merge different audio codecs ('mp3' and 'flac'); transcode them first"},
        {"input without audio", {mp3, video_only}, aac, "input 2 has no audio stream"},
        {"first input without audio", {video_only, mp3}, aac, "input 1 has no audio stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testing::scratch_folder("merge-audio-refused");
        MergeRun run;
        // The inner failure uses ADD_FAILURE instead of FAIL, so the remaining cases still run.
        try {
            merge_audio(c.inputs, folder / "out.m4a", c.settings, &run.tracker, run.entry);
            ADD_FAILURE() << "no error";
        } catch (const MediaError& e) {
            // Each refusal has to carry the same code, so the message is what tells the cases
            // apart.
            EXPECT_EQ(e.code(), invalid_argument_code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The inputs are refused before anything is written, so not even a temporary may be there.
        EXPECT_EQ(files_in(folder), std::vector<std::string>{});
    }
}

TEST(MergeChecks, NameTheFirstEntryThatCannotBeJoined) {
    // A complete entry; the variants below each change one field of it, so a refusal can be traced
    // to that field.
    MediaInfo h264;
    h264.has_video = true;
    h264.video_codec = "h264";
    h264.has_audio = true;
    h264.audio_codec = "aac";
    h264.sample_rate = 48000;
    h264.channels = 2;
    MediaInfo silent_picture = h264;
    silent_picture.has_audio = false;
    MediaInfo sound_only = h264;
    sound_only.has_video = false;
    MediaInfo mono = h264;
    mono.channels = 1;
    // Turns the outcome into text: an empty string means accepted. Another exception type is not
    // caught and fails the test.
    auto video_message = [](const std::vector<MediaInfo>& probes) -> std::string {
        try {
            check_video_merge(probes);
        } catch (const MediaError& e) {
            return e.what();
        }
        return "";
    };
    auto audio_message = [](const std::vector<MediaInfo>& probes) -> std::string {
        try {
            check_audio_merge(probes);
        } catch (const MediaError& e) {
            return e.what();
        }
        return "";
    };
    // Missing sound is no obstacle for a video merge, which fills the gap with silence.
    EXPECT_EQ(video_message({h264, silent_picture}), "");
    // Position 0 means that the message starts with this text. What follows is the error text and
    // code that MediaError appends.
    EXPECT_EQ(video_message({sound_only, h264}).find("the first input has no video stream"), 0u);
    EXPECT_EQ(video_message({h264, h264, sound_only}).find("input 3 has no video stream"), 0u);
    // The codecs match here, so the differing channel count is enough for a refusal.
    EXPECT_EQ(audio_message({h264, mono})
                  .find("all inputs must share the same sample rate and "
                        "channels"),
              0u);
    // merge_audio says "input 1" for the same situation, so the two wordings have to be kept apart
    // when either is changed.
    EXPECT_EQ(audio_message({silent_picture, h264}).find("the first input has no audio stream"),
              0u);
    EXPECT_EQ(audio_message({h264, h264}), "");
}

TEST(MergePlan, NamesTemporariesAfterTheOutput) {
    // Just the last extension is replaced, so "clip.vemo-tmp.mp4" keeps its ".vemo-tmp" part and
    // the temporary stays beside the output.
    EXPECT_EQ(merge_temporary_path("/o/clip.vemo-tmp.mp4", ".merge", 0, ".mkv"),
              fs::path("/o/clip.vemo-tmp.merge0.mkv"));
    // A relative output gives a relative temporary, and the number is written without padding.
    EXPECT_EQ(merge_temporary_path("out.mp4", ".audio", 12, ".mkv"), fs::path("out.audio12.mkv"));
    EXPECT_STREQ(merge_audio_codec_name(AudioCodec::pcm_s16le), "pcm_s16le");
    // Copy and none name no encoder and give a null pointer, so a caller has to test the result
    // before using it as text.
    EXPECT_EQ(merge_audio_codec_name(AudioCodec::copy), nullptr);
    EXPECT_EQ(merge_audio_codec_name(AudioCodec::none), nullptr);
}

} // namespace
} // namespace vemo::ff
