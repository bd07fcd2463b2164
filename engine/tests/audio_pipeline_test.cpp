/*
 * Checks audio transcoding and silent tracks on small generated media, mostly by probing or
 * decoding the written file with the ffmpeg and ffprobe programs and comparing numbers. Whole jobs
 * go through run_audio, while other tests build a pipeline or a silent track on bare FFmpeg
 * contexts to look at the encoder itself. LogCapture adds the log lines as further evidence; it
 * takes over the sink of the process-wide logger, so only one may live at a time and it must exist
 * before the work whose lines are counted. Each test writes into a scratch folder of its own, and
 * generated inputs come from named fixtures.
 */
#include "engine/ops/audio_pipeline.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ops/audio_task.h"
#include "engine/runtime/logger.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe;
using testing::ffprobe_value;

// Collects the lines of the process-wide logger while it lives.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so the object must outlive its registration. The
    // lock covers lines that arrive on another thread than the test's.
    LogCapture() {
        Logger::instance().set_sink(
            [this](LogLevel level, std::string_view category, std::string_view text) {
                std::lock_guard lock(mutex_);
                lines_.push_back({level, std::string(category), std::string(text)});
            });
    }
    // Flushing first delivers the lines still queued while the members exist; then the sink is
    // taken away so that no later line reaches a dead object.
    ~LogCapture() {
        Logger::instance().flush();
        Logger::instance().set_sink(nullptr);
    }
    int count(LogLevel level, const std::string& category, const std::string& text) {
        return matching(level, category, text, false);
    }
    int count_prefix(LogLevel level, const std::string& category, const std::string& prefix) {
        return matching(level, category, prefix, true);
    }

private:
    int matching(LogLevel level, const std::string& category, const std::string& text,
                 bool prefix) {
        // The flush has to come before the lock: the sink takes the same mutex, so waiting for it
        // with the mutex held could deadlock.
        Logger::instance().flush();
        std::lock_guard lock(mutex_);
        int n = 0;
        // A reverse search from position 0 can match only at the start, which makes it a prefix
        // test.
        for (const auto& line : lines_)
            if (line.level == level && line.category == category &&
                (prefix ? line.text.rfind(text, 0) == 0 : line.text == text))
                ++n;
        return n;
    }

    struct Line {
        LogLevel level;
        std::string category;
        std::string text;
    };
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// 1 s of a 48 kHz mono tone in Matroska blocks of exactly 4800 samples (100 ms), so decoded
// frames start at known times.
fs::path tone_in_100ms_blocks() {
    // One second is 48000 samples, which divide evenly into ten blocks starting at 0, 100, ... 900
    // ms.
    return ffmpeg_fixture("ap-blocks.mka",
                          {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                           "-af", "asetnsamples=n=4800", "-c:a", "pcm_s16le"});
}

fs::path surround_tone() {
    // The pan filter copies the mono tone into all six channels.
    return ffmpeg_fixture("ap-surround.wav",
                          {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.5",
                           "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a",
                           "pcm_s16le"});
}

