/*
 * Checks how encoders are chosen, configured and opened, mostly without encoding a picture. The
 * option tests allocate a context, apply the settings and read the values back from FFmpeg. The
 * later tests go through the opening functions, where a failure either falls back to software with
 * a warning or fails the job, depending on the device kind. Hooks replace the lookup or the open
 * call where the real one would depend on the machine or the FFmpeg build.
 */
#include "engine/ff/media_error.h"
#include "engine/ff/orientation.h"
#include "engine/ops/video_encoder.h"
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace vemo::ff {
namespace {

using video_testing::LogCapture;

// An allocated but unopened encoder. Its options can be set and read in this state even for
// hardware encoders, since only opening them needs the device.
struct EncoderContext {
    const AVCodec* encoder = nullptr;
    CodecContextPtr context;
    explicit EncoderContext(const char* name) : encoder(avcodec_find_encoder_by_name(name)) {
        // If this FFmpeg has no encoder of that name the context stays null. Tests therefore
        // assert on the object before they use the accessors, which do not check.
        if (encoder)
            context.reset(avcodec_alloc_context3(encoder));
    }
    explicit operator bool() const { return context != nullptr; }
    AVCodecContext* get() const { return context.get(); }
    // Options that belong to one encoder, such as "crf", live in this private object and not in
    // the context itself.
    void* priv() const { return context->priv_data; }
};

// Gives a marker text for an unknown option, so a misspelt name shows up in the failed comparison.
std::string option_text(void* object, const char* name) {
    std::uint8_t* value = nullptr;
    if (av_opt_get(object, name, 0, &value) < 0)
        return "<missing>";
    std::string text(reinterpret_cast<char*>(value));
    // FFmpeg allocates the text for the caller, so it is freed once it has been copied.
    av_free(value);
    return text;
}

std::int64_t option_int(void* object, const char* name) {
    // An unlikely start value, so that a failed read is not mistaken for a real setting.
    std::int64_t value = -12345;
    EXPECT_GE(av_opt_get_int(object, name, 0, &value), 0) << name;
    return value;
}

double option_double(void* object, const char* name) {
    double value = -12345;
    EXPECT_GE(av_opt_get_double(object, name, 0, &value), 0) << name;
    return value;
}

// The value a named constant of an option unit stands for ("p7" of "preset", "vbr" of "rc").
std::int64_t constant_value(void* object, const char* constant, const char* unit) {
    // Giving the unit makes FFmpeg search the named constants and not the options. A constant
    // keeps its number in the default value field.
    const AVOption* option = av_opt_find(object, constant, unit, 0, 0);
    EXPECT_NE(option, nullptr) << constant;
    return option ? option->default_val.i64 : -1;
}

// The scale runs from 0, the fastest, to 8, the slowest, and values outside it take the nearest
// end.
TEST(VideoEncoder, PresetWordsClampToTheTable) {
    EXPECT_STREQ(preset_word(-1), "ultrafast");
    EXPECT_STREQ(preset_word(0), "ultrafast");
    EXPECT_STREQ(preset_word(5), "medium");
    EXPECT_STREQ(preset_word(8), "veryslow");
    EXPECT_STREQ(preset_word(9), "veryslow");
}

// Every option is read back from the encoder itself, so an option name FFmpeg 5.1 does not know
// (and silently ignores) fails here.
TEST(VideoEncoder, QualityModeOptionsReachTheEncoders) {
    {
        EncoderContext x264("libx264");
        ASSERT_TRUE(x264);
        // Both values are out of range on purpose: 60 drops to x264's highest quality number, 51,
        // and step 9 to the slowest preset.
        set_quality_options(x264.get(), "libx264", 60, 9);
        EXPECT_EQ(option_text(x264.priv(), "preset"), "veryslow");
        EXPECT_DOUBLE_EQ(option_double(x264.priv(), "crf"), 51.0);
    }
    {
        EncoderContext x265("libx265");
        ASSERT_TRUE(x265);
        // The same check at the lower end: -4 becomes 0 and step -1 the fastest preset.
        set_quality_options(x265.get(), "libx265", -4, -1);
        EXPECT_EQ(option_text(x265.priv(), "preset"), "ultrafast");
        EXPECT_DOUBLE_EQ(option_double(x265.priv(), "crf"), 0.0);
    }
    {
        EncoderContext svt("libsvtav1");
        ASSERT_TRUE(svt);
        // AV1 has a wider quality scale, so 60 passes unchanged here where x264 was cut to 51.
        set_quality_options(svt.get(), "libsvtav1", 60, 9);
        EXPECT_EQ(option_int(svt.priv(), "crf"), 60);
        EXPECT_EQ(option_int(svt.priv(), "preset"), 4);
    }
    {
        EncoderContext vp9("libvpx-vp9");
        ASSERT_TRUE(vp9);
        // A leftover rate must be cleared. With a rate set, libvpx treats the quality number as a
        // limit within that rate and not as constant quality.
        vp9.get()->bit_rate = 777000;
        set_quality_options(vp9.get(), "libvpx-vp9", 70, 9);
        EXPECT_EQ(vp9.get()->bit_rate, 0);
        // VP9's scale ends at 63, so 70 is cut to that.
        EXPECT_EQ(option_int(vp9.priv(), "crf"), 63);
        EXPECT_EQ(option_int(vp9.priv(), "cpu-used"), 0);
    }
    {
        EncoderContext nvenc("h264_nvenc");
        ASSERT_TRUE(nvenc);
        set_quality_options(nvenc.get(), "h264_nvenc", 60, 9);
        // The expected numbers are looked up by name in the encoder itself, so the test does not
        // depend on how FFmpeg numbers them.
        EXPECT_EQ(option_int(nvenc.priv(), "preset"), constant_value(nvenc.priv(), "p7", "preset"));
        EXPECT_EQ(option_int(nvenc.priv(), "tune"), constant_value(nvenc.priv(), "hq", "tune"));
        EXPECT_EQ(option_int(nvenc.priv(), "rc"), constant_value(nvenc.priv(), "constqp", "rc"));
        EXPECT_EQ(option_int(nvenc.priv(), "qp"), 51);
        // Applied a second time to the same context, to show that new settings replace the old
        // ones.
        set_quality_options(nvenc.get(), "h264_nvenc", 23, 0);
        EXPECT_EQ(option_int(nvenc.priv(), "preset"), constant_value(nvenc.priv(), "p1", "preset"));
    }
    {
        EncoderContext qsv("hevc_qsv");
        ASSERT_TRUE(qsv);
        set_quality_options(qsv.get(), "hevc_qsv", 60, 5);
        // Quick Sync takes its quality in lambda units of 118 per step: 60 is first cut to 51, and
        // 51 * 118 = 6018.
        EXPECT_EQ(qsv.get()->global_quality, 6018);
        // Without this flag the quality value would not be read as a fixed quantiser.
        EXPECT_TRUE(qsv.get()->flags & AV_CODEC_FLAG_QSCALE);
    }
}

TEST(VideoEncoder, BitRateModeSetsRatesAndEachEncodersRateControl) {
    {
        EncoderContext x264("libx264");
        ASSERT_TRUE(x264);
        // 20 kbps lies under the lower limit and is raised to 50 kbps, or 50000 bits per second.
        // The buffer holds one second at that rate.
        set_bitrate_options(x264.get(), "libx264", 20, 2);
        EXPECT_EQ(x264.get()->bit_rate, 50000);
        EXPECT_EQ(x264.get()->rc_max_rate, 50000);
        EXPECT_EQ(x264.get()->rc_buffer_size, 50000);
        EXPECT_EQ(option_text(x264.priv(), "preset"), "veryfast");
        set_bitrate_options(x264.get(), "libx264", 300000, 2);
        // The upper limit is 200000 kbps, so 300000 is cut to it.
        EXPECT_EQ(x264.get()->bit_rate, 200000000);
    }
    {
        EncoderContext svt("libsvtav1");
        ASSERT_TRUE(svt);
        set_bitrate_options(svt.get(), "libsvtav1", 800, 8);
        EXPECT_EQ(svt.get()->bit_rate, 800000);
        // SVT-AV1 gets a target but no maximum; its rate mode is chosen through the parameter text
        // checked next.
        EXPECT_EQ(svt.get()->rc_max_rate, 0);
        EXPECT_EQ(option_text(svt.priv(), "svtav1-params"), "rc=1");
        EXPECT_EQ(option_int(svt.priv(), "preset"), 4);
    }
    {
        EncoderContext vp9("libvpx-vp9");
        ASSERT_TRUE(vp9);
        set_bitrate_options(vp9.get(), "libvpx-vp9", 800, 8);
        EXPECT_EQ(vp9.get()->bit_rate, 800000); // libvpx's target comes from here
        EXPECT_EQ(option_int(vp9.priv(), "cpu-used"), 0);
    }
    {
        EncoderContext nvenc("h264_nvenc");
        ASSERT_TRUE(nvenc);
        set_bitrate_options(nvenc.get(), "h264_nvenc", 1001, 3);
        EXPECT_EQ(nvenc.get()->bit_rate, 1001000);
        // The maximum is one and a half times the target in whole kbps: 1001 * 3 / 2 = 1501, with
        // the half dropped before the change to bits.
        EXPECT_EQ(nvenc.get()->rc_max_rate, 1501000);
        EXPECT_EQ(option_int(nvenc.priv(), "rc"), constant_value(nvenc.priv(), "vbr", "rc"));
        // Step 3 falls between the ends tested above, where 0 gave p1 and 9 gave p7.
        EXPECT_EQ(option_int(nvenc.priv(), "preset"), constant_value(nvenc.priv(), "p4", "preset"));
    }
    {
        EncoderContext qsv("h264_qsv");
        ASSERT_TRUE(qsv);
        // A quality value left from elsewhere must be cleared, or it could pull the encoder away
        // from the requested rate.
        qsv.get()->global_quality = 99;
        set_bitrate_options(qsv.get(), "h264_qsv", 500, 3);
        EXPECT_EQ(qsv.get()->global_quality, 0);
    }
}

// Opens each software encoder for real, once in quality mode (0) and once at 400 kbps, so options
// that are accepted one by one are also tried together.
TEST(VideoEncoder, EverySoftwareEncoderOpensInBothModes) {
    for (const char* name : {"libx264", "libx265", "libsvtav1", "libvpx-vp9"}) {
        for (const int kbps : {0, 400}) {
            const AVCodec* encoder = avcodec_find_encoder_by_name(name);
            ASSERT_NE(encoder, nullptr) << name;
            VideoEncoderSetup setup;
            setup.width = 160;
            setup.height = 120;
            setup.frame_rate = {24, 1};
            setup.threads = 2;
            setup.preset = 0;
            setup.bitrate_kbps = kbps;
            CodecContextPtr context;
            const int rc = try_open_encoder(context, encoder, name, setup);
            // A failed open comes back as a negative code and not as an exception, which lets a
            // caller try another encoder.
            EXPECT_GE(rc, 0) << name << " at " << kbps << " kbps: " << ff_error_text(rc);
            ASSERT_NE(context, nullptr);
            // Two seconds between key frames: 2 * 24 = 48.
            EXPECT_EQ(context->gop_size, 48) << name;
            EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUV420P) << name;
            // x264 counts frame threads: 1.5 per thread of the share.
            EXPECT_EQ(context->thread_count, std::string_view(name) == "libx264" ? 3 : 2) << name;
            // The time base is the inverse of the frame rate, so one tick is one picture.
            EXPECT_EQ(context->time_base.num, 1);
            EXPECT_EQ(context->time_base.den, 24);
            release_encoder(context,
                            false); // an SVT-AV1 encoder that saw no picture hangs otherwise
            EXPECT_EQ(context, nullptr);
        }
    }
}

// x264 gets share * 3 / 2 rounded down, limited by half the macroblock rows. A share of 15 gives
// 22 at 1080 lines, but 120 lines are 8 rows and allow only 4. A height of 16 still gets 1, a
// share of 0 passes through, and other encoders get the share itself.
TEST(VideoEncoder, ThreadCountsFollowTheJobsShare) {
    // encoder, share, picture height -> thread count
    const struct {
        const char* name;
        int share;
        int height;
        int expected;
    } cases[] = {
        {"libx264", 15, 1080, 22}, // one job on 15 threads: x264's own automatic count
        {"libx264", 2, 720, 3},    // 15 threads, 8 jobs
        {"libx264", 6, 720, 9},    // 16 threads, 3 jobs
        {"libx264", 1, 360, 1},
        {"libx264", 15, 120, 4}, // one frame thread per two macroblock
                                 // rows at most
        {"libx264", 4, 16, 1},
        {"libx264", 0, 1080, 0}, // the library default stays
        {"libx265", 6, 720, 6},
        {"libsvtav1", 6, 720, 6},
        {"h264_nvenc", 6, 720, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoder_thread_count(c.name, c.share, c.height), c.expected)
            << c.name << " share " << c.share << " at " << c.height;
}

// FFmpeg warns when a context asks for more than 16 threads. The context therefore stays at 16 and
// the real count, 15 * 3 / 2 = 22, goes to x264 through its own parameter text.
TEST(VideoEncoder, X264TakesMoreThanSixteenThreadsQuietly) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(encoder, nullptr);
    VideoEncoderSetup setup;
    setup.width = 1920;
    setup.height = 1080;
    setup.threads = 15;
    setup.preset = 0;
    CodecContextPtr context;
    ASSERT_GE(try_open_encoder(context, encoder, "libx264", setup), 0);
    EXPECT_EQ(context->thread_count, 16);
    std::uint8_t* params = nullptr;
    ASSERT_GE(av_opt_get(context->priv_data, "x264-params", 0, &params), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(params), "threads=22");
    av_free(params);
}

// Two seconds are rounded to whole pictures: 2 * 30000 / 1001 is 59.94 and gives 60. At one
// picture in five seconds the result would be 0.4, so 1 is the least.
TEST(VideoEncoder, GopIsTwoSecondsOfFrames) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 0;
    const struct {
        AVRational rate;
        int gop;
    } cases[] = {{{30000, 1001}, 60}, {{24, 1}, 48}, {{1, 5}, 1}};
    for (const auto& c : cases) {
        setup.frame_rate = c.rate;
        CodecContextPtr context;
        // Replaces the open call with plain success. The key-frame distance is set before that
        // call, so it can be read without starting an encoder.
        VideoEncoderHooks no_open;
        no_open.open = [](AVCodecContext*, const AVCodec*) { return 0; };
        try_open_encoder(context, encoder, "libx264", setup, no_open);
        EXPECT_EQ(context->gop_size, c.gop) << c.rate.num << "/" << c.rate.den;
    }
}

