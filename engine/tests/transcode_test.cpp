/*
 * Runs whole transcodes on fixture clips and judges each written file from outside: ffprobe reads
 * streams and durations, the MP4 box order shows where the index lies, and raw bytes show which
 * encoder ran. A typical test starts from the same fast software settings, changes only the fields
 * it is about, and passes them to a helper that registers a progress entry before it starts the
 * operation. Times in the settings and in the tracker are microseconds, while ffprobe answers in
 * seconds. Failing and cancelled runs must throw and leave no output file behind.
 */
#include "engine/ff/media_error.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/cancel.h"
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe;
using testing::ffprobe_value;
using testing::scratch_folder;
using video_testing::LogCapture;

// Preset 0 is the fastest step of the preset scale, and ruling out hardware keeps the result the
// same on machines with and without a GPU. Tests change single fields on the returned copy.
VideoJobSettings quick_settings() {
    VideoJobSettings s;
    s.preset = 0;
    s.hw = HwAccel::none;
    return s;
}

// Reads one number from ffprobe. If several lines come back, std::stod takes the number at the
// start and ignores the rest.
double probe_double(const fs::path& file, const std::string& entries,
                    const std::string& selector = "") {
    const std::string text = ffprobe_value(file, entries, selector);
    // ffprobe prints "N/A" for a field it does not know. The -1 returned for that, or for no text
    // at all, lies outside the tolerances used here, so a missing duration fails the comparison
    // rather than passing as 0.
    return text.empty() || text == "N/A" ? -1.0 : std::stod(text);
}

// Holds the tracker together with the entry's id, so a test can still read the progress after the
// run has ended.
struct Outcome {
    ProgressTracker tracker;
    int entry = 0;
};

// Runs the operation with a fresh tracker entry; the tracker outlives the call for inspection.
void transcode(const fs::path& in, const fs::path& out, const VideoJobSettings& s,
               Outcome* outcome = nullptr) {
    // Used when the caller passes no outcome. It lives until this function returns, so the pointer
    // handed to the operation stays valid for the whole run.
    Outcome local;
    Outcome& o = outcome ? *outcome : local;
    // The entry starts with a total of 0. The operation sets the real total once it knows the
    // length, which the trim test below checks.
    o.entry = o.tracker.add(in.filename().string(), 0);
    transcode_video(in, out, s, &o.tracker, o.entry);
}

// Stream buffer iterators copy the bytes without skipping white space, and binary mode prevents
// newline translation. A file that cannot be opened gives an empty string.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the width is set, so the height must follow from the input's shape: 1080 * 1280 / 1920 =
// 720.
TEST(TranscodeVideo, ScalesAFullHdInputToTheRequestedWidth) {
    const fs::path out = scratch_folder("tv") / "720.mp4";
    VideoJobSettings s = quick_settings();
    s.width = 1280;
    transcode(video_testing::hd_clip(), out, s);
    // ffprobe prints one value per line in its own field order, so the expected text depends on
    // the codec name coming before the sizes.
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name,width,height", "v:0"), "h264\n1280\n720");
    EXPECT_EQ(ffprobe_value(out, "stream=index", "a"), ""); // the input has no audio
}

// Cuts 10 s to 20 s out of a longer clip. The container and both streams are measured separately,
// since a container length can look right while one stream is short.
TEST(TranscodeVideo, TrimOfALongClipHasTheTrimmedLengthAndReportsProgress) {
    const fs::path out = scratch_folder("tv") / "trim.mp4";
    VideoJobSettings s = quick_settings();
    s.start_us = 10'000'000;
    s.end_us = 20'000'000;
    Outcome o;
    transcode(video_testing::long_clip(), out, s, &o);
    EXPECT_NEAR(probe_double(out, "format=duration"), 10.0, 0.25);
    EXPECT_NEAR(probe_double(out, "stream=duration", "v:0"), 10.0, 0.25);
    EXPECT_NEAR(probe_double(out, "stream=duration", "a:0"), 10.0, 0.25);
    // Timestamps must be moved back by the trim start. Without that shift the first picture would
    // sit at about 10 s instead of 0.
    EXPECT_NEAR(probe_double(out, "stream=start_time", "v:0"), 0.0, 0.05);
    const auto status = o.tracker.entry_status(o.entry);
    // The total is the trimmed length, not the input's: 20'000'000 - 10'000'000 = 10'000'000. Done
    // must reach it exactly.
    EXPECT_EQ(status.total, 10'000'000);
    EXPECT_EQ(status.done, 10'000'000);
    // The operation reports progress but does not mark the entry finished; that step is left to
    // its caller.
    EXPECT_FALSE(status.finished);
}