// Decoded samples as signed 16-bit, all channels interleaved.
std::vector<std::int16_t> decode_s16(const fs::path& file) {
    std::string out;
    const int rc = testing::run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f", "s16le", "-"}, &out);
    EXPECT_EQ(rc, 0) << file;
    // The bytes are copied as they are, which gives the right values where the host is
    // little-endian like the s16le output.
    std::vector<std::int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

// Entries that begin with "stream" need a stream selector, container entries take none. Text that
// is no number becomes 0, so a failed probe shows up as a failed range check in the test.
double probe_seconds(const fs::path& file, const std::string& entry = "format=duration") {
    return std::atof(
        ffprobe_value(file, entry, entry.rfind("stream", 0) == 0 ? "a:0" : "").c_str());
}

void run_audio(const fs::path& in, const fs::path& out, AudioJobSettings settings) {
    ProgressTracker tracker;
    const int entry = tracker.add("job", 0);
    transcode_audio(in, out, settings, &tracker, entry);
}

// An input and an output context for building a pipeline without running a job.
struct Contexts {
    InputFormatPtr input;
    OutputFormatPtr output;
    int stream = -1;

    Contexts(const fs::path& in, const fs::path& out) : input(open_input(in.string())) {
        AVFormatContext* raw = nullptr;
        // With no format given, the extension of `out` picks the muxer. No file is opened here, so
        // encoder settings can be inspected without writing anything.
        avformat_alloc_output_context2(&raw, nullptr, nullptr, out.string().c_str());
        output.reset(raw);
        stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
};

TEST(AudioCodecTable, EncodersIdsAndBitrateRanges) {
    EXPECT_STREQ(audio_encoder_name(AudioCodec::mp3), "libmp3lame");
    EXPECT_STREQ(audio_encoder_name(AudioCodec::opus), "libopus");
    EXPECT_STREQ(audio_encoder_name(AudioCodec::copy), "");
    // A value outside the enumeration must give the empty name too.
    EXPECT_STREQ(audio_encoder_name(static_cast<AudioCodec>(42)), "");
    EXPECT_EQ(audio_codec_id(AudioCodec::pcm_s16le), AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(audio_codec_id(AudioCodec::none), AV_CODEC_ID_NONE);
    // Values above a codec's range come down to its top, and FLAC's pass unchanged. Opus keeps 6
    // here although the pipeline test below expects 7 to become 8, so that floor is not part of
    // this function.
    EXPECT_EQ(clamp_audio_bitrate(AudioCodec::aac, 600), 512);
    EXPECT_EQ(clamp_audio_bitrate(AudioCodec::mp3, 321), 320);
    EXPECT_EQ(clamp_audio_bitrate(AudioCodec::opus, 6), 6);
    EXPECT_EQ(clamp_audio_bitrate(AudioCodec::flac, 9999), 9999);
    // This also fails when the linked FFmpeg was built without one of these encoders.
    for (AudioCodec codec : {AudioCodec::aac, AudioCodec::mp3, AudioCodec::opus, AudioCodec::flac,
                             AudioCodec::pcm_s16le})
        EXPECT_NE(find_audio_encoder(codec), nullptr) << audio_encoder_name(codec);
}

TEST(AudioPipeline, BitrateIsClampedWithAWarningOnlyWhenItChanges) {
    struct Case {
        AudioCodec codec;
        int requested;
        int expected; // 0: none set (FLAC's encoder then reports its own estimate)
        const char* warning;
    };
    // The rows cover a value below the range, one above it, one below the pipeline's floor for
    // Opus, one that fits, and a codec for which 0 is not clamped.
    const Case cases[] = {
        {AudioCodec::aac, 0, 8, "audio bitrate clamped to 8 kbps for 'aac'"},
        {AudioCodec::mp3, 400, 320, "audio bitrate clamped to 320 kbps for 'mp3'"},
        {AudioCodec::opus, 7, 8, "audio bitrate clamped to 8 kbps for 'opus'"},
        {AudioCodec::aac, 128, 128, nullptr},
        {AudioCodec::flac, 0, 0, nullptr},
    };
    const fs::path folder = testing::scratch_folder("ap-bitrate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        // Created anew for each row, so that the counts start at zero.
        LogCapture log;
        Contexts ctx(testing::audio_wav(), folder / "out.mka");
        AudioOptions options;
        options.codec = c.codec;
        options.bitrate_kbps = c.requested;
        AudioStreamPipeline pipeline(ctx.input.get(), ctx.stream, ctx.output.get(), options, 0);
        if (c.expected > 0) {
            EXPECT_EQ(pipeline.encoder_context()->bit_rate, std::int64_t{c.expected} * 1000);
        }
        // Counting by prefix also catches a second warning or one with other numbers; the exact
        // text is compared afterwards.
        EXPECT_EQ(log.count_prefix(LogLevel::warning, "audio", "audio bitrate clamped"),
                  c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_EQ(log.count(LogLevel::warning, "audio", c.warning), 1);
        }
    }
}

TEST(AudioPipeline, SurroundIntoStereoOnlyEncoderIsDownmixedWithInfoLine) {
    LogCapture log;
    const fs::path out = testing::scratch_folder("ap-downmix") / "stereo.mp3";
    AudioJobSettings settings;
    // No channel count is set, so the reduction has to happen without the caller asking for it.
    settings.codec = AudioCodec::mp3;
    run_audio(surround_tone(), out, settings);
    EXPECT_EQ(log.count(LogLevel::info, "audio", "downmixing 6 channels to 2 for 'mp3'"), 1);
    EXPECT_EQ(ffprobe_value(out, "stream=channels", "a:0"), "2");
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "mp3");
}

TEST(AudioPipeline, UnpublishedRateTakesTheNearestPublishedOne) {
    const AVCodec* opus = find_audio_encoder(AudioCodec::opus);
    ASSERT_NE(opus, nullptr);
    // 44100 is 3900 away from 48000 but 20100 from 24000.
    EXPECT_EQ(nearest_sample_rate(opus, 44100), 48000);
    EXPECT_EQ(nearest_sample_rate(opus, 20000), 24000); // tie with 16000: the earlier entry
    EXPECT_EQ(nearest_sample_rate(find_audio_encoder(AudioCodec::flac), 44100), 44100);

    const fs::path out = testing::scratch_folder("ap-rate") / "rate.mka";
    AudioJobSettings settings;
    settings.codec = AudioCodec::opus;
    // The same choice must hold through a whole job, so the written stream is probed as well.
    settings.sample_rate = 44100;
    run_audio(testing::audio_wav(), out, settings);
    EXPECT_EQ(ffprobe_value(out, "stream=sample_rate", "a:0"), "48000");
}

TEST(AudioPipeline, TrimPassesWholeFramesAndLosslessOutputsEndOnTheLastSample) {
    // Frames start every 100 ms. The frame at 100 ms starts 10 ms before the trim start and is
    // dropped; the frame at 300 ms starts 10 ms before the end and passes whole. PCM is re-framed
    // into 4096-sample frames and FLAC into its own blocks; neither gets silence after the last
    // frame that passed.
    const std::vector<std::int16_t> source = decode_s16(tone_in_100ms_blocks());
    // 19200 samples are the first 400 ms, as far as the comparison below reads.
    ASSERT_GE(source.size(), 19200u);
    for (const auto& [codec, name] :
         {std::pair{AudioCodec::pcm_s16le, "trim.wav"}, std::pair{AudioCodec::flac, "trim.flac"}}) {
        SCOPED_TRACE(name);
        const fs::path out = testing::scratch_folder("ap-frames") / name;
        AudioJobSettings settings;
        settings.codec = codec;
        settings.start_us = 110000;
        settings.end_us = 310000;
        run_audio(tone_in_100ms_blocks(), out, settings);

        const std::vector<std::int16_t> result = decode_s16(out);
        // The frames at 200 and 300 ms pass, 2 x 4800 samples. Filling up the last 4096-sample
        // frame with silence would give 12288.
        ASSERT_EQ(result.size(), 9600u) << "200..400 ms";
        // 200 ms at 48 kHz is an offset of 9600 samples. Exact equality can be asked for because
        // both codecs are lossless.
        EXPECT_TRUE(std::equal(result.begin(), result.end(), source.begin() + 9600));
    }
}

TEST(AudioPipeline, LargeGainClampsInsteadOfWrapping) {
    const fs::path out = testing::scratch_folder("ap-gain") / "loud.wav";
    AudioJobSettings settings;
    settings.codec = AudioCodec::pcm_s16le;
    // 40 dB multiplies by 100, so a sample of 328 already exceeds the 16-bit range.
    settings.gain_db = 40.0;
    run_audio(testing::audio_wav(), out, settings);
    const std::vector<std::int16_t> source = decode_s16(testing::audio_wav());
    const std::vector<std::int16_t> result = decode_s16(out);
    // The loop below indexes both by the source's length.
    ASSERT_GE(result.size(), source.size());
    int at_full_scale = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // A wrapped sample would change sign.
        if (source[i] > 100) {
            ASSERT_GT(result[i], 0) << i;
        }
        if (source[i] < -100) {
            ASSERT_LT(result[i], 0) << i;
        }
        if (result[i] >= 32767 || result[i] <= -32767)
            ++at_full_scale;
    }
    // Without this, a gain that was never applied would pass, since the signs would match then
    // too.
    EXPECT_GT(at_full_scale, static_cast<int>(source.size() / 2));
}

TEST(AudioPipeline, CopyWithTrimStartSkipsEarlyPacketsAndStartsNearZero) {
    const fs::path out = testing::scratch_folder("ap-copy") / "copy.mka";
    AudioJobSettings settings;
    settings.codec = AudioCodec::copy;
    settings.start_us = 500000;
    run_audio(testing::audio_mp3(), out, settings);
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "mp3");
    // The read interval ends after one packet, so only the first timestamp is printed.
    const std::string first =
        ffprobe(out, {"-select_streams", "a:0", "-show_entries", "packet=pts_time",
                      "-read_intervals", "%+#1", "-of", "default=nw=1:nk=1"});
    // A copy can cut only between packets, so the start need not be exactly 0. An MP3 frame of
    // 1152 samples lasts 24 ms at 48 kHz, well within the tolerance.
    EXPECT_LT(std::abs(std::atof(first.c_str())), 0.05) << first;
    // The 0.5 s skipped at the start are missing from a source taken to last 2 s.
    EXPECT_NEAR(probe_seconds(out), 1.5, 0.1);
}

