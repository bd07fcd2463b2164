/*
 * Renders short timelines with render_edit and render_edit_audio and checks the joined result, the
 * part files made on the way and the cleanup afterwards. A timeline is a list of source files with
 * start and end times in microseconds. With several parts, each is rendered to a numbered file
 * beside the output and these are then joined; a single part goes straight to the output. Part
 * files are gone once a call returns, so a FolderWatch must be started before the render to see
 * them, while files_in shows what is left.
 */
#include "engine/ops/cut_list.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "engine/tests/video_test_support.h"
#include "testing/fixtures.h"
#include "testing/merge_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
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

// Microseconds in one millisecond, so 500 * ms is 500000, the unit the timeline and its log lines
// use.
constexpr std::int64_t ms = 1000;

// A flat light-grey clip of 1 s at 10 fps, h264 with an optional 44.1 kHz stereo aac tone.
fs::path grey_clip(const std::string& name, const std::string& size, bool audio) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "color=c=0xC8C8C8:size=" + size + ":rate=10:duration=1"};
    // The tone's input has to be added before the codec options below, because ffmpeg applies
    // options to the next file named and those belong to the output. Without it the clip has no
    // audio stream at all.
    if (audio)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac",
                     "2", "-c:a", "aac", "-shortest"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // The prefix becomes part of the source name that log lines show, as in 'cut-4x3.mp4'.
    return ffmpeg_fixture("cut-" + name, args);
}

// A source at 48000 Hz, to be joined with a 44100 Hz one so that the render has to settle on one
// rate.
fs::path flac_48k() {
    return ffmpeg_fixture("cut-48k.flac",
                          {"-f", "lavfi", "-i", "sine=frequency=550:sample_rate=48000:duration=1",
                           "-ac", "2", "-c:a", "flac"});
}

// 20 s, so a render of it is still running when the test reacts to its part files.
fs::path long_clip() {
    return ffmpeg_fixture("cut-long.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=20", "-f",
                           "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                           "aac", "-shortest"});
}

// Holds the progress entry for a render. The tracker comes first because entry's initialiser uses
// it.
struct RenderRun {
    ProgressTracker tracker;
    int entry = tracker.add("render", 0);
};

VideoJobSettings fast_video() {
    VideoJobSettings settings;
    settings.preset = 0;
    return settings;
}

// Runs the call and returns the text of its MediaError, after checking that the code is the
// invalid-argument one. If nothing is thrown it returns an empty string, which contains() then
// fails to match. Other exception types pass through and fail the test.
std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), invalid_argument_code);
        return e.what();
    }
    return "";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Segments keep whole frames: a frame that starts before a segment's end passes whole, so a
// rendered segment is longer than its window by at most one frame of its source, and AAC adds
// its encoder's priming frame and a last frame filled up with silence (2 x 1024 samples).
constexpr double aac_frames_s = 2 * 1024 / 44100.0;

// The limits are uneven on purpose: a render may fall short only by 10 ms of rounding, but may run
// over by whole frames, so each caller works out its own allowance.
void expect_length(double seconds, double window_s, double at_most_over_s) {
    EXPECT_GE(seconds, window_s - 0.01);
    EXPECT_LE(seconds, window_s + at_most_over_s);
}

// Decodes the stream and counts the frames that come out, rather than trusting a count stored in
// the container. Unreadable output gives 0.
int decoded_video_frames(const fs::path& file) {
    return std::atoi(
        testing::ffprobe(file, {"-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames", "-of", "default=nw=1:nk=1"})
            .c_str());
}