// A copied stream cannot be cut at an arbitrary picture, because pictures between key frames need
// earlier ones to decode. The output therefore has to begin with a key frame, moved to about time
// zero.
TEST(TranscodeVideo, CopyTrimStartsAtAKeyFrameNearZero) {
    const fs::path out = scratch_folder("tv") / "copy.mkv";
    VideoJobSettings s = quick_settings();
    s.video_codec = VideoCodec::copy;
    s.audio_codec = AudioCodec::copy;
    s.start_us = 10'000'000;
    s.end_us = 14'000'000;
    transcode(video_testing::long_clip(), out, s);
    // The interval "%+#1" makes ffprobe stop after one packet, and "p=0" drops the section name,
    // so the answer looks like "0.000000,K__": the time, a comma, then the flags.
    const std::string first =
        ffprobe(out, {"-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries",
                      "packet=pts_time,flags", "-of", "csv=p=0"});
    // The lines below split at this comma, so the test stops here if ffprobe gave no packet.
    ASSERT_NE(first.find(','), std::string::npos) << first;
    EXPECT_NEAR(std::stod(first.substr(0, first.find(','))), 0.0, 0.05) << first;
    // The first flag character is K for a key packet.
    EXPECT_EQ(first.substr(first.find(',') + 1, 1), "K") << first;
    // The tolerance is wider than for a re-encode, because a copy can only cut between whole
    // packets.
    EXPECT_NEAR(probe_double(out, "format=duration"), 4.0, 0.3);
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "aac");
}

// Needs a machine where no hardware device can be opened, since the log line about falling back is
// part of what is checked.
TEST(TranscodeVideo, AutomaticHardwareFallsBackToLibx264) {
    const fs::path out = scratch_folder("tv") / "auto.mp4";
    VideoJobSettings s = quick_settings();
    s.hw = HwAccel::automatic;
    // Must exist before the run starts, or the lines counted below would not be captured.
    LogCapture log;
    transcode(video_testing::small_video_only(), out, s);
    EXPECT_EQ(log.count("hw", "no hardware device available for 'auto'; using software"), 1u);
    // A bit rate of 0 in this line means that quality mode was used, as the settings ask for no
    // rate.
    EXPECT_EQ(log.count("video", "encoder=libx264 160x120 fmt=yuv420p fps=10.000 bitrate=0"), 1u);
    EXPECT_EQ(log.count("video", "finished '"), 1u);
    // libx264 signs its stream; nothing else writes this.
    EXPECT_NE(file_bytes(out).find("x264 - core"), std::string::npos);
}

// The "moov" box holds the index and "mdat" the media data. A player reading from the network can
// start early only if the index comes first.
TEST(TranscodeVideo, FaststartPutsTheIndexFirstInMp4Outputs) {
    const fs::path folder = scratch_folder("tv");
    VideoJobSettings s = quick_settings();
    s.faststart = true;
    // The upper-case extension checks that the choice of container and of index placement ignores
    // case.
    transcode(video_testing::small_video_only(), folder / "FAST.MP4", s);
    const auto fast = video_testing::mp4_boxes(folder / "FAST.MP4");
    // Checked first because a negative position would also satisfy the less-than comparison on the
    // next line.
    ASSERT_GE(video_testing::box_position(fast, "moov"), 0);
    EXPECT_LT(video_testing::box_position(fast, "moov"), video_testing::box_position(fast, "mdat"));

    s.faststart = false;
    transcode(video_testing::small_video_only(), folder / "plain.mp4", s);
    const auto plain = video_testing::mp4_boxes(folder / "plain.mp4");
    // Without the option the index follows the data, as the muxer knows its contents only after
    // the last packet. This also shows that the first half did not pass by default.
    EXPECT_GT(video_testing::box_position(plain, "moov"),
              video_testing::box_position(plain, "mdat"));

    // The option has no meaning for Matroska. It must be ignored there and not fail the run.
    s.faststart = true;
    transcode(video_testing::small_video_only(), folder / "other.mkv", s);
    EXPECT_EQ(ffprobe_value(folder / "other.mkv", "format=format_name"), "matroska,webm");
}

