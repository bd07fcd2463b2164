/*
 * Runs transcode_audio on small media fixtures and checks the files it writes, the errors it
 * throws and the progress it reports. A test takes settings from with_codec, adjusts them and
 * hands them to an AudioRun, which owns the tracker entry that the run reports to. The output is
 * then measured with the ffprobe and ffmpeg programs, so the checks do not rest on the engine's
 * own reading code. Settings and progress counts are in microseconds, while the probing helpers
 * return seconds. Each test writes into a scratch folder of its own name.
 */
#include "engine/ops/audio_task.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe;
using testing::ffprobe_value;

// Reads the container's duration, not the stream's. Text that is not a number becomes 0 through
// atof, so a missing duration fails the range checks instead of throwing.
double audio_seconds(const fs::path& file) {
    return std::atof(ffprobe_value(file, "format=duration").c_str());
}

std::string audio_value(const fs::path& file, const std::string& entry) {
    return ffprobe_value(file, "stream=" + entry, "a:0");
}

// Presentation time in seconds of the first audio packet. The read interval "%+#1" makes ffprobe
// stop after one packet, so the output holds a single number for atof.
double first_audio_pts(const fs::path& file) {
    return std::atof(ffprobe(file, {"-select_streams", "a:0", "-show_entries", "packet=pts_time",
                                    "-read_intervals", "%+#1", "-of", "default=nw=1:nk=1"})
                         .c_str());
}

