/*
 * Checks which encoder name belongs to each codec and hardware kind, and how a hardware device is
 * chosen or given up in favour of software. Some device tests call the real FFmpeg functions,
 * others pass an HwDeviceBackend whose two functions are replaced, so success and unknown types
 * can be tested without a GPU. A null result means software, and the captured log lines show which
 * devices were tried and why.
 */
#include "engine/ff/encoder_names.h"
#include "engine/ff/hw_device.h"
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemo::ff {
namespace {

using video_testing::LogCapture;

TEST(EncoderNames, HardwareAndSoftwareTable) {
    const struct {
        VideoCodec codec;
        HwAccel kind;
        const char* expected;
    } cases[] = {
        {VideoCodec::h264, HwAccel::nvidia, "h264_nvenc"},
        {VideoCodec::h264, HwAccel::amf, "h264_amf"},
        {VideoCodec::h264, HwAccel::qsv, "h264_qsv"},
        {VideoCodec::hevc, HwAccel::nvidia, "hevc_nvenc"},
        {VideoCodec::hevc, HwAccel::amf, "hevc_amf"},
        {VideoCodec::hevc, HwAccel::qsv, "hevc_qsv"},
        {VideoCodec::av1, HwAccel::nvidia, "av1_nvenc"},
        {VideoCodec::av1, HwAccel::amf, "av1_amf"},
        {VideoCodec::av1, HwAccel::qsv, "av1_qsv"},
        {VideoCodec::vp9, HwAccel::nvidia, ""},
        {VideoCodec::vp9, HwAccel::amf, ""},
        {VideoCodec::vp9, HwAccel::qsv, "vp9_qsv"},
        {VideoCodec::h264, HwAccel::automatic, ""},
        {VideoCodec::h264, HwAccel::none, ""},
        {VideoCodec::copy, HwAccel::nvidia, ""},
        {static_cast<VideoCodec>(9), HwAccel::qsv, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hw_encoder_name(c.codec, c.kind), c.expected)
            << static_cast<int>(c.codec) << "/" << static_cast<int>(c.kind);

    EXPECT_EQ(sw_encoder_name(VideoCodec::h264), "libx264");
    EXPECT_EQ(sw_encoder_name(VideoCodec::hevc), "libx265");
    EXPECT_EQ(sw_encoder_name(VideoCodec::av1), "libsvtav1");
    EXPECT_EQ(sw_encoder_name(VideoCodec::vp9), "libvpx-vp9");
    EXPECT_EQ(sw_encoder_name(VideoCodec::copy), "");
    EXPECT_EQ(sw_encoder_name(static_cast<VideoCodec>(-1)), "");
}

TEST(HwDevice, NoneStaysInSoftwareWithoutALogLine) {
    LogCapture log;
    // Asking for no hardware is not a failure, so unlike the choices below it gives null without
    // the warning.
    EXPECT_EQ(create_hw_device(HwAccel::none), nullptr);
    EXPECT_EQ(log.count("hw", ""), 0u);
}

// This machine has no GPU: every candidate fails for real and the choice is named in the warning.
TEST(HwDevice, EveryDeviceFailingOnThisMachineWarnsAndStaysInSoftware) {
    const struct {
        HwAccel choice;
        const char* word;
        // The device types expected for each choice, by FFmpeg's names. They differ from the word
        // in the warning: nvidia tries cuda, amf tries d3d11va, and auto tries all three.
        std::vector<std::string> tried;
    } cases[] = {
        {HwAccel::nvidia, "nvidia", {"cuda"}},
        {HwAccel::amf, "amf", {"d3d11va"}},
        {HwAccel::qsv, "qsv", {"qsv"}},
        {HwAccel::automatic, "auto", {"cuda", "d3d11va", "qsv"}},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row keeps the lines of earlier rows out of the counts; cuda,
        // for instance, is tried both for nvidia and for auto.
        LogCapture log;
        EXPECT_EQ(create_hw_device(c.choice), nullptr) << c.word;
        for (const std::string& type : c.tried)
            EXPECT_EQ(log.count("hw", type + " unavailable: "), 1u) << c.word << " " << type;
        const auto warnings = log.matching("hw", "no hardware device available for ");
        // Several devices can fail, but the user gets one warning for the whole choice. The
        // assertion also guards the access to the first element below.
        ASSERT_EQ(warnings.size(), 1u) << c.word;
        EXPECT_EQ(warnings[0].level, LogLevel::warning);
        EXPECT_EQ(warnings[0].message,
                  std::string("no hardware device available for '") + c.word + "'; using software");
        EXPECT_EQ(log.count("hw", "created "), 0u);
    }
}

TEST(HwDevice, AutoWalksCudaThenD3d11ThenQuickSync) {
    std::vector<AVHWDeviceType> attempts;
    HwDeviceBackend backend;
    backend.find_type = [](const char* name) { return av_hwdevice_find_type_by_name(name); };
    backend.create = [&](AVBufferRef** device, AVHWDeviceType type) {
        attempts.push_back(type);
        // The first two types fail and only the last succeeds, so the walk has to carry on past
        // errors and the recorded attempts show its full order.
        if (type != AV_HWDEVICE_TYPE_QSV)
            return AVERROR(ENODEV);
        *device = av_buffer_alloc(1); // stands in for the device context; only unreferenced
        return 0;
    };
    LogCapture log;
    const HwDevicePtr device = create_hw_device(HwAccel::automatic, backend);
    ASSERT_NE(device, nullptr);
    // The result names the kind that worked, not the automatic that was asked for, so it can be
    // used directly to look up an encoder name.
    EXPECT_EQ(device->kind, HwAccel::qsv);
    EXPECT_STREQ(device->type_name, "qsv");
    EXPECT_EQ(device->hw_pix_fmt, AV_PIX_FMT_QSV);
    EXPECT_NE(device->device, nullptr);
    EXPECT_EQ(attempts,
              (std::vector<AVHWDeviceType>{AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_D3D11VA,
                                           AV_HWDEVICE_TYPE_QSV}));
    const auto lines = log.lines();
    std::vector<std::string> hw;
    for (const auto& line : lines)
        if (line.category == "hw") {
            // When a later device works, the earlier failures are only debug lines. With exactly
            // three lines expected, a software warning would fail the test as well.
            EXPECT_EQ(line.level, LogLevel::debug) << line.message;
            hw.push_back(line.message);
        }
    ASSERT_EQ(hw.size(), 3u);
    EXPECT_EQ(hw[0].rfind("cuda unavailable: ", 0), 0u);
    EXPECT_EQ(hw[1].rfind("d3d11va unavailable: ", 0), 0u);
    EXPECT_EQ(hw[2], "created qsv device context");
}

TEST(HwDevice, TypesFFmpegDoesNotKnowAreSkippedSilently) {
    HwDeviceBackend backend;
    // No type name is known to this backend, so create must not be reached. The skipped device
    // gets no line of its own, but the closing warning still appears because the choice ended
    // without a device.
    backend.find_type = [](const char*) { return AV_HWDEVICE_TYPE_NONE; };
    backend.create = [](AVBufferRef**, AVHWDeviceType) -> int {
        ADD_FAILURE() << "an unknown type must not be created";
        return AVERROR(ENOSYS);
    };
    LogCapture log;
    EXPECT_EQ(create_hw_device(HwAccel::amf, backend), nullptr);
    EXPECT_EQ(log.count("hw", "d3d11va unavailable"), 0u);
    EXPECT_EQ(log.count("hw", "no hardware device available for 'amf'; using software"), 1u);
}

TEST(HwDevice, AChoiceOutsideTheListWarnsWithUnknown) {
    LogCapture log;
    EXPECT_EQ(create_hw_device(static_cast<HwAccel>(7)), nullptr);
    EXPECT_EQ(log.count("hw", "no hardware device available for 'unknown'; using software"), 1u);
}

} // namespace
} // namespace vemo::ff