// The decision rests on the last extension alone, in any case. "mp4" is a bare name without an
// extension, and "f.mp4.part" ends in ".part", so neither counts.
TEST(TranscodeVideo, FaststartTargets) {
    EXPECT_TRUE(is_faststart_target("a.mp4"));
    EXPECT_TRUE(is_faststart_target("/x/B.MP4"));
    EXPECT_TRUE(is_faststart_target("c.Mov"));
    EXPECT_TRUE(is_faststart_target("d.m4v"));
    EXPECT_FALSE(is_faststart_target("e.mkv"));
    EXPECT_FALSE(is_faststart_target("mp4"));
    EXPECT_FALSE(is_faststart_target("f.mp4.part"));
}

TEST(TranscodeVideo, CancelBeforeTheFirstPacketLeavesNoOutput) {
    // AV1 too: an SVT-AV1 encoder closed before its first picture must not hang.
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::av1}) {
        const fs::path out = scratch_folder("tv") / "cancelled.mkv";
        // The token is cancelled from the start, so the run has to notice it before any packet is
        // processed. The settings hold only its address, so it must outlive the call.
        CancelToken cancel{true};
        VideoJobSettings s = quick_settings();
        s.video_codec = codec;
        s.cancel = &cancel;
        EXPECT_THROW(transcode(video_testing::small_video_only(), out, s), CancelledError);
        // Even an output that was opened before the cancel was noticed must be gone.
        EXPECT_FALSE(fs::exists(out));
    }
}

// A second thread cancels once one second of media is done, which puts the cancel in the middle of
// real encoding.
TEST(TranscodeVideo, CancelDuringTheRunLeavesNoOutput) {
    const fs::path out = scratch_folder("tv") / "cancelled.mp4";
    CancelToken token;
    VideoJobSettings s = quick_settings();
    s.width = 1280;
    s.preset = 8; // slow enough that the cancel lands long before the end
    s.cancel = &token;
    Outcome o;
    // The entry is added here and not through the helper above, because the watcher needs its id
    // before the run begins.
    o.entry = o.tracker.add("long", 0);
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        // Polls until 1'000'000 microseconds of media are done. The stop flag is the way out if
        // the run ends before it gets that far; otherwise the join below would wait forever.
        while (!stop && o.tracker.entry_status(o.entry).done < 1'000'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        token.cancel();
    });
    try {
        transcode_video(video_testing::long_clip(), out, s, &o.tracker, o.entry);
        // Reached only if the run returned normally, which means the cancel came too late or was
        // ignored.
        ADD_FAILURE() << "the run was not cancelled";
    } catch (const CancelledError& e) {
        EXPECT_STREQ(e.what(), "operation cancelled");
    }
    // Set before the join, so the watcher leaves its loop whatever progress it last saw. The join
    // must come before the token and the tracker go out of scope, as the thread uses both.
    stop = true;
    watcher.join();
    // The clip is 30 s long, so less than 30'000'000 done shows that the run stopped early.
    EXPECT_LT(o.tracker.entry_status(o.entry).done, 30'000'000);
    EXPECT_FALSE(fs::exists(out));
}

