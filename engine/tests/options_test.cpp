/*
 * Pins the option defaults, the task numbering and the arithmetic of the trim window. The task
 * table ties each listed integer to its family and command word and also checks the way back from
 * word to integer. The trim checks work in microseconds and take start, end and total length, in
 * that order.
 */
#include "engine/batch/options.h"

#include <gtest/gtest.h>

namespace vemo {
namespace {

// A default-constructed object is the whole input, so a changed default must be changed here as
// well. Planner tests also lean on these values, such as overwrite being off and audio being aac.
TEST(ConvertOptions, DefaultsAreTheDocumentedOnes) {
    const ConvertOptions o;
    EXPECT_EQ(o.video_codec, VideoCodec::h264);
    EXPECT_EQ(o.crf, 23);
    EXPECT_EQ(o.preset, 5);
    EXPECT_EQ(o.hw, HwAccel::automatic);
    EXPECT_EQ(o.audio_codec, AudioCodec::aac);
    EXPECT_EQ(o.audio_bitrate_kbps, 128);
    EXPECT_EQ(o.image_quality, 85);
    EXPECT_DOUBLE_EQ(o.frame_interval_s, 1.0);
    EXPECT_EQ(o.frame_quality, 90);
    EXPECT_EQ(o.frame_format, "jpg");
    EXPECT_EQ(o.subtitle.stream_index, -1);
    EXPECT_EQ(o.subtitle.format, SubtitleFormat::srt);
    EXPECT_TRUE(o.faststart);
    EXPECT_FALSE(o.overwrite);
    EXPECT_TRUE(o.parts.empty());
}

TEST(TaskKind, FamiliesAndWords) {
    // Unknown numbers such as 42 and -1 fall into the video family with an empty word. Family and
    // word can differ: 16 is "subtitle-burn" yet belongs to video.
    const struct {
        int task;
        TaskFamily family;
        const char* word;
    } cases[] = {
        {0, TaskFamily::video, "transcode"},       {4, TaskFamily::video, "merge"},
        {6, TaskFamily::audio, "audio-extract"},   {10, TaskFamily::audio, "audio-merge"},
        {11, TaskFamily::image, "image-convert"},  {14, TaskFamily::image, "frames"},
        {15, TaskFamily::subtitle, "subtitle-extract"}, {16, TaskFamily::video, "subtitle-burn"},
        {17, TaskFamily::subtitle, "subtitle-sync"}, {18, TaskFamily::metadata, "metadata-strip"},
        {42, TaskFamily::video, ""},               {-1, TaskFamily::video, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(task_family(c.task), c.family) << c.task;
        EXPECT_STREQ(task_word(c.task), c.word) << c.task;
        // The empty word is shared by the unknown numbers, so it cannot lead back to one of them
        // and is left out of the round trip.
        if (*c.word) {
            EXPECT_EQ(task_from_word(c.word), c.task);
        }
    }
    // Words are matched with their case, and a word that is not found gives -1.
    EXPECT_EQ(task_from_word("Transcode"), -1);
    EXPECT_TRUE(is_image_task(14));
    EXPECT_TRUE(is_merge_task(4));
    EXPECT_TRUE(is_merge_task(10));
    EXPECT_FALSE(is_merge_task(0));
    EXPECT_TRUE(is_audio_task(9));
}

TEST(TrimDuration, WindowRules) {
    constexpr std::int64_t s = 1'000'000;
    // An end of 0 means up to the end of the media: 60 - 10 = 50 seconds.
    EXPECT_EQ(trim_duration_us(10 * s, 0, 60 * s), 50 * s);
    // A start beyond the total gives 0, not the -10 seconds a plain subtraction would.
    EXPECT_EQ(trim_duration_us(70 * s, 0, 60 * s), 0);
    // A negative start counts as 0, so the window is 20 seconds long and not 25.
    EXPECT_EQ(trim_duration_us(-5 * s, 20 * s, 60 * s), 20 * s);
    EXPECT_EQ(trim_duration_us(10 * s, 90 * s, 60 * s), 80 * s); // the end is not clipped
    EXPECT_EQ(trim_duration_us(30 * s, 20 * s, 60 * s), 30 * s); // end before start: to the end
}

} // namespace
} // namespace vemo