// ADTS AAC whose packets 20 to 29 open with a channel pair element and a prediction flag that
// AAC-LC forbids: the decoder answers invalid data for each.
fs::path corrupt_adts() {
    const fs::path clean = ffmpeg_fixture(
        "ap-clean.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                         "-c:a", "aac", "-b:a", "96k"});
    const fs::path bad = clean.parent_path() / "ap-corrupt.aac";
    // A file left by an earlier call is reused as it is, so after a change to the damage below the
    // old one has to be deleted.
    if (fs::exists(bad))
        return bad;
    std::ifstream in(clean, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(
        ffprobe(clean, {"-show_entries", "packet=pos,size", "-of", "csv=p=0"}));
    std::string line;
    for (int index = 0; std::getline(lines, line); ++index) {
        // ffprobe prints the size before the position whatever order was asked for, so the offset
        // stands after the comma: "230,1024" gives 1024.
        const std::size_t pos = std::stoul(line.substr(line.find(',') + 1));
        // The headers stay intact, so packets are still found and only their contents fail to
        // decode. The size test keeps the write inside the buffer.
        if (index >= 20 && index < 30 && pos + 7 < bytes.size())
            bytes[pos + 7] = 0x20; // first byte after the 7-byte ADTS header
    }
    std::ofstream(bad, std::ios::binary) << bytes;
    return bad;
}

TEST(AudioPipeline, CorruptPacketsAreSkippedWithAWarning) {
    LogCapture log;
    const fs::path out = testing::scratch_folder("ap-corrupt") / "clean.m4a";
    AudioJobSettings settings;
    settings.codec = AudioCodec::aac;
    ASSERT_NO_THROW(run_audio(corrupt_adts(), out, settings));
    // Packets 20 to 29 are damaged, and each must be reported once.
    EXPECT_EQ(log.count(LogLevel::warning, "audio", "skipping a corrupt audio packet"), 10);
    EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "aac");
    // Ten lost packets of 1024 samples are about 0.21 s of the 2 s, so the bound leaves room but
    // still catches a job that stopped at the first bad packet.
    EXPECT_GT(probe_seconds(out), 1.5);
}

TEST(AudioPipeline, LayoutChangeMidStreamIsResampledNotMisread) {
    // A 5.1 programme followed by stereo in one ADTS stream, as broadcast captures switch.
    const fs::path surround = ffmpeg_fixture(
        "ap-switch-51.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                             "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "aac"});
    const fs::path stereo = ffmpeg_fixture(
        "ap-switch-20.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                             "-ac", "2", "-c:a", "aac"});
    // Every ADTS frame carries its own header, so two files can be joined by plain concatenation.
    const fs::path joined = testing::scratch_folder("ap-switch") / "switch.aac";
    {
        // The inner scope closes the joined file before the job reads it.
        std::ofstream outfile(joined, std::ios::binary);
        for (const fs::path& part : {surround, stereo}) {
            std::ifstream in(part, std::ios::binary);
            outfile << in.rdbuf();
        }
    }
    const fs::path out = joined.parent_path() / "switch.wav";
    AudioJobSettings settings;
    settings.codec = AudioCodec::pcm_s16le;
    // A fixed output layout means the first half must be mixed down while the second already fits.
    settings.channels = 2;
    run_audio(joined, out, settings);
    const std::vector<std::int16_t> samples = decode_s16(out);
    // Halving the count turns stereo values into sample times. The tolerance leaves room for the
    // padding that each AAC encode adds.
    EXPECT_NEAR(samples.size() / 2 / 48000.0, 2.0, 0.15);
    // The stereo half carries the tone, not silence or noise from absent planes.
    std::int64_t energy = 0;
    // This window covers roughly 1.5 to 1.75 s, inside the stereo half and away from both the
    // switch and the end.
    for (std::size_t i = samples.size() * 3 / 4; i < samples.size() * 7 / 8; ++i)
        energy += std::abs(samples[i]);
    EXPECT_GT(energy, 1000);
}

TEST(SilentAudioTrack, WritesWholeFramesUpToEachTarget) {
    for (AudioCodec codec : {AudioCodec::aac, AudioCodec::pcm_s16le}) {
        SCOPED_TRACE(audio_encoder_name(codec));
        const fs::path out = testing::scratch_folder("ap-silent") / "silence.wav";
        AVFormatContext* raw = nullptr;
        // The named format overrides the extension, so the AAC round writes Matroska into a file
        // called silence.wav.
        ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr,
                                                 codec == AudioCodec::aac ? "matroska" : nullptr,
                                                 out.string().c_str()),
                  0);
        OutputFormatPtr output(raw);
        AudioOptions options;
        options.codec = codec;
        // The track has to be built before the header is written, because the muxer needs its
        // stream by then.
        SilentAudioTrack track(output.get(), options, 0);
        EXPECT_EQ(track.sample_rate(), 48000);
        // PCM encoders have no frame size of their own, so for that codec 1024 is the track's
        // choice.
        EXPECT_EQ(track.frame_size(), 1024);
        open_output_io(output.get(), out.string());
        ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
        // Even a target of one microsecond gives a whole frame.
        track.write_until(1);
        EXPECT_EQ(track.samples_written(), 1024);
        track.write_until(1000000);
        // This is 46 frames of 1024; a 47th would end at 48128, past the 48000 samples of one
        // second.
        EXPECT_EQ(track.samples_written(), 47104);
        // A target behind what is already written adds nothing and takes nothing back.
        track.write_until(0);
        EXPECT_EQ(track.samples_written(), 47104);
        // Packets still held by the encoder have to reach the file before the trailer closes it.
        track.finish();
        ASSERT_EQ(av_write_trailer(output.get()), 0);
        // The context is released before the file is read back.
        output.reset();
        // Only the PCM file is compared sample by sample; for AAC the codec name is enough.
        if (codec != AudioCodec::pcm_s16le) {
            EXPECT_EQ(ffprobe_value(out, "stream=codec_name", "a:0"), "aac");
            continue;
        }
        const std::vector<std::int16_t> samples = decode_s16(out);
        // 47104 samples in two channels are 94208 values, which also shows that finish() added
        // none.
        EXPECT_EQ(samples.size(), 47104u * 2u); // stereo by default
        for (std::int16_t s : samples)
            ASSERT_EQ(s, 0);
    }
}