// MPEG-TS captures start their clock late (here at 10 s): the output must still start at 0 with
// audio and video together, keep its length, and trim by media time.
TEST(TranscodeVideo, LateStartingSourcesKeepSyncLengthAndTrim) {
    const fs::path ts = testing::clip_ts();
    // Guards the fixture: with a clip that starts near 0 the checks below would pass without
    // testing anything.
    ASSERT_GT(probe_double(ts, "format=start_time"), 9.0);
    // One picture at 25 per second lasts 0.04 s, the unit for the tolerances in this test.
    const double frame = 1.0 / 25;
    const double in_duration = probe_double(ts, "format=duration");
    {
        const fs::path out = scratch_folder("tv") / "ts.mp4";
        transcode(ts, out, quick_settings());
        const double v = probe_double(out, "stream=start_time", "v:0");
        const double a = probe_double(out, "stream=start_time", "a:0");
        EXPECT_NEAR(v, 0.0, frame);
        EXPECT_NEAR(a, v, frame);
        EXPECT_NEAR(probe_double(out, "format=duration"), in_duration, frame);
        EXPECT_NEAR(probe_double(out, "stream=duration", "v:0"),
                    probe_double(ts, "stream=duration", "v:0"), frame);
    }
    {
        const fs::path out = scratch_folder("tv") / "ts-trim.mp4";
        VideoJobSettings s = quick_settings();
        // Half a second to one and a half seconds counted from the media's own start, which on
        // this file's clock is about 10.5 s to 11.5 s. Trimming by raw timestamps would find
        // nothing in that range.
        s.start_us = 500'000;
        s.end_us = 1'500'000;
        Outcome o;
        transcode(ts, out, s, &o);
        EXPECT_NEAR(probe_double(out, "stream=duration", "v:0"), 1.0, frame);
        EXPECT_NEAR(probe_double(out, "stream=duration", "a:0"), 1.0, 2 * frame);
        // The first kept picture lies up to a frame after the trim start; the aac encoder's
        // 1024-sample delay also counts in the audio's start.
        EXPECT_NEAR(probe_double(out, "stream=start_time", "a:0"),
                    probe_double(out, "stream=start_time", "v:0"),
                    frame + 1024.0 / probe_double(out, "stream=sample_rate", "a:0"));
        // Progress follows the trimmed length: 1'500'000 - 500'000.
        EXPECT_EQ(o.tracker.entry_status(o.entry).done, 1'000'000);
    }
    {
        const fs::path out = scratch_folder("tv") / "ts-copy.mkv";
        VideoJobSettings s = quick_settings();
        // Only the video is copied here. Its packets keep the source's timing while the audio goes
        // through its own settings, so both still have to be moved to the same zero.
        s.video_codec = VideoCodec::copy;
        transcode(ts, out, s);
        EXPECT_NEAR(probe_double(out, "stream=start_time", "v:0"), 0.0, frame);
        EXPECT_NEAR(probe_double(out, "stream=start_time", "a:0"), 0.0, frame);
        EXPECT_NEAR(probe_double(out, "format=duration"), in_duration, 2 * frame);
    }
}

// Covers each codec in a container that accepts it. A rate of 0 selects quality mode, and the 300
// kbps rows run AV1 and VP9 through bit-rate mode as well.
TEST(TranscodeVideo, EveryVideoCodecEncodes) {
    const struct {
        VideoCodec codec;
        AudioCodec audio;
        const char* file;
        int kbps;
        const char* codec_name;
        const char* audio_name;
    } cases[] = {
        {VideoCodec::h264, AudioCodec::aac, "h264.mp4", 0, "h264", "aac"},
        {VideoCodec::hevc, AudioCodec::aac, "hevc.mp4", 0, "hevc", "aac"},
        {VideoCodec::av1, AudioCodec::opus, "av1.mkv", 0, "av1", "opus"},
        {VideoCodec::av1, AudioCodec::opus, "av1-rate.mkv", 300, "av1", "opus"},
        {VideoCodec::vp9, AudioCodec::opus, "vp9.webm", 0, "vp9", "opus"},
        {VideoCodec::vp9, AudioCodec::opus, "vp9-rate.webm", 300, "vp9", "opus"},
    };
    for (const auto& c : cases) {
        const fs::path out = scratch_folder("tv") / c.file;
        VideoJobSettings s = quick_settings();
        s.video_codec = c.codec;
        s.audio_codec = c.audio;
        s.video_bitrate_kbps = c.kbps;
        // Holds each encoder to a small share of the machine.
        s.threads = 2;
        transcode(testing::clip_mp4(), out, s);
        EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "v:0"), c.codec_name) << c.file;
        EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), c.audio_name) << c.file;
        // The source lasts 2 s. The margin leaves room for codec delay and padding, which differ
        // between the rows.
        EXPECT_NEAR(probe_double(out, "format=duration"), 2.0, 0.15) << c.file;
    }
}

TEST(TranscodeVideo, AudioOnlyInputIsConvertedAndStopsAtTheTrimEnd) {
    const fs::path out = scratch_folder("tv") / "tone.m4a";
    VideoJobSettings s = quick_settings();
    // Only the end is set, so the kept part runs from the start of the sound to 1 s. With no video
    // to follow, the audio alone has to stop the run.
    s.end_us = 1'000'000;
    transcode(testing::audio_mp3(), out, s);
    // No stream selector is given, so a second stream would add a line. The single word shows that
    // no video stream was made.
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "audio");
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "aac");
    EXPECT_NEAR(probe_double(out, "format=duration"), 1.0, 0.1);
}