// Decodes through the ffmpeg program to raw 16-bit samples, with the channels interleaved. The
// exit code check is not fatal, so after a failed decode the caller still gets whatever was
// written, possibly nothing.
std::vector<std::int16_t> decode_s16(const fs::path& file) {
    std::string out;
    EXPECT_EQ(
        testing::run_program(
            {"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f", "s16le", "-"}, &out),
        0);
    // Two bytes make one sample; an odd last byte is dropped by the division. The bytes are
    // little-endian and are copied unswapped, so the host has to be little-endian too.
    std::vector<std::int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

// Largest absolute sample over both signs, 0 for an empty vector. The result is an int because
// -32768 gives 32768, which does not fit in 16 bits.
int peak(const std::vector<std::int16_t>& samples) {
    int p = 0;
    for (std::int16_t s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

// A result holder for one run, with its tracker entry.
struct AudioRun {
    // Must stay declared before entry: members are initialised in declaration order, and entry's
    // initialiser calls tracker.add().
    ProgressTracker tracker;
    int entry = tracker.add("job", 0);
    void operator()(const fs::path& in, const fs::path& out, const AudioJobSettings& settings) {
        transcode_audio(in, out, settings, &tracker, entry);
    }
    ProgressTracker::EntryStatus status() const { return tracker.entry_status(entry); }
};

AudioJobSettings with_codec(AudioCodec codec) {
    AudioJobSettings settings;
    settings.codec = codec;
    return settings;
}

// Half a second of the same MP3 goes through each encoder, and the probed codec name, rate and
// channel count must match the table row.
TEST(AudioTask, EveryEncoderWritesItsCodec) {
    struct Case {
        AudioCodec codec;
        const char* extension;
        const char* probed;
        const char* rate;
    };
    // The test asks for no sample rate. Opus does not run at 44100 Hz, so its row expects 48000
    // where the others expect 44100.
    const Case cases[] = {
        {AudioCodec::aac, "m4a", "aac", "44100"},
        {AudioCodec::mp3, "mp3", "mp3", "44100"},
        {AudioCodec::opus, "opus", "opus", "48000"},
        {AudioCodec::flac, "flac", "flac", "44100"},
        {AudioCodec::pcm_s16le, "wav", "pcm_s16le", "44100"},
    };
    const fs::path folder = testing::scratch_folder("at-codecs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probed);
        const fs::path out = folder / (std::string("short.") + c.extension);
        AudioJobSettings settings = with_codec(c.codec);
        settings.end_us = 500000;
        AudioRun run;
        run(testing::audio_mp3(), out, settings);
        EXPECT_EQ(audio_value(out, "codec_name"), c.probed);
        EXPECT_EQ(audio_value(out, "sample_rate"), c.rate);
        EXPECT_EQ(audio_value(out, "channels"), "2");
        // Up to one encoder frame of silence pads the end (FLAC's frames hold 4608 samples).
        EXPECT_GE(audio_seconds(out), 0.45);
        // The worst case is FLAC: 0.5 s plus one frame of 4608 / 44100 = 0.104 s gives 0.604 s,
        // still under this limit.
        EXPECT_LE(audio_seconds(out), 0.65);
    }
}

// The clip also carries video, so a stream count of 1 shows that it was left out, and the
// unchanged aac codec fits a plain packet copy.
TEST(AudioTask, ExtractCopiesOnlyTheAudioStream) {
    const fs::path out = testing::scratch_folder("at-extract") / "sound.m4a";
    AudioRun run;
    run(testing::clip_mp4(), out, with_codec(AudioCodec::copy));
    EXPECT_EQ(ffprobe_value(out, "format=nb_streams"), "1");
    EXPECT_EQ(audio_value(out, "codec_name"), "aac");
    EXPECT_NEAR(audio_seconds(out), 2.0, 0.1);
}

TEST(AudioTask, TranscodeSetsRateAndChannels) {
    const fs::path out = testing::scratch_folder("at-transcode") / "mono.mp3";
    AudioJobSettings settings = with_codec(AudioCodec::mp3);
    settings.sample_rate = 22050;
    settings.channels = 1;
    settings.bitrate_kbps = 64;
    AudioRun run;
    run(testing::clip_mkv(), out, settings);
    EXPECT_EQ(audio_value(out, "codec_name"), "mp3");
    EXPECT_EQ(audio_value(out, "sample_rate"), "22050");
    EXPECT_EQ(audio_value(out, "channels"), "1");
    // An MP3 frame at 22050 Hz holds 576 samples, about 26 ms, so the tolerance covers roughly
    // five frames of encoder delay and padding.
    EXPECT_NEAR(audio_seconds(out), 2.0, 0.15);
}

TEST(AudioTask, VolumeScalesBySixDecibels) {
    const fs::path folder = testing::scratch_folder("at-volume");
    const std::vector<std::int16_t> source = decode_s16(testing::audio_wav());
    // A gain of g dB multiplies samples by 10^(g/20), so 6.0206 dB doubles them and -6.0206 dB
    // halves them.
    for (const double gain : {-6.0206, 6.0206}) {
        SCOPED_TRACE(gain);
        const fs::path out = folder / (gain < 0 ? "quiet.wav" : "loud.wav");
        AudioJobSettings settings = with_codec(AudioCodec::pcm_s16le);
        settings.gain_db = gain;
        AudioRun run;
        run(testing::audio_wav(), out, settings);
        // The doubled case only works while the source peak stays below about half of full scale,
        // since 16-bit output cannot go above 32767 and clipping would lower the ratio.
        const double ratio = static_cast<double>(peak(decode_s16(out))) / peak(source);
        EXPECT_NEAR(ratio, gain < 0 ? 0.5 : 2.0, 0.02);
    }
}

TEST(AudioTask, TrimWindowSetsTheLengthAndTheProgressTotal) {
    const fs::path out = testing::scratch_folder("at-trim") / "middle.m4a";
    AudioJobSettings settings = with_codec(AudioCodec::aac);
    settings.start_us = 500000;
    settings.end_us = 1500000;
    AudioRun run;
    run(testing::audio_mp3(), out, settings);
    EXPECT_NEAR(audio_seconds(out), 1.0, 0.06);
    // The total is the window length, 1500000 - 500000, not the length of the file. The two checks
    // on done then require the count to come close to that total without passing it.
    EXPECT_EQ(run.status().total, 1000000);
    EXPECT_LE(run.status().done, 1000000);
    EXPECT_GT(run.status().done, 900000);
}

TEST(AudioTask, InputThatStartsLateIsTrimmedFromItsOwnStart) {
    // The MPEG-TS capture starts at 10 s; times are measured from there.
    const fs::path folder = testing::scratch_folder("at-late");
    {
        // On the capture's own clock this window is 10.5 s to 11.5 s. Progress has to be counted
        // from the window too: with the 10 s offset left in, done would be far above 1100000.
        AudioJobSettings settings = with_codec(AudioCodec::aac);
        settings.start_us = 500000;
        settings.end_us = 1500000;
        AudioRun run;
        run(testing::clip_ts(), folder / "window.m4a", settings);
        EXPECT_NEAR(audio_seconds(folder / "window.m4a"), 1.0, 0.06);
        EXPECT_EQ(run.status().total, 1000000);
        EXPECT_LE(run.status().done, 1100000);
    }
    {
        // Taken as an absolute time, an end of 1 s would lie before the first packet at 10 s and
        // leave nothing to write.
        AudioJobSettings settings = with_codec(AudioCodec::aac);
        settings.end_us = 1000000;
        AudioRun run;
        run(testing::clip_ts(), folder / "head.m4a", settings);
        EXPECT_NEAR(audio_seconds(folder / "head.m4a"), 1.0, 0.06);
    }
    {
        // Copied packets need their timestamps moved as well; left alone, the first would be near
        // 10 s instead of under 0.1 s.
        AudioRun run;
        run(testing::clip_ts(), folder / "whole.mka", with_codec(AudioCodec::copy));
        EXPECT_LT(first_audio_pts(folder / "whole.mka"), 0.1);
        EXPECT_NEAR(audio_seconds(folder / "whole.mka"), 2.0, 0.1);
        EXPECT_LE(run.status().done, 2100000);
    }
}

TEST(AudioTask, RefusesBadTrimWindowsAndInputsWithoutAudio) {
    const fs::path folder = testing::scratch_folder("at-refuse");
    const fs::path video_only = ffmpeg_fixture(
        "at-video-only.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v",
                              "libx264", "-preset", "ultrafast"});
    struct Case {
        fs::path input;
        std::int64_t start_us;
        std::int64_t end_us;
        int code;
        std::string text;
    };
    // An end of 0 means no end: the third row fails on its start, not on the order of its times.
    // The first row also starts past the end of the media yet expects the order message, so the
    // order check comes first.
    const Case cases[] = {
        {testing::audio_mp3(), 5000000, 5000000, AVERROR(EINVAL),
         "trim end must be after the start time"},
        {testing::audio_mp3(), 1500000, 1000000, AVERROR(EINVAL),
         "trim end must be after the start time"},
        {testing::audio_mp3(), 3000000, 0, AVERROR(EINVAL),
         "trim start is past the end of the media"},
        {video_only, 0, 0, AVERROR_STREAM_NOT_FOUND,
         "no audio stream in '" + video_only.string() + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioJobSettings settings = with_codec(AudioCodec::aac);
        settings.start_us = c.start_us;
        settings.end_us = c.end_us;
        AudioRun run;
        try {
            run(c.input, folder / "x.m4a", settings);
            ADD_FAILURE() << "no error";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.code(), c.code);
            // rfind with position 0 matches only at the start, so the message may go on after the
            // expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
    }
}

TEST(AudioTask, NoneIsRefusedByThePipeline) {
    AudioRun run;
    try {
        run(testing::audio_mp3(), testing::scratch_folder("at-none") / "x.m4a",
            with_codec(AudioCodec::none));
        ADD_FAILURE() << "no error";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), AVERROR_ENCODER_NOT_FOUND);
        EXPECT_EQ(std::string(e.what()).rfind("no audio encoder for 'none'", 0), 0u);
    }
}

TEST(AudioTask, StartWithoutEndCountsTheRestAndVideoPacketsAdvanceProgress) {
    const fs::path out = testing::scratch_folder("at-progress") / "tail.m4a";
    AudioJobSettings settings = with_codec(AudioCodec::aac);
    settings.start_us = 1000000;
    AudioRun run;
    run(testing::clip_mp4(), out, settings);
    // Without an end the total is what remains after the start: the 2 s clip less 1 s.
    EXPECT_EQ(run.status().total, 1000000);
    EXPECT_GT(run.status().done, 900000);
    EXPECT_NEAR(audio_seconds(out), 1.0, 0.06);
}

TEST(AudioTask, EndInsideTheFileStopsReading) {
    const fs::path out = testing::scratch_folder("at-stop") / "head.m4a";
    AudioJobSettings settings = with_codec(AudioCodec::aac);
    settings.end_us = 800000;
    AudioRun run;
    run(testing::clip_mp4(), out, settings);
    // Here the end alone sets the total, 800000 - 0, although the clip lasts 2 s.
    EXPECT_EQ(run.status().total, 800000);
    // Reading stops at the first audio packet past the end; later video is never read.
    EXPECT_LT(run.status().done, 1000000);
    EXPECT_NEAR(audio_seconds(out), 0.8, 0.06);
}

TEST(AudioTask, ConcatListJoinsItsFiles) {
    const fs::path folder = testing::scratch_folder("at-concat");
    const fs::path list = folder / "list.ffconcat";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // list before the run opens it.
    std::ofstream(list) << "ffconcat version 1.0\nfile '" << testing::audio_wav().string()
                        << "'\nfile '" << testing::audio_wav().string() << "'\n";
    AudioJobSettings settings = with_codec(AudioCodec::flac);
    settings.concat_input = true;
    AudioRun run;
    run(list, folder / "joined.flac", settings);
    EXPECT_NEAR(audio_seconds(folder / "joined.flac"), 2.0, 0.1);
}

TEST(AudioTask, CancelBeforeTheFirstPacket) {
    const fs::path out = testing::scratch_folder("at-cancel") / "x.m4a";
    CancelToken token;
    // Cancelling before the run starts makes the outcome independent of timing: no packet is
    // counted, so done stays 0.
    token.cancel();
    AudioJobSettings settings = with_codec(AudioCodec::aac);
    settings.cancel = &token;
    AudioRun run;
    EXPECT_THROW(run(testing::audio_mp3(), out, settings), CancelledError);
    EXPECT_TRUE(fs::exists(out)); // the header was written first
    EXPECT_EQ(run.status().done, 0);
}

TEST(AudioTask, CancelWhileRunning) {
    const fs::path long_tone = ffmpeg_fixture(
        "at-long.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
                        "-c:a", "pcm_s16le"});
    const fs::path out = testing::scratch_folder("at-cancel-run") / "x.flac";
    CancelToken token;
    AudioJobSettings settings = with_codec(AudioCodec::flac);
    settings.cancel = &token;
    AudioRun run;
    std::atomic<bool> stop{false};
    // Cancels only once some progress is visible, so the cancel lands in the middle of the work.
    // This thread reads the tracker entry while the run updates it, so the tracker has to allow
    // both at once.
    std::thread canceller([&] {
        while (!stop && run.status().done == 0)
            std::this_thread::yield();
        token.cancel();
    });
    EXPECT_THROW(run(long_tone, out, settings), CancelledError);
    // Frees the canceller if the run ended without any progress; its loop would otherwise spin
    // forever and join() would hang.
    stop = true;
    canceller.join();
    EXPECT_GT(run.status().done, 0);
    // Stopping short of the total shows that the run was interrupted. The 30 s tone gives the
    // canceller time to act before the work is finished.
    EXPECT_LT(run.status().done, run.status().total);
}

} // namespace
} // namespace vemo::ff
