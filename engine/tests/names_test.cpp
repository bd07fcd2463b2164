/*
 * Checks the functions that turn enumeration values into text, and the query that tells whether an
 * encoder lists a pixel format. The name functions exist as int and enum overloads; one test runs
 * the int forms through a table that includes values outside the enumerations, the other
 * spot-checks the enum forms. The pixel format test asks real encoders found in the linked
 * libavcodec, so it needs a build with libx264.
 */
#include "engine/ff/names.h"
#include "engine/ff/pix_fmt.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::ff {
namespace {

TEST(EnumerationNames, EveryValueAndTheOutOfRangeOnes) {
    const struct {
        // The type of this member makes the compiler pick the int overload when a function name is
        // put in the table.
        const char* (*name)(int);
        int value;
        // A std::string makes EXPECT_EQ compare text; two const char pointers would be compared by
        // address.
        std::string expected;
    } cases[] = {
        {video_codec_name, 0, "h264"},     {video_codec_name, 1, "hevc"},
        {video_codec_name, 2, "av1"},      {video_codec_name, 3, "vp9"},
        {video_codec_name, 4, "copy"},     {video_codec_name, 9, "unknown"},
        {video_codec_name, -1, "unknown"}, {audio_codec_name, 0, "aac"},
        {audio_codec_name, 1, "mp3"},      {audio_codec_name, 2, "opus"},
        {audio_codec_name, 3, "flac"},     {audio_codec_name, 4, "pcm_s16le"},
        {audio_codec_name, 5, "copy"},     {audio_codec_name, 6, "none"},
        {audio_codec_name, 7, "unknown"},  {hw_accel_name, 0, "none"},
        {hw_accel_name, 1, "auto"},        {hw_accel_name, 2, "nvidia"},
        {hw_accel_name, 3, "amf"},         {hw_accel_name, 4, "qsv"},
        {hw_accel_name, 5, "unknown"},     {hw_accel_name, -3, "unknown"},
        {subtitle_format_name, 0, "srt"},  {subtitle_format_name, 1, "ass"},
        {subtitle_format_name, 2, "vtt"},  {subtitle_format_name, 7, "srt"},
        {subtitle_format_name, -1, "srt"},
    };
    // Out-of-range values fall back differently: codecs and accelerators give "unknown", while
    // subtitle formats give "srt" for both 7 and -1.
    for (const auto& c : cases)
        EXPECT_EQ(c.name(c.value), c.expected) << "value " << c.value;
}

TEST(EnumerationNames, EnumOverloadsMatch) {
    EXPECT_STREQ(video_codec_name(VideoCodec::vp9), "vp9");
    EXPECT_STREQ(audio_codec_name(AudioCodec::pcm_s16le), "pcm_s16le");
    EXPECT_STREQ(hw_accel_name(HwAccel::automatic), "auto");
    EXPECT_STREQ(subtitle_format_name(SubtitleFormat::vtt), "vtt");
}

TEST(EncoderSupportsPixFmt, ListedUnlistedAndNoList) {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    // Stops here if the encoder is absent, since the checks below rely on its format list.
    ASSERT_NE(x264, nullptr);
    EXPECT_TRUE(encoder_supports_pix_fmt(nullptr, x264, AV_PIX_FMT_YUV420P));
    EXPECT_TRUE(encoder_supports_pix_fmt(nullptr, x264, AV_PIX_FMT_NV12));
    EXPECT_FALSE(encoder_supports_pix_fmt(nullptr, x264, AV_PIX_FMT_RGB24));
    // AV_PIX_FMT_NONE is the value that ends libavcodec's format lists, so a search must not count
    // the terminator as a match.
    EXPECT_FALSE(encoder_supports_pix_fmt(nullptr, x264, AV_PIX_FMT_NONE));

    // rawvideo takes any format and so lists none: callers must convert themselves.
    const AVCodec* raw = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(encoder_supports_pix_fmt(nullptr, raw, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(encoder_supports_pix_fmt(nullptr, nullptr, AV_PIX_FMT_YUV420P));
}

} // namespace
} // namespace vemo::ff