TEST(TranscodeVideo, SilentTrackForVideoWithoutAudio) {
    const fs::path input = video_testing::small_video_only(); // 2 s at 10 fps
    {
        const fs::path out = scratch_folder("tv") / "silent.mp4";
        VideoJobSettings s = quick_settings();
        s.silent_audio = true;
        transcode(input, out, s);
        EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "aac");
        EXPECT_EQ(ffprobe_value(out, "stream=sample_rate", "a:0"), "48000");
        // Whole aac frames up to the last video packet's time (1.9 s) plus one frame time; the
        // probed duration also counts the encoder's 1024-sample delay.
        const double frame = 1024.0 / 48000;
        const double audio = probe_double(out, "stream=duration", "a:0");
        EXPECT_LE(audio, 2.0 + frame + 1e-6);
        EXPECT_GE(audio, 2.0 - frame);
        std::string err;
        // Decodes the new track and lets the volumedetect filter print its peak to standard error.
        // It reports -91.0 dB when the samples are all zero.
        testing::run_program({"ffmpeg", "-hide_banner", "-nostdin", "-i", out.string(), "-map",
                              "0:a", "-af", "volumedetect", "-f", "null", "-"},
                             nullptr, &err);
        EXPECT_NE(err.find("max_volume: -91.0 dB"), std::string::npos) << err;
    }
    {
        const fs::path out = scratch_folder("tv") / "mute.mp4";
        VideoJobSettings s = quick_settings();
        s.silent_audio = true;
        // Asking for no audio wins over asking for a silent track.
        s.audio_codec = AudioCodec::none;
        transcode(input, out, s);
        EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video");
    }
}

// The settings object is carried from step to step, and later steps read files made by earlier
// ones, so the order matters.
TEST(TranscodeVideo, RotationAndFlipBecomeDisplayMetadata) {
    const fs::path folder = scratch_folder("tv");
    const fs::path input = video_testing::small_video_only();
    // Gives empty text when the stream carries no rotation.
    const auto rotation = [](const fs::path& file) {
        return ffprobe_value(file, "stream_side_data=rotation", "v:0");
    };
    VideoJobSettings s = quick_settings();
    // 90 turns the shown picture clockwise, as a phone's portrait: FFmpeg reads that as -90.
    s.rotate = 90;
    transcode(input, folder / "r90.mp4", s);
    EXPECT_EQ(rotation(folder / "r90.mp4"), "-90");
    // The coded size is unchanged, so the turn lives in metadata alone and the pixels were not
    // touched.
    EXPECT_EQ(ffprobe_value(folder / "r90.mp4", "stream=width,height", "v:0"), "160\n120");

    s.video_codec = VideoCodec::copy;
    // A copy can be turned too, because only metadata changes. 270 clockwise is the same as 90
    // counter-clockwise, which is how FFmpeg reports it.
    s.rotate = 270;
    transcode(input, folder / "r270-copy.mov", s);
    EXPECT_EQ(rotation(folder / "r270-copy.mov"), "90");

    // No orientation asked: a re-encode and a copy keep the input's.
    s.rotate = 0;
    transcode(folder / "r90.mp4", folder / "kept-copy.mp4", s);
    EXPECT_EQ(rotation(folder / "kept-copy.mp4"), "-90");
    s.video_codec = VideoCodec::h264;
    transcode(folder / "r90.mp4", folder / "kept.mp4", s);
    EXPECT_EQ(rotation(folder / "kept.mp4"), "-90");

    // The codec is h264 again and the rotation 0 at this point, so the mirror is the only
    // orientation asked for.
    s.flip = Flip::horizontal;
    transcode(input, folder / "flip.mp4", s);
    const std::string matrix =
        ffprobe_value(folder / "flip.mp4", "stream_side_data=displaymatrix", "v:0");
    // Matrix entries are 16.16 fixed point, so -65536 is -1.0: an axis is reversed.
    EXPECT_NE(matrix.find("-65536"), std::string::npos) << matrix;

    // FFmpeg 5.1's Matroska muxer drops the display matrix, so the pixels are turned instead.
    s.flip = Flip::none;
    s.rotate = 90;
    LogCapture log;
    transcode(input, folder / "r90.mkv", s);
    EXPECT_EQ(rotation(folder / "r90.mkv"), "");
    // Width and height have changed places, and no rotation is left for a player to apply a second
    // time.
    EXPECT_EQ(ffprobe_value(folder / "r90.mkv", "stream=width,height", "v:0"), "120\n160");
    EXPECT_EQ(log.count("video", "turning the picture upright (90 degrees) for the 'matroska'"),
              1u);
}

