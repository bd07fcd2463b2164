// Outputs hold the picture as it is shown: a phone's turn, a DVD's pixel aspect and its woven
// fields. Inputs are made at test time; outputs are read by ffprobe, the ffmpeg tool's decoder
// and mediainfo where it is installed.
#include "engine/batch/job_runner.h"
#include "engine/ff/orientation.h"
#include "engine/ops/transcode.h"
#include "engine/tests/second_reader.h"
#include "engine/tests/video_test_support.h"
#include "testing/fixtures.h"
#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;
using testing::scratch_folder;
using video_testing::LogCapture;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Stored landscape, white above and black below, with a tone: after a clockwise quarter turn
// the white half is on the right.
fs::path top_white_clip() {
    return ffmpeg_fixture(
        "shown-top-white.mp4",
        {"-f", "lavfi", "-i",
         "color=c=white:size=320x240:rate=10:duration=1,drawbox=x=0:y=120:w=320:h=120:"
         "color=black:t=fill",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// How a phone records portrait: stored landscape, shown turned a quarter clockwise.
fs::path phone_portrait() {
    return testing::rotated_copy(top_white_clip(), -90, "shown-portrait.mp4");
}

// DVD-style PAL: woven fields of moving pictures, top field first, 16:15 pixels (4:3 shown).
fs::path interlaced_pal() {
    return ffmpeg_fixture("shown-pal.mpg",
                          {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=1", "-vf",
                           "tinterlace=mode=interleave_top,setsar=16/15", "-c:v", "mpeg2video",
                           "-flags", "+ilme+ildct", "-top", "1", "-aspect", "4:3", "-b:v", "6M"});
}

VideoJobSettings quick_settings() {
    VideoJobSettings s;
    s.preset = 0;
    s.hw = HwAccel::none;
    return s;
}

void transcode(const fs::path& in, const fs::path& out, const VideoJobSettings& s) {
    ProgressTracker tracker;
    const int entry = tracker.add(in.filename().string(), 0);
    transcode_video(in, out, s, &tracker, entry);
}

std::string rotation(const fs::path& file) {
    return ffprobe_value(file, "stream_side_data=rotation", "v:0");
}

std::string stored_size(const fs::path& file) {
    return ffprobe_value(file, "stream=width", "v:0") + "x" +
           ffprobe_value(file, "stream=height", "v:0");
}

// The mean luma of a column band of one decoded frame (the ffmpeg tool turns it as shown).
double column_mean(const fs::path& file, int width, int height, int x) {
    const std::vector<std::uint8_t> luma = video_testing::decode_luma(file, 2, width, height);
    double sum = 0;
    for (int y = 0; y < height; ++y)
        sum += luma[static_cast<std::size_t>(y) * width + x];
    return sum / height;
}

// Frames the idet filter, judging each on its own, calls interlaced (either field first) and
// progressive.
struct FieldCount {
    int interlaced = 0;
    int progressive = 0;
};

FieldCount detect_fields(const fs::path& file) {
    std::string err;
    testing::run_program({"ffmpeg", "-hide_banner", "-nostdin", "-i", file.string(), "-map",
                          "0:v:0", "-vf", "idet", "-f", "null", "-"},
                         nullptr, &err);
    const std::regex line("Single frame detection: TFF: *([0-9]+) BFF: *([0-9]+) Progressive: "
                          "*([0-9]+)");
    std::smatch match;
    FieldCount count;
    if (std::regex_search(err, match, line)) {
        count.interlaced = std::stoi(match[1]) + std::stoi(match[2]);
        count.progressive = std::stoi(match[3]);
    }
    return count;
}

TEST(ShownPicture, ShownSizeAppliesThePixelAspectThenTheTurn) {
    const struct {
        int width;
        int height;
        AVRational aspect;
        Orientation orientation;
        ShownSize shown;
    } cases[] = {
        {720, 576, {16, 15}, {}, {768, 576}},          // PAL 4:3
        {720, 576, {64, 45}, {}, {1024, 576}},         // PAL 16:9
        {720, 576, {16, 15}, {90, false}, {576, 768}}, // turned after stretching
        {1920, 1080, {0, 1}, {270, true}, {1080, 1920}},
        {1920, 1080, {1, 0}, {180, false}, {1920, 1080}}, // an unusable aspect counts as square
        {0, 0, {16, 15}, {}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_size(c.width, c.height, c.aspect, c.orientation), c.shown)
            << c.width << "x" << c.height << " " << c.aspect.num << ":" << c.aspect.den;
}

TEST(ShownPicture, PortraitTurnedUprightWhereTheOutputCannotCarryTheTurn) {
    const fs::path input = phone_portrait();
    ASSERT_EQ(rotation(input), "-90");
    const fs::path folder = scratch_folder("shown-mkv");
    LogCapture log;
    transcode(input, folder / "upright.mkv", quick_settings());

    const fs::path out = folder / "upright.mkv";
    EXPECT_EQ(stored_size(out), "240x320");
    EXPECT_EQ(rotation(out), "");
    EXPECT_EQ(log.count("video", "turning the picture upright (90 degrees) for the 'matroska'"),
              1u);
    // The stored top (white) is shown on the right.
    EXPECT_GT(column_mean(out, kHeight, kWidth, 200), 200);
    EXPECT_LT(column_mean(out, kHeight, kWidth, 40), 40);
    if (second_reader::available())
        EXPECT_EQ(second_reader::value(out, "Video;%Width%x%Height%"), "240x320");

    // A stream copy cannot turn pixels: it says so.
    VideoJobSettings copy = quick_settings();
    copy.video_codec = VideoCodec::copy;
    transcode(input, folder / "copied.mkv", copy);
    EXPECT_EQ(log.count("video", "the 'matroska' format cannot carry a rotation or flip; the "
                                 "copied picture shows as stored"),
              1u);
}

TEST(ShownPicture, SubtitlesAreBurntIntoTheUprightPicture) {
    const fs::path folder = scratch_folder("shown-burn");
    const fs::path srt =
        testing::write_file(folder / "line.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    VideoJobSettings s = quick_settings();
    s.burn_subtitle_path = srt.string();
    const fs::path out = folder / "burnt.mp4";
    transcode(phone_portrait(), out, s);
    // The text runs across the shown picture, so the picture is stored as it is shown.
    EXPECT_EQ(stored_size(out), "240x320");
    EXPECT_EQ(rotation(out), "");
    EXPECT_GT(column_mean(out, kHeight, kWidth, 200), 200);
}

TEST(ShownPicture, ResizeFitsThePictureAsShown) {
    const fs::path folder = scratch_folder("shown-resize");
    ConvertOptions options;
    options.hw = HwAccel::none;
    options.preset = 0;
    options.width = 1280;
    options.height = 720;
    ProgressTracker tracker;
    const int entry = tracker.add("portrait", 0);
    Job job;
    job.input = phone_portrait();
    job.output = folder / "portrait.mp4";
    job.task = TaskKind::resize;
    const JobResult result = run_job(job, options, &tracker, entry, 2, nullptr);
    ASSERT_TRUE(result.ok) << result.message;

    // 240x320 shown fits 1280x720 as 540x720 shown: stored on its side, with the phone's turn.
    EXPECT_EQ(stored_size(job.output), "720x540");
    EXPECT_EQ(rotation(job.output), "-90");
    if (second_reader::available())
        EXPECT_EQ(second_reader::value(job.output, "Video;%Width%x%Height% %Rotation%"),
                  "720x540 90.000");
}

TEST(ShownPicture, InterlacedPalIsDeinterlacedAndKeepsItsShape) {
    const fs::path input = interlaced_pal();
    ASSERT_EQ(ffprobe_value(input, "stream=field_order", "v:0"), "tt");
    const FieldCount source = detect_fields(input);
    ASSERT_GT(source.interlaced, source.progressive);

    const fs::path folder = scratch_folder("shown-pal");
    const fs::path out = folder / "pal.mp4";
    LogCapture log;
    transcode(input, out, quick_settings());
    EXPECT_EQ(log.count("video", "deinterlacing the top-field-first picture"), 1u);
    EXPECT_EQ(stored_size(out), "720x576");
    EXPECT_EQ(ffprobe_value(out, "stream=sample_aspect_ratio", "v:0"), "16:15");
    EXPECT_EQ(ffprobe_value(out, "stream=display_aspect_ratio", "v:0"), "4:3");
    EXPECT_EQ(ffprobe_value(out, "stream=field_order", "v:0"), "progressive");
    EXPECT_EQ(ffprobe_value(out, "stream=nb_frames", "v:0"), "25");
    EXPECT_NEAR(std::atof(ffprobe_value(out, "format=duration").c_str()), 1.0, 0.05);
    const FieldCount written = detect_fields(out);
    EXPECT_GT(written.progressive, 4 * written.interlaced)
        << written.interlaced << " interlaced, " << written.progressive << " progressive";
    if (second_reader::available())
        EXPECT_EQ(second_reader::value(out, "Video;%ScanType% %DisplayAspectRatio%"),
                  "Progressive 1.333");

    // A size asked for is the shown size, in square pixels: 720 high is 960 wide.
    VideoJobSettings sized = quick_settings();
    sized.height = 720;
    transcode(input, folder / "pal720.mp4", sized);
    EXPECT_EQ(stored_size(folder / "pal720.mp4"), "960x720");
    EXPECT_EQ(ffprobe_value(folder / "pal720.mp4", "stream=display_aspect_ratio", "v:0"), "4:3");
}

} // namespace
} // namespace vemo::ff