TEST(VideoEncoder, SoftwareEncoderWithoutADevice) {
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 0;
    // With no device given, the choice goes directly to software; the codec is left at its
    // default, H.264.
    OpenedVideoEncoder opened = open_video_encoder(setup, nullptr);
    EXPECT_EQ(opened.name, "libx264");
    EXPECT_EQ(opened.pix_fmt, AV_PIX_FMT_YUV420P);
}

// NVENC is in Debian's FFmpeg but cannot open without an NVIDIA driver: the real failure.
TEST(VideoEncoder, NvencThatCannotOpenFallsBackToSoftwareWithAWarning) {
    HwDevice device;
    device.kind = HwAccel::nvidia;
    device.type_name = "cuda";
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 0;
    LogCapture log;
    OpenedVideoEncoder opened = open_video_encoder(setup, &device);
    EXPECT_EQ(opened.name, "libx264");
    // The reason in the brackets comes from the failed open and can vary, so the fixed text before
    // and after it is checked separately.
    const auto warnings = log.matching("video", "h264_nvenc unavailable (");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, LogLevel::warning);
    EXPECT_NE(warnings[0].message.find("), falling back to software"), std::string::npos);
}

// Unlike an NVIDIA failure, these two end the job with an error, and software is not tried.
TEST(VideoEncoder, AmfAndQuickSyncFailuresAreNotRetried) {
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 0;
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    // Counts the open calls. A second one would mean that another encoder was tried after the
    // first failure.
    int opens = 0;
    VideoEncoderHooks hooks;
    // Debian's FFmpeg has no AMF encoder: play one that exists and fails to open.
    hooks.find_encoder = [&](const char* name) -> const AVCodec* {
        // Answers for the AMF name with the x264 encoder, so the setup gets as far as the open
        // call. Other names keep the real lookup.
        return std::string(name) == "h264_amf" ? x264 : avcodec_find_encoder_by_name(name);
    };
    hooks.open = [&](AVCodecContext*, const AVCodec*) {
        ++opens;
        return AVERROR(ENODEV);
    };
    HwDevice amf;
    amf.kind = HwAccel::amf;
    LogCapture log;
    try {
        open_video_encoder(setup, &amf, hooks);
        FAIL() << "an AMF encoder that cannot open must fail the job";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), AVERROR(ENODEV));
        EXPECT_EQ(std::string(e.what()).rfind("open video encoder: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(opens, 1);
    // The fallback warning must be absent too, as it would announce a switch that does not take
    // place.
    EXPECT_EQ(log.count("video", "h264_amf unavailable"), 0u);

    // h264_qsv exists here and fails to open for real without Intel hardware.
    HwDevice qsv;
    qsv.kind = HwAccel::qsv;
    try {
        // No hooks are passed, so this goes through the real lookup and open.
        open_video_encoder(setup, &qsv);
        FAIL() << "a Quick Sync encoder that cannot open must fail the job";
    } catch (const MediaError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("open video encoder: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(log.count("video", "h264_qsv unavailable"), 0u);
}

// NVENC has no VP9 encoder, so there is nothing to try and fail before software is used.
TEST(VideoEncoder, Vp9WithAnNvidiaDeviceGoesStraightToSoftware) {
    HwDevice device;
    device.kind = HwAccel::nvidia;
    VideoEncoderSetup setup;
    setup.codec = VideoCodec::vp9;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 8;
    LogCapture log;
    EXPECT_EQ(open_video_encoder(setup, &device).name, "libvpx-vp9");
    EXPECT_EQ(log.count("video", ""), 0u);
}

TEST(VideoEncoder, MissingNamedEncodersFallBackToAnyEncoderOfTheCodec) {
    VideoEncoderHooks hooks;
    // Hides every encoder looked up by name, which leaves only the search by codec id.
    hooks.find_encoder = [](const char*) -> const AVCodec* { return nullptr; };
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    setup.preset = 0;
    const OpenedVideoEncoder opened = open_video_encoder(setup, nullptr, hooks);
    // Which encoder FFmpeg picks for the id depends on the build, so its own answer is the
    // expected value.
    EXPECT_EQ(opened.name, avcodec_find_encoder(AV_CODEC_ID_H264)->name);

    // Copying is no codec to encode with, so the search by id finds nothing either and the error
    // names the setting.
    setup.codec = VideoCodec::copy;
    try {
        open_video_encoder(setup, nullptr, hooks);
        FAIL();
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), AVERROR_ENCODER_NOT_FOUND);
        EXPECT_EQ(std::string(e.what()).rfind("no encoder for codec 'copy': ", 0), 0u) << e.what();
    }
}

TEST(VideoEncoder, EncoderWithoutPixelFormatsIsRefused) {
    // The wrapped-frame encoder publishes no pixel formats.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WRAPPED_AVFRAME);
    ASSERT_NE(encoder, nullptr);
    VideoEncoderSetup setup;
    setup.width = 64;
    setup.height = 48;
    CodecContextPtr context;
    try {
        // This case throws, whereas a failed open returns its code. The name passed is the
        // encoder's own.
        try_open_encoder(context, encoder, encoder->name, setup);
        FAIL();
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), AVERROR(EINVAL));
        EXPECT_EQ(std::string(e.what()).rfind("encoder reports no pixel formats: ", 0), 0u);
    }
}