TEST(TranscodeVideo, ConcatListInputJoinsItsFiles) {
    const fs::path folder = scratch_folder("tv");
    const fs::path list = folder / "list.ffconcat";
    {
        // The block closes the list file, which flushes it before the transcode reads it.
        std::ofstream out(list);
        out << "ffconcat version 1.0\n";
        for (int i = 0; i < 2; ++i)
            out << "file '" << testing::clip_mp4().string() << "'\n";
    }
    VideoJobSettings s = quick_settings();
    s.concat_input = true;
    transcode(list, folder / "joined.mp4", s);
    // The same 2 s clip is listed twice, so the joined length is 4 s.
    EXPECT_NEAR(probe_double(folder / "joined.mp4", "format=duration"), 4.0, 0.15);
}

// An end equal to the start keeps nothing. A start of 2 s is already the end of the 2 s clip,
// where an end of 0 means no end was set. The subtitle file opens as media but has neither audio
// nor video.
TEST(TranscodeVideo, InvalidTrimsAndMissingStreamsFailWithoutAnOutput) {
    const fs::path folder = scratch_folder("tv");
    const fs::path srt = folder / "only.srt";
    {
        std::ofstream out(srt);
        out << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    }
    const struct {
        fs::path input;
        std::int64_t start_us, end_us;
        int code;
        std::string prefix;
    } cases[] = {
        {testing::clip_mp4(), 1'000'000, 1'000'000, AVERROR(EINVAL),
         "trim end must be after the start time: "},
        {testing::clip_mp4(), 2'000'000, 0, AVERROR(EINVAL),
         "trim start is past the end of the media: "},
        {srt, 0, 0, AVERROR_STREAM_NOT_FOUND, "no audio or video stream in '" + srt.string() + "'"},
    };
    for (const auto& c : cases) {
        const fs::path out = folder / "never.mp4";
        VideoJobSettings s = quick_settings();
        s.start_us = c.start_us;
        s.end_us = c.end_us;
        try {
            transcode(c.input, out, s);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.prefix;
        } catch (const MediaError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            // A reverse search limited to position 0 is a starts-with test; the rest of the
            // message may vary.
            EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
        }
        EXPECT_FALSE(fs::exists(out)) << c.prefix;
    }
}

// A whole 30 s clip through a re-encode of both streams: no drift between the streams and no
// lost length over the run.
TEST(TranscodeSlow, LongClipKeepsItsLengthAndSync) {
    const fs::path out = scratch_folder("tv") / "long.webm";
    VideoJobSettings s = quick_settings();
    s.video_codec = VideoCodec::vp9;
    s.audio_codec = AudioCodec::opus;
    s.width = 320;
    s.height = 180;
    s.letterbox = true;
    s.threads = 2;
    Outcome o;
    transcode(video_testing::long_clip(), out, s, &o);
    // The clip has 5 pictures per second, so one lasts 0.2 s and 30 s must give 30 * 5 = 150.
    const double frame = 1.0 / 5;
    EXPECT_NEAR(probe_double(out, "format=duration"), 30.0, frame);
    EXPECT_EQ(video_testing::count_frames(out), 150);
    EXPECT_EQ(ffprobe_value(out, "stream=width,height", "v:0"), "320\n180");
    // The interval "29%" reads from 29 s to the end, which avoids listing every packet.
    const std::string last_video =
        ffprobe(out, {"-select_streams", "v:0", "-read_intervals", "29%", "-show_entries",
                      "packet=pts_time", "-of", "csv=p=0"});
    const std::string last_audio =
        ffprobe(out, {"-select_streams", "a:0", "-read_intervals", "29%", "-show_entries",
                      "packet=pts_time", "-of", "csv=p=0"});
    // Takes the last line's number. The search begins before the final character, so a closing
    // newline is not taken for the separator: "29.6\n29.8\n" gives 29.8. With a single line
    // nothing is found, and the +1 wraps to position 0.
    const auto last_of = [](const std::string& lines) {
        return std::stod(lines.substr(lines.find_last_of('\n', lines.size() - 2) + 1));
    };
    // The last of 150 pictures starts at 149 * 0.2 = 29.8 s. Audio packets are shorter, so the
    // last one begins close to 30 s.
    EXPECT_NEAR(last_of(last_video), 29.8, 0.01);
    EXPECT_NEAR(last_of(last_audio), 30.0, 0.1);
    EXPECT_EQ(o.tracker.entry_status(o.entry).done, o.tracker.entry_status(o.entry).total);
}

} // namespace
} // namespace vemo::ff