TEST(CutList, RefusesAnEmptyListAndAnEmptyPartBeforeOpeningAnything) {
    const fs::path clip = testing::clip_mp4();
    // Equal start and end times count as empty, and so does an end before the start. The second
    // row's missing file must be reported as an empty part, not as a failed open, so the whole
    // list is checked before a file is touched. Part numbers in messages start at 1.
    struct Case {
        const char* name;
        std::vector<TimelinePart> parts;
        const char* message;
    } cases[] = {
        {"empty list", {}, "the timeline is empty: nothing to render"},
        {"empty second part",
         {{clip, 0, 500 * ms}, {"/nonexistent/b.mp4", 5000 * ms, 5000 * ms}},
         "timeline part 2 is empty"},
        {"reversed first part", {{clip, 900 * ms, 100 * ms}}, "timeline part 1 is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testing::scratch_folder("cut-empty");
        RenderRun run;
        EXPECT_TRUE(contains(message_of([&] {
                                 render_edit(c.parts, folder / "out.mp4", fast_video(),
                                             &run.tracker, run.entry);
                             }),
                             c.message));
        EXPECT_TRUE(contains(message_of([&] {
                                 render_edit_audio(c.parts, folder / "out.m4a", AudioJobSettings{},
                                                   &run.tracker, run.entry);
                             }),
                             c.message));
        // The valid first part of the second row must not have been rendered and left behind
        // either.
        EXPECT_EQ(files_in(folder), std::vector<std::string>{});
    }
}

TEST(CutList, RefusesASourceWithoutTheRenderedStream) {
    const fs::path folder = testing::scratch_folder("cut-streams");
    const fs::path mp3 = testing::audio_mp3();
    const fs::path clip = testing::clip_mp4();
    const fs::path mute = video_testing::small_video_only();
    RenderRun run;
    // The unsuitable source is second in both calls, so looking at the first part alone would not
    // find it. The message gives the file name without its folder.
    EXPECT_TRUE(contains(message_of([&] {
                             render_edit({{clip, 0, 500 * ms}, {mp3, 0, 500 * ms}},
                                         folder / "out.mp4", fast_video(), &run.tracker, run.entry);
                         }),
                         "'tone.mp3' has no video stream"));
    EXPECT_TRUE(contains(message_of([&] {
                             render_edit_audio({{mp3, 0, 500 * ms}, {mute, 0, 500 * ms}},
                                               folder / "out.m4a", AudioJobSettings{}, &run.tracker,
                                               run.entry);
                         }),
                         "'video-only.mp4' has no audio stream"));
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
}

TEST(CutList, NamesPartsAfterTheOutput) {
    // Only the last extension is replaced, so "clip.vemo-tmp" survives as the stem. The index in
    // the name starts at 0, while log lines and messages count parts from 1.
    EXPECT_EQ(make_part_path("/o/clip.vemo-tmp.mp4", 0, ".mkv"),
              fs::path("/o/clip.vemo-tmp.part0.mkv"));
    EXPECT_EQ(make_part_path("/o/clip.vemo-tmp.mp4", 11, ".mp3"),
              fs::path("/o/clip.vemo-tmp.part11.mp3"));
    // A name without an extension simply gets the part suffix, and an empty extension adds nothing
    // after it.
    EXPECT_EQ(make_part_path("out", 2, ""), fs::path("out.part2"));
}

TEST(CutList, RendersASingleSegmentStraightIntoTheOutput) {
    const fs::path clip = testing::clip_mp4();
    const fs::path folder = testing::scratch_folder("cut-one");
    LogCapture log;
    // Has to be running before the first render, since it must catch files that exist only for a
    // moment.
    FolderWatch watch(folder);
    RenderRun run;
    render_edit({{clip, 200 * ms, 800 * ms}}, folder / "clip.vemo-tmp.mp4", fast_video(),
                &run.tracker, run.entry);
    AudioJobSettings audio;
    audio.codec = AudioCodec::copy;
    render_edit_audio({{testing::audio_mp3(), 500 * ms, 1500 * ms}}, folder / "tone.vemo-tmp.mp3",
                      audio, &run.tracker, run.entry);

    // 15 frames at 25 fps; copied MP3 packets of 26 ms that start inside the window.
    expect_length(format_seconds(folder / "clip.vemo-tmp.mp4"), 0.6, aac_frames_s);
    EXPECT_EQ(decoded_video_frames(folder / "clip.vemo-tmp.mp4"), 15);
    EXPECT_NEAR(format_seconds(folder / "tone.vemo-tmp.mp3"), 1.0, 1152 / 44100.0);
    EXPECT_EQ(log.count("edit", "rendering one part 200000..800000 us of 'clip.mp4'"), 1u);
    // The exact list of names seen is compared, so even a short-lived part file would fail this.
    EXPECT_EQ(watch.names(), (std::vector<std::string>{"clip.vemo-tmp.mp4", "tone.vemo-tmp.mp3"}));
}

TEST(CutList, LetterboxesSegmentsOfDifferentSizesIntoTheLargest) {
    const fs::path standard = grey_clip("4x3.mp4", "320x240", true);
    const fs::path wide = grey_clip("wide.mp4", "320x180", true);
    const fs::path folder = testing::scratch_folder("cut-sizes");
    const fs::path output = folder / "clip.vemo-tmp.mp4";
    LogCapture log;
    FolderWatch watch(folder);
    RenderRun run;
    render_edit({{standard, 0, 500 * ms}, {wide, 0, 500 * ms}}, output, fast_video(), &run.tracker,
                run.entry);

    // The output takes the larger frame, 320x240. The 320x180 source keeps its shape and is
    // centred, which leaves (240 - 180) / 2 = 30 black rows above and below.
    EXPECT_EQ(ffprobe_value(output, "stream=width", "v:0"), "320");
    EXPECT_EQ(ffprobe_value(output, "stream=height", "v:0"), "240");
    expect_length(format_seconds(output), 1.0, 2 * aac_frames_s);
    // At 10 fps each 0.5 s window gives 5 frames, so frames 0 to 4 are from the first source and 5
    // to 9 from the second.
    EXPECT_EQ(decoded_video_frames(output), 10);
    // Frame 7 comes from the wide source: black bars above and below the grey picture.
    const std::vector<std::uint8_t> luma = video_testing::decode_luma(output, 7, 320, 240);
    // Rows 4 and 235 lie inside the bars (0 to 29 and 210 to 239), row 120 in the picture. Grey
    // 0xC8 has a luma near 188 in limited range and black has 16, so 150 and 30 separate them with
    // room to spare.
    EXPECT_LT(video_testing::row_mean(luma, 320, 4), 30);
    EXPECT_GT(video_testing::row_mean(luma, 320, 120), 150);
    EXPECT_LT(video_testing::row_mean(luma, 320, 235), 30);

    EXPECT_EQ(log.count("edit", "part 1/2: 0..500000 us of 'cut-4x3.mp4'"), 1u);
    EXPECT_EQ(log.count("edit", "part 2/2: 0..500000 us of 'cut-wide.mp4'"), 1u);
    EXPECT_EQ(log.count("edit", "joining 2 part(s) into '"), 1u);
    EXPECT_TRUE(watch.saw("clip.vemo-tmp.part0.mkv"));
    EXPECT_TRUE(watch.saw("clip.vemo-tmp.part1.mkv"));
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"clip.vemo-tmp.mp4"});
}

