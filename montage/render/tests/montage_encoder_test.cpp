/*
 * Checks the path from export settings to encoded packets, one stage at a time. Names of candidate
 * encoders come first, then the options each one gets, then the frame rate and pixel format
 * helpers, and then encoders that are really opened and asked what they took. The last test joins
 * the parts: it opens both encoders, adds their streams to a Matroska file, feeds them pictures
 * and samples, flushes them and probes the result. Option tables need no hardware, so they also
 * cover encoders that cannot be opened on the test machine.
 */
#include "montage/render/montage_encoder.h"

#include "engine/ff/media_error.h"
#include "montage/model/vocabulary.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace vemo::montage {
namespace {

using Names = std::vector<std::string>;

// Hardware 0 lists all three hardware encoders before the software one, 1 keeps software alone,
// and 2 to 4 pick a single vendor with software behind it. Values out of range fall back instead
// of failing: codec 7 is treated as H.264 and hardware 9 as software alone.
TEST(VideoEncoderCandidates, HardwareFirstSoftwareAlwaysLast) {
    const struct {
        int codec;
        int hardware;
        Names names;
    } cases[] = {
        {0, 0, {"h264_nvenc", "h264_qsv", "h264_amf", "libx264"}},
        {0, 1, {"libx264"}},
        {1, 2, {"hevc_nvenc", "libx265"}},
        {0, 3, {"h264_qsv", "libx264"}},
        {0, 4, {"h264_amf", "libx264"}},
        {2, 0, {"av1_nvenc", "av1_qsv", "av1_amf", "libsvtav1"}},
        {7, 1, {"libx264"}},
        {1, 9, {"libx265"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(video_encoder_candidates(c.codec, c.hardware), c.names)
            << c.codec << "/" << c.hardware;
    // Duplicates and empty names are dropped, and the order of first insertion is kept.
    Names list{"a"};
    add_unique_name(list, "a");
    add_unique_name(list, "");
    add_unique_name(list, "b");
    EXPECT_EQ(list, (Names{"a", "b"}));
}

// Gives a marker when the key is missing, so a test can tell an option that was never set from one
// set to another value.
std::string option(const EncoderOptions& chosen, const std::string& key) {
    for (const auto& [name, value] : chosen.options)
        if (name == key)
            return value;
    return "<unset>";
}

// Both the CRF and the bit rate are filled in whatever the mode, so a test can see that quality
// alone decides which of them reaches the encoder.
ExportSettings settings_with(int preset, int quality = ExportQuality::crf) {
    ExportSettings settings;
    settings.preset = preset;
    settings.quality = quality;
    settings.crf = 28;
    settings.bitrate = 8000;
    return settings;
}

TEST(VideoEncoderOptions, PresetTablesPerEncoder) {
    // Nine presets are mapped onto scales of different lengths, so neighbours may share a value:
    // h264_nvenc uses p1 for presets 0 and 1, and p7 for 6 to 8. For libsvtav1 the numbers fall as
    // the presets get slower, and h264_amf takes its value under another key.
    const struct {
        const char* encoder;
        const char* key;
        std::vector<std::string> by_preset; // presets 0..8
    } cases[] = {
        {"libx264",
         "preset",
         {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
          "veryslow"}},
        {"libsvtav1", "preset", {"13", "12", "10", "9", "7", "5", "4", "2", "0"}},
        {"h264_nvenc", "preset", {"p1", "p1", "p2", "p3", "p4", "p5", "p7", "p7", "p7"}},
        {"hevc_qsv",
         "preset",
         {"veryfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow",
          "veryslow"}},
        {"h264_amf", "quality", {"1", "1", "1", "0", "0", "0", "2", "2", "3"}},
    };
    for (const auto& c : cases)
        for (int p = 0; p <= 8; ++p)
            EXPECT_EQ(option(video_encoder_options(c.encoder, settings_with(p)), c.key),
                      c.by_preset[p])
                << c.encoder << " preset " << p;
    // Presets outside 0..8 are clamped to the nearest end.
    EXPECT_EQ(option(video_encoder_options("libx264", settings_with(-4)), "preset"), "ultrafast");
    EXPECT_EQ(option(video_encoder_options("libx264", settings_with(12)), "preset"), "veryslow");
}

TEST(VideoEncoderOptions, QualityAndBitRateModes) {
    const ExportSettings crf = settings_with(5);
    const ExportSettings vbr = settings_with(5, ExportQuality::vbr);
    EXPECT_EQ(option(video_encoder_options("libx264", crf), "crf"), "28");
    // Zero leaves the rate to the CRF.
    EXPECT_EQ(video_encoder_options("libx264", crf).bit_rate, 0);
    for (const char* name : {"libx264", "libx265"}) {
        const EncoderOptions chosen = video_encoder_options(name, vbr);
        // The setting is in kilobits, so 8000 becomes 8000000 bits per second. The peak equals the
        // target and the buffer holds two seconds of it. No CRF may be left beside them, since it
        // would compete with the bit rate.
        EXPECT_EQ(chosen.bit_rate, 8000000);
        EXPECT_EQ(chosen.max_rate, 8000000);
        EXPECT_EQ(chosen.buffer_size, 16000000);
        EXPECT_EQ(option(chosen, "crf"), "<unset>");
    }
    EXPECT_EQ(option(video_encoder_options("libx265", crf), "x265-params"), "log-level=error");
    EXPECT_EQ(option(video_encoder_options("libx265", vbr), "x265-params"), "log-level=error");
    const EncoderOptions nvenc = video_encoder_options("h264_nvenc", crf);
    EXPECT_EQ(option(nvenc, "cq"), "28");
    EXPECT_EQ(option(nvenc, "tune"), "hq");
    // NVENC has no mode called crf; constant quality is its vbr mode steered by cq.
    EXPECT_EQ(option(nvenc, "rc"), "vbr");
    EXPECT_EQ(option(video_encoder_options("h264_qsv", crf), "global_quality"), "28");
    const EncoderOptions amf = video_encoder_options("h264_amf", crf);
    EXPECT_EQ(option(amf, "rc"), "cqp");
    EXPECT_EQ(option(amf, "qp_b"), "28");
    EXPECT_EQ(option(video_encoder_options("h264_amf", vbr), "rc"), "vbr_peak");
    EXPECT_EQ(video_encoder_options("libsvtav1", vbr).bit_rate, 8000000);
    // Unlike x264 and x265 above, this encoder is given a target but no peak.
    EXPECT_EQ(video_encoder_options("libsvtav1", vbr).max_rate, 0);
    // An encoder without a table of its own gets no private options, so it is not handed keys it
    // may not know.
    EXPECT_TRUE(video_encoder_options("mpeg4", crf).options.empty());
}

// Rates are rounded to thousandths and reduced: 29.97 is 29970/1000 = 2997/100, and 23.976 is
// 23976/1000 = 2997/125. That rounding also turns 25.0004 into plain 25. Results are held within
// 1..120, and NaN ends at 1 instead of reaching an integer conversion.
TEST(FrameRateRational, WholeRatesAndThousandths) {
    const struct {
        double fps;
        int num;
        int den;
    } cases[] = {{30, 30, 1},   {29.97, 2997, 100}, {23.976, 2997, 125}, {0.5, 1, 1},
                 {240, 120, 1}, {25.0004, 25, 1},   {59.94, 2997, 50},   {NAN, 1, 1}};
    for (const auto& c : cases) {
        const AVRational rate = frame_rate_rational(c.fps);
        EXPECT_EQ(rate.num, c.num) << c.fps;
        EXPECT_EQ(rate.den, c.den) << c.fps;
    }
}

// No format and a number beyond FFmpeg's list both give yuv420p, so callers get a usable name
// either way.
TEST(PixelFormatName, KnownNamesAndTheFallback) {
    EXPECT_EQ(pixel_format_name(AV_PIX_FMT_YUV420P), "yuv420p");
    EXPECT_EQ(pixel_format_name(AV_PIX_FMT_P010LE), "p010le");
    EXPECT_EQ(pixel_format_name(AV_PIX_FMT_NONE), "yuv420p");
    EXPECT_EQ(pixel_format_name(100000), "yuv420p");
}

MontageProject small_project(int width = 64, int height = 48, double fps = 25) {
    MontageProject project;
    project.width = width;
    project.height = height;
    project.fps = fps;
    return project;
}

// Reads the option back from the encoder's private data, which shows what the encoder accepted and
// not just what was asked for. av_opt_get allocates the string, so it is copied and then freed
// here.
std::string private_option(AVCodecContext* context, const char* key) {
    std::uint8_t* value = nullptr;
    if (av_opt_get(context->priv_data, key, 0, &value) < 0)
        return "<none>";
    std::string text = reinterpret_cast<char*>(value);
    av_free(value);
    return text;
}

TEST(OpenVideoEncoder, SoftwareEncodersTakeTheSettings) {
    // Starts with old text to show that a successful open clears the message.
    std::string error = "stale";
    const auto x264 = open_video_encoder(small_project(), settings_with(2), "libx264", true, error);
    ASSERT_TRUE(x264) << error;
    EXPECT_EQ(error, "");
    AVCodecContext* c = x264->context.get();
    EXPECT_EQ(x264->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_YUV420P);
    // Key frames are at most two seconds apart: 2 * 25 = 50.
    EXPECT_EQ(c->gop_size, 50);
    EXPECT_EQ(c->time_base.num, 1);
    EXPECT_EQ(c->time_base.den, 25);
    EXPECT_TRUE(c->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
    EXPECT_EQ(private_option(c, "preset"), "veryfast");
    // The encoder stores its CRF as a float, hence the decimals in the text.
    EXPECT_EQ(private_option(c, "crf"), "28.000000");

    const auto svt = open_video_encoder(small_project(64, 64, 29.97), settings_with(5), "libsvtav1",
                                        false, error);
    ASSERT_TRUE(svt) << error;
    EXPECT_EQ(private_option(svt->context.get(), "preset"), "5");
    // 2 * 29.97 = 59.94, rounded to 60.
    EXPECT_EQ(svt->context->gop_size, 60);
    EXPECT_EQ(svt->context->framerate.num, 2997);
}

TEST(OpenVideoEncoder, UnavailableEncodersLeaveAReason) {
    // Failures are expected here, so FFmpeg's own messages are silenced until the level is put
    // back at the end.
    av_log_set_level(AV_LOG_QUIET);
    std::string error;
    EXPECT_FALSE(open_video_encoder(small_project(), settings_with(5), "nosuch_amf", false, error));
    EXPECT_EQ(error, "encoder 'nosuch_amf' is not compiled into this FFmpeg build");
    // Builds of FFmpeg differ, so the exact message is only expected when this one really lacks
    // the encoder.
    if (!avcodec_find_encoder_by_name("h264_amf")) {
        EXPECT_FALSE(
            open_video_encoder(small_project(), settings_with(5), "h264_amf", false, error));
        EXPECT_EQ(error, "encoder 'h264_amf' is not compiled into this FFmpeg build");
    }
    // Without a GPU the hardware encoders that are compiled in refuse to open.
    for (const char* name : {"h264_nvenc", "h264_qsv"}) {
        // Cleared on each pass, so that a message found afterwards comes from this encoder.
        error.clear();
        if (open_video_encoder(small_project(), settings_with(5), name, false, error))
            continue; // a machine with the device
        EXPECT_FALSE(error.empty()) << name;
    }
    av_log_set_level(AV_LOG_INFO);
}

// The frame sizes matter to the feeding code, which has to cut the sound to them: 1024 samples for
// AAC, and 960 for Opus, which is 20 ms at 48000.
TEST(OpenAudioEncoder, AacForMp4AndOpusForWebm) {
    std::string error;
    const auto aac = open_audio_encoder(ExportContainer::mp4, false, error);
    ASSERT_TRUE(aac) << error;
    EXPECT_EQ(aac->name, "aac");
    EXPECT_EQ(aac->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(aac->frame_size, 1024);
    EXPECT_EQ(aac->context->sample_rate, 48000);
    EXPECT_EQ(aac->context->ch_layout.nb_channels, 2);
    const auto opus = open_audio_encoder(ExportContainer::webm, true, error);
    ASSERT_TRUE(opus) << error;
    EXPECT_EQ(opus->name, "libopus");
    EXPECT_EQ(opus->frame_size, 960);
}

// Encodes ten pictures and 2500 samples into a Matroska file through the feeding routines.
TEST(EncodeFrame, FeedsEncodersIntoTheMuxer) {
    const std::filesystem::path file = testing::scratch_folder("mux") / "out.mkv";
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", file.c_str()), 0);
    ff::OutputFormatPtr output(raw);
    // Has to be known before the encoders are opened, because a container with global headers
    // wants the codec setup in the extradata and not in the packets.
    const bool global = output->oformat->flags & AVFMT_GLOBALHEADER;
    std::string error;
    auto video = open_video_encoder(small_project(), settings_with(0), "libx264", global, error);
    auto audio = open_audio_encoder(ExportContainer::mkv, global, error);
    ASSERT_TRUE(video && audio) << error;
    for (MontageEncoder* encoder :
         std::initializer_list<MontageEncoder*>{video.get(), audio.get()}) {
        encoder->stream = avformat_new_stream(output.get(), nullptr);
        ASSERT_GE(
            avcodec_parameters_from_context(encoder->stream->codecpar, encoder->context.get()), 0);
        // Only a wish: avformat_write_header may choose another time base, so packet times must be
        // converted to the stream's base after the header is written.
        encoder->stream->time_base = encoder->context->time_base;
    }
    ASSERT_GE(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);

    ff::PacketPtr packet = ff::alloc_packet();
    // Holds plain pointers taken from the owners above, which must stay alive until the last
    // packet is written.
    const MuxTarget target{packet.get(), video.get(), 25, output.get()};
    ff::FramePtr frame = ff::alloc_frame();
    for (int i = 0; i < 10; ++i) {
        // Format and size are set anew on each pass because av_frame_unref clears them. A fresh
        // buffer each time also keeps the next picture from overwriting one the encoder still
        // refers to.
        frame->format = video->format;
        frame->width = 64;
        frame->height = 48;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane)
            std::memset(frame->data[plane], 16 * i, frame->linesize[plane] * (plane ? 24 : 48));
        frame->pts = i;
        encode_frame(target, video->context.get(), video->stream, frame.get());
        video->pictures_sent = true;
        av_frame_unref(frame.get());
    }
    // A null frame drains the encoder. Pictures it still holds back would otherwise be lost and
    // the count of ten below would fall short.
    encode_frame(target, video->context.get(), video->stream, nullptr);

    ff::AudioFifoPtr fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096));
    std::vector<float> silence(2500, 0.0f);
    // The format is planar, one pointer per channel; both may share the same silence because the
    // fifo only reads from them.
    void* planes[2] = {silence.data(), silence.data()};
    ASSERT_EQ(av_audio_fifo_write(fifo.get(), planes, 2500), 2500);
    std::int64_t sent = 0;
    // Hands out whole frames and gives null once less than one is left: 2500 = 2 * 1024 + 452, so
    // two frames are sent and 452 samples stay behind in the fifo.
    while (ff::FramePtr whole = take_audio_frame(fifo.get(), *audio, sent))
        encode_frame(target, audio->context.get(), audio->stream, whole.get());
    EXPECT_EQ(sent, 2048);
    EXPECT_EQ(av_audio_fifo_size(fifo.get()), 452);
    encode_frame(target, audio->context.get(), audio->stream, nullptr);
    ASSERT_GE(av_write_trailer(output.get()), 0);
    // Released before probing, since ffprobe is another process and sees only what has reached the
    // file.
    output.reset();

    EXPECT_EQ(testing::ffprobe(file, {"-select_streams", "v", "-count_packets", "-show_entries",
                                      "stream=nb_read_packets,codec_name", "-of", "csv=p=0"}),
              "h264,10");
    EXPECT_EQ(testing::ffprobe_value(file, "stream=codec_name", "a:0"), "aac");
}

} // namespace
} // namespace vemo::montage