TEST(SilentAudioTrack, CopyAndNoneHaveNoEncoder) {
    const fs::path out = testing::scratch_folder("ap-silent-copy") / "x.mka";
    for (AudioCodec codec : {AudioCodec::copy, AudioCodec::none}) {
        AVFormatContext* raw = nullptr;
        avformat_alloc_output_context2(&raw, nullptr, nullptr, out.string().c_str());
        OutputFormatPtr output(raw);
        AudioOptions options;
        options.codec = codec;
        try {
            SilentAudioTrack track(output.get(), options, 0);
            // Reached only when the constructor returned instead of throwing.
            ADD_FAILURE() << "built a silent track without an encoder";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.code(), AVERROR_ENCODER_NOT_FOUND);
            const std::string expected = codec == AudioCodec::copy ? "no audio encoder for 'copy'"
                                                                   : "no audio encoder for 'none'";
            // Only the beginning is compared, so the message may go on after it.
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    }
}

TEST(SilentAudioTrack, OpusAt44100OpensAtTheNearestRate) {
    const fs::path out = testing::scratch_folder("ap-silent-opus") / "x.mka";
    AVFormatContext* raw = nullptr;
    avformat_alloc_output_context2(&raw, nullptr, nullptr, out.string().c_str());
    OutputFormatPtr output(raw);
    AudioOptions options;
    options.codec = AudioCodec::opus;
    options.sample_rate = 44100;
    // Construction alone settles the rate, so no header is written and no file is opened here.
    SilentAudioTrack track(output.get(), options, 0);
    EXPECT_EQ(track.sample_rate(), 48000);
}

} // namespace
} // namespace vemo::ff