// An encoder that reorders frames (x264 from its "veryfast" preset on) gives its first packet a
// dts before zero. The transcode has the muxer shift every stream to make that dts non-negative,
// so each part's picture starts two frames late and the join holds a hole of that length before
// every part: two 0.5 s segments at 25 fps come out as a 1.12 s video stream in a 1.2 s file.
// Disabled until the transcode keeps its outputs starting at zero.
TEST(CutList, PartsOfAReorderingEncoderJoinWithoutHoles) {
    const fs::path clip = testing::clip_mp4();
    const fs::path folder = testing::scratch_folder("cut-reorder");
    const fs::path output = folder / "clip.vemo-tmp.mp4";
    VideoJobSettings settings;
    settings.hw = HwAccel::none;
    RenderRun run;
    render_edit({{clip, 0, 500 * ms}, {clip, 1000 * ms, 1500 * ms}}, output, settings, &run.tracker,
                run.entry);
    // Frames start every 40 ms, and those at 0, 40, ... 480 ms begin before the 500 ms end: 13 per
    // window, 26 in all, or 26 / 25 = 1.04 s.
    EXPECT_EQ(decoded_video_frames(output), 26);
    expect_length(stream_seconds(output, "v:0"), 1.04, aac_frames_s);
    expect_length(format_seconds(output), 1.04, 2 * aac_frames_s);
}

TEST(CutList, GivesSilenceToASegmentWithoutAudioAlsoWhenCopyingAudio) {
    const fs::path sound = grey_clip("4x3.mp4", "320x240", true);
    const fs::path mute = grey_clip("mute.mp4", "320x240", false);
    // Silence has no source packets to copy, so the copy setting must also give an AAC track that
    // spans both parts.
    for (AudioCodec codec : {AudioCodec::copy, AudioCodec::aac}) {
        SCOPED_TRACE(static_cast<int>(codec));
        const fs::path folder = testing::scratch_folder("cut-mixed-audio");
        const fs::path output = folder / "out.mp4";
        VideoJobSettings settings = fast_video();
        settings.audio_codec = codec;
        RenderRun run;
        render_edit({{sound, 0, 500 * ms}, {mute, 0, 500 * ms}}, output, settings, &run.tracker,
                    run.entry);
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), "aac");
        // Without the added silence the audio stream would end after the first part, at about 0.5
        // s.
        expect_length(stream_seconds(output, "a:0"), 1.0, 2 * aac_frames_s);
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
    }
}