TEST(VideoEncoder, OrientationMatricesTurnClockwise) {
    // The first two columns of a display matrix are 16.16 fixed point, where 65536 is 1.0. The
    // last column is 2.30, where 1.0 is 1 << 30.
    constexpr std::int32_t one = 65536;
    constexpr std::int32_t w = 1 << 30;
    // A turn comes before a mirror. Turning by 90 maps x to -y and y to x; mirroring sideways then
    // negates the new x, which gives the first row's matrix. An angle that is no multiple of 90,
    // such as 45, gives the identity.
    const struct {
        int rotate;
        int flip;
        std::array<std::int32_t, 9> matrix;
        double rotation; // FFmpeg's reading, counter-clockwise degrees; a phone's portrait is -90
    } cases[] = {
        {90, 1, {0, one, 0, one, 0, 0, 0, 0, w}, std::nan("")},
        {90, 0, {0, one, 0, -one, 0, 0, 0, 0, w}, -90},
        {180, 0, {-one, 0, 0, 0, -one, 0, 0, 0, w}, 180},
        {270, 0, {0, -one, 0, one, 0, 0, 0, 0, w}, 90},
        {0, 2, {one, 0, 0, 0, -one, 0, 0, 0, w}, std::nan("")},
        {45, 0, {one, 0, 0, 0, one, 0, 0, 0, w}, 0},
    };
    for (const auto& c : cases) {
        const auto m = orientation_matrix(c.rotate, c.flip);
        EXPECT_EQ(m, c.matrix) << c.rotate << "/" << c.flip;
        // NaN marks the mirrored rows, where a single angle does not describe the matrix. They are
        // compared by their entries only.
        if (std::isnan(c.rotation))
            continue;
        // The difference is folded by whole turns, so a reading of -180 matches an expected 180.
        EXPECT_NEAR(std::remainder(av_display_rotation_get(m.data()) - c.rotation, 360.0), 0.0,
                    1e-6)
            << c.rotate;
        // Read back as the turn a player applies to show the picture, it is the one asked for.
        EXPECT_EQ(orientation_of(m.data()).turn, c.flip == 0 && c.rotate % 90 == 0 ? c.rotate : 0)
            << c.rotate;
    }
}

} // namespace
} // namespace vemo::ff