TEST(CutList, AudioPartsKeepTheSourceExtensionWhenCopying) {
    const fs::path mp3 = testing::audio_mp3();
    AudioJobSettings copy;
    copy.codec = AudioCodec::copy;
    // Left at its defaults; the second row below relies on the default codec being AAC.
    AudioJobSettings aac;
    struct Case {
        const char* name;
        std::vector<TimelinePart> parts;
        AudioJobSettings settings;
        const char* output_name;
        std::vector<std::string> parts_seen;
        const char* codec;
        const char* rate;
        double at_most_over_s;
    } cases[] = {
        {"copy",
         {{mp3, 0, 500 * ms}, {mp3, 1000 * ms, 1500 * ms}},
         copy,
         "out.mp3",
         {"out.part0.mp3", "out.part1.mp3"},
         "mp3",
         "44100",
         2 * 1152 / 44100.0},
        {"aac",
         {{mp3, 0, 500 * ms}, {flac_48k(), 0, 500 * ms}},
         aac,
         "out.m4a",
         {"out.part0.wav", "out.part1.wav"},
         "aac",
         "48000",
         // An MP3 frame, a 4608-sample FLAC block, then the AAC frames of the join.
         1152 / 44100.0 + 4608 / 48000.0 + aac_frames_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testing::scratch_folder("cut-audio");
        const fs::path output = folder / c.output_name;
        FolderWatch watch(folder);
        RenderRun run;
        render_edit_audio(c.parts, output, c.settings, &run.tracker, run.entry);
        // Checked through the watch, because the part files no longer exist at this point.
        for (const std::string& part : c.parts_seen)
            EXPECT_TRUE(watch.saw(part)) << part;
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), c.codec);
        EXPECT_EQ(ffprobe_value(output, "stream=sample_rate", "a:0"), c.rate);
        expect_length(format_seconds(output), 1.0, c.at_most_over_s);
        EXPECT_EQ(files_in(folder), std::vector<std::string>{c.output_name});
    }
}

TEST(CutList, RemovesItsPartsWhenALaterSegmentFails) {
    const fs::path clip = testing::clip_mp4();
    const fs::path folder = testing::scratch_folder("cut-fail");
    FolderWatch watch(folder);
    RenderRun run;
    // The second window starts at 5 s in a 2 s clip. Its times are in order, so the check for
    // empty parts lets it through, and the error comes only when that segment is rendered.
    EXPECT_TRUE(contains(message_of([&] {
                             render_edit({{clip, 0, 500 * ms}, {clip, 5000 * ms, 6000 * ms}},
                                         folder / "out.mp4", fast_video(), &run.tracker, run.entry);
                         }),
                         "trim start is past the end of the media"));
    // Shows that the first part really was written, so the empty folder below is the result of
    // cleanup and not of an early refusal.
    EXPECT_TRUE(watch.saw("out.part0.mkv"));
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
}

TEST(CutList, RemovesItsPartsWhenCancelledWhileRendering) {
    const fs::path source = long_clip();
    const fs::path folder = testing::scratch_folder("cut-cancel");
    CancelToken token;
    VideoJobSettings settings = fast_video();
    settings.cancel = &token;
    FolderWatch watch(folder);
    bool second_part_seen = false;
    // Cancels once the second part's file appears, when the first is already on disk. The token is
    // cancelled after 60 s in any case, so a file that never shows up fails the test instead of
    // blocking it.
    std::thread canceller([&] {
        second_part_seen = watch.wait_for("out.part1.mkv", std::chrono::seconds(60));
        token.cancel();
    });
    RenderRun run;
    // The second window is 18 s long, which keeps its render going while the canceller reacts.
    EXPECT_THROW(render_edit({{source, 0, 500 * ms}, {source, 1000 * ms, 19000 * ms}},
                             folder / "out.mp4", settings, &run.tracker, run.entry),
                 CancelledError);
    // Joining first is required: second_part_seen is a plain bool written by the other thread, and
    // only the join makes it right to read here.
    canceller.join();
    EXPECT_TRUE(second_part_seen);
    // Neither the finished first part, nor the half-written second, nor an output may remain.
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
}

} // namespace
} // namespace vemo::ff
