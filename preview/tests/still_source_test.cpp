// The still-frame source, the detailed probe and the waveform against generated media.
#include "preview/media_details.h"
#include "preview/preview_source.h"
#include "preview/tests/fixtures.h"
#include "preview/waveform.h"

#include "engine/ff/media_error.h"
#include "testing/exif_fixture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using vemo::testing::ffmpeg_fixture;

TEST(MediaDetails, DescribesVideoAudioAndStills) {
    const MediaDetails clip = probe_media_details(test::clip_5s());
    EXPECT_TRUE(clip.has_video);
    EXPECT_TRUE(clip.has_audio);
    EXPECT_FALSE(clip.is_still);
    EXPECT_EQ(clip.width, 160);
    EXPECT_EQ(clip.height, 120);
    EXPECT_NEAR(clip.duration_s, 5.0, 0.1);
    EXPECT_NEAR(clip.fps, 25.0, 0.01);
    EXPECT_EQ(clip.video_codec, "h264");
    EXPECT_EQ(clip.pixel_format, "yuv420p");
    EXPECT_EQ(clip.bit_depth, 8);
    EXPECT_EQ(clip.audio_codec, "aac");
    EXPECT_EQ(clip.sample_rate, 48000);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.file_size, fs::file_size(test::clip_5s()));
    EXPECT_NE(clip.container.find("mp4"), std::string::npos);

    const MediaDetails png = probe_media_details(vemo::testing::image_png());
    EXPECT_TRUE(png.is_still);
    EXPECT_EQ(png.width, 64);

    // A cover picture counts as video.
    const fs::path cover = ffmpeg_fixture(
        "pv-cover.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i",
                         "color=red:size=32x24:duration=1", "-map", "0:a", "-map", "1:v",
                         "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic"});
    const MediaDetails mp3 = probe_media_details(cover);
    EXPECT_TRUE(mp3.has_video);
    EXPECT_EQ(mp3.width, 32);
    EXPECT_FALSE(mp3.is_still);

    EXPECT_THROW(probe_media_details(vemo::testing::run_folder() / "missing.mp4"), ff::MediaError);
}

TEST(PreviewSource, AnswersTheFrameAtEachTimeAndSeeksOnlyWhenNeeded) {
    PreviewSource source;
    std::string error;
    ASSERT_TRUE(source.open(test::clip_5s(), error)) << error;
    PreviewFrame frame;
    struct Case {
        double ask;
        double expect; // picture time
        std::int64_t seeks_after;
    };
    // Forward within 1.5 s decodes on; going back or far ahead seeks.
    // The answer is the first picture that reaches the time less half a frame (20 ms here).
    const Case cases[] = {{-3.0, 0.0, 1}, {1.0, 1.0, 1}, {1.5, 1.48, 1}, {2.9, 2.88, 1},
                          {2.0, 2.0, 2},  {4.0, 4.0, 3}, {99.0, 4.96, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask);
        ASSERT_TRUE(source.frame_at(c.ask, 80, 80, frame, error)) << error;
        EXPECT_NEAR(frame.time_s, c.expect, 0.021);
        EXPECT_EQ(source.seek_count(), c.seeks_after);
        EXPECT_EQ(frame.width, 80);
        EXPECT_EQ(frame.height, 60);
        EXPECT_EQ(frame.pixels.size(), 80u * 60u * 4u);
    }
    // The same time asked again answers the same picture, not the one after it.
    ASSERT_TRUE(source.frame_at(2.0, 80, 80, frame, error));
    EXPECT_NEAR(frame.time_s, 2.0, 0.001);
    ASSERT_TRUE(source.frame_at(2.0, 40, 40, frame, error));
    EXPECT_NEAR(frame.time_s, 2.0, 0.001);
    EXPECT_EQ(frame.width, 40);

    // No limit gives the picture's own size; a larger box enlarges it.
    ASSERT_TRUE(source.frame_at(0, 0, 0, frame, error));
    EXPECT_EQ(frame.width, 160);
    EXPECT_EQ(frame.time_s, 0.0);
    EXPECT_TRUE(frame.key_frame);
    ASSERT_TRUE(source.frame_at(0.04, 640, 640, frame, error));
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);

    source.close();
    EXPECT_FALSE(source.frame_at(0, 0, 0, frame, error));
    EXPECT_EQ(error, "no preview source is open");
    EXPECT_TRUE(source.details().path.empty());
}

// Thumbnails seconds apart in a file whose key frames are further apart: each is the exact
// picture a fresh decoder gives, reached by decoding on instead of seeking back to the same key
// frame; a set cancel flag stops a long walk, and the source answers rightly after it.
TEST(PreviewSource, FarApartKeyFramesAreWalkedForwardExactlyAndACancelStopsTheWalk) {
    const fs::path sparse =
        ffmpeg_fixture("pv-sparse-keys.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-c:v",
                        "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p"});
    const auto fresh_at = [&](double t) {
        PreviewSource fresh;
        std::string error;
        PreviewFrame frame;
        EXPECT_TRUE(fresh.open(sparse, error)) << error;
        EXPECT_TRUE(fresh.frame_at(t, 96, 96, frame, error)) << error;
        return frame;
    };
    PreviewSource source;
    source.set_decoder_threads(1);
    std::string error;
    ASSERT_TRUE(source.open(sparse, error)) << error;
    PreviewFrame frame;
    for (const double t : {1.0, 3.0, 5.52, 8.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(source.frame_at(t, 96, 96, frame, error)) << error;
        const PreviewFrame expected = fresh_at(t);
        EXPECT_NEAR(frame.time_s, expected.time_s, 1e-6);
        EXPECT_EQ(frame.pixels, expected.pixels);
    }
    EXPECT_EQ(source.seek_count(), 1); // the first answer's seek to the start only

    const CancelToken cancelled{true};
    ASSERT_TRUE(source.frame_at(1.0, 96, 96, frame, error)); // back: a seek to the key frame
    EXPECT_FALSE(source.frame_at(6.0, 96, 96, frame, error, &cancelled));
    EXPECT_EQ(error, "cancelled");
    ASSERT_TRUE(source.frame_at(6.0, 96, 96, frame, error)) << error;
    const PreviewFrame expected = fresh_at(6.0);
    EXPECT_NEAR(frame.time_s, expected.time_s, 1e-6);
    EXPECT_EQ(frame.pixels, expected.pixels);
}

TEST(PreviewSource, StillsIgnoreTimeAndAudioOnlyFails) {
    PreviewSource source;
    std::string error;
    ASSERT_TRUE(source.open(vemo::testing::image_png(), error)) << error;
    PreviewFrame frame;
    for (double t : {0.0, 7.5}) {
        ASSERT_TRUE(source.frame_at(t, 0, 0, frame, error)) << error;
        EXPECT_EQ(frame.time_s, 0.0);
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
    }
    EXPECT_FALSE(source.open(vemo::testing::audio_wav(), error));
    EXPECT_EQ(error, "the file has no video stream to preview");
    EXPECT_FALSE(source.open(vemo::testing::run_folder() / "none.mp4", error));
    EXPECT_NE(error.find("open input"), std::string::npos);
}

// Past the engine's pixel budget a picture is refused, not decoded into half a gigabyte.
TEST(PreviewSource, APictureBeyondThePixelBudgetIsRefused) {
    const auto big = ffmpeg_fixture(
        "preview_big.png", {"-f", "lavfi", "-i", "color=red:size=12000x12000", "-frames:v", "1"});
    PreviewSource source;
    std::string error;
    PreviewFrame frame;
    EXPECT_FALSE(source.open(big, error) && source.frame_at(0.0, 96, 96, frame, error));
    EXPECT_FALSE(error.empty());
}

// FFmpeg's lines while a test runs; its own callback is put back after.
class FfmpegLines {
public:
    FfmpegLines() {
        lines().clear();
        av_log_set_callback([](void*, int level, const char* format, va_list args) {
            if (level > AV_LOG_WARNING)
                return;
            char text[1024];
            std::vsnprintf(text, sizeof text, format, args);
            lines().emplace_back(text);
        });
    }
    ~FfmpegLines() { av_log_set_callback(av_log_default_callback); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> seen;
        return seen;
    }
};

// A JPEG decodes to a full-range "yuvj" format: shown with the scaler's plain twin and the range
// said aside, it writes no warning into the log for every picture, and its white stays white.
TEST(PreviewSource, JpegPicturesLeaveNoDeprecatedFormatWarning) {
    const fs::path jpeg =
        ffmpeg_fixture("pv-white.jpg", {"-f", "lavfi", "-i", "color=white:size=64x48", "-frames:v",
                                        "1", "-pix_fmt", "yuvj420p"});
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads);
        FfmpegLines ffmpeg;
        PreviewSource source;
        source.set_decoder_threads(threads);
        std::string error;
        ASSERT_TRUE(source.open(jpeg, error)) << error;
        PreviewFrame frame;
        for (const int box : {32, 64, 20})
            ASSERT_TRUE(source.frame_at(0, box, box, frame, error)) << error;
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_GE(frame.pixels[0], 250);
        for (const std::string& line : FfmpegLines::lines())
            EXPECT_EQ(line.find("deprecated pixel format"), std::string::npos) << line;
    }
}

// A photograph from a turned phone shows upright, in the pane's box as at its own size: the red
// block stored at its top-left is seen at the top-right (orientation 6) or bottom-right (7).
TEST(PreviewSource, StillsShowAsTheirExifOrientationSays) {
    const struct {
        int orientation;
        int box_w, box_h;
        int width, height;
        int red_x, red_y; // 0: the left (top) side, else the right (bottom)
    } cases[] = {{6, 0, 0, 32, 64, 1, 0},
                 {7, 0, 0, 32, 64, 1, 1},
                 {6, 64, 64, 32, 64, 1, 0},
                 {6, 100, 400, 100, 200, 1, 0},
                 {1, 0, 0, 64, 32, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        PreviewSource source;
        std::string error;
        ASSERT_TRUE(source.open(vemo::testing::exif_photo(c.orientation), error)) << error;
        PreviewFrame frame;
        ASSERT_TRUE(source.frame_at(0, c.box_w, c.box_h, frame, error)) << error;
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        const auto red_at = [&](int x, int y) {
            const std::uint8_t* p = &frame.pixels[(std::size_t(y) * frame.width + x) * 4];
            return p[0] > 150 && p[2] < 100;
        };
        const int right = frame.width - 1;
        const int bottom = frame.height - 1;
        const int red_x = c.red_x == 0 ? 0 : right;
        const int red_y = c.red_y == 0 ? 0 : bottom;
        for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_EQ(red_at(x, y), x == red_x && y == red_y) << x << "," << y;
    }
}

TEST(PreviewSource, TimesCountFromTheFileStart) {
    // The TS fixture starts near 10 s; its first picture is at 0 from the file's start.
    PreviewSource source;
    std::string error;
    ASSERT_TRUE(source.open(vemo::testing::clip_ts(), error)) << error;
    PreviewFrame frame;
    ASSERT_TRUE(source.frame_at(0, 0, 0, frame, error)) << error;
    EXPECT_NEAR(frame.time_s, 0.0, 0.05);
    ASSERT_TRUE(source.frame_at(1.0, 0, 0, frame, error)) << error;
    EXPECT_NEAR(frame.time_s, 1.0, 0.05);
}

// Broadcast and camera files: H.264 with B-frames and HEVC in MPEG-TS and MPEG-PS, starting at
// 10 s, key frames 2 s apart. These demuxers seek by timestamps and land after the key frame;
// every time still answers its own picture, the same one a Matroska copy of the source shows.
TEST(PreviewSource, TransportAndProgramStreamsAnswerThePictureAtEachTime) {
    const std::vector<std::string> source = {"-f", "lavfi", "-i",
                                             "testsrc2=size=160x120:rate=25:duration=6"};
    auto encode = [&](const std::string& name, std::vector<std::string> codec) {
        std::vector<std::string> args = source;
        args.insert(args.end(), codec.begin(), codec.end());
        for (const char* a : {"-g", "50", "-pix_fmt", "yuv420p", "-output_ts_offset", "10"})
            args.emplace_back(a);
        return ffmpeg_fixture(name, args);
    };
    const fs::path reference =
        encode("pv-key-ref.mkv", {"-c:v", "libx264", "-bf", "0", "-qp", "0"});
    const std::vector<std::string> x264 = {"-c:v", "libx264"};
    const std::vector<std::string> x264_no_b = {"-c:v", "libx264", "-bf", "0"};
    const std::vector<std::string> x265 = {"-c:v", "libx265", "-x265-params", "log-level=error"};
    const fs::path files[] = {
        encode("pv-bf.ts", x264),
        encode("pv-nobf.ts", x264_no_b),
        encode("pv-hevc.ts", x265),
        encode("pv-bf.mpg", {"-c:v", "libx264", "-f", "vob"}),
        encode("pv-hevc.mpg", {"-c:v", "libx265", "-x265-params", "log-level=error", "-f", "vob"}),
    };
    const double asks[] = {0.0, 3.0, 1.2, 5.9, 2.0, 4.52, 0.5};
    PreviewSource expected;
    std::string error;
    ASSERT_TRUE(expected.open(reference, error)) << error;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        PreviewSource source;
        ASSERT_TRUE(source.open(file, error)) << error;
        for (const double ask : asks) {
            SCOPED_TRACE(ask);
            PreviewFrame frame;
            PreviewFrame want;
            ASSERT_TRUE(source.frame_at(ask, 80, 60, frame, error)) << error;
            ASSERT_TRUE(expected.frame_at(ask, 80, 60, want, error)) << error;
            EXPECT_NEAR(frame.time_s, ask, 0.041);
            ASSERT_EQ(frame.pixels.size(), want.pixels.size());
            double difference = 0;
            for (std::size_t i = 0; i < want.pixels.size(); ++i)
                difference += std::abs(int(frame.pixels[i]) - int(want.pixels[i]));
            EXPECT_LT(difference / static_cast<double>(want.pixels.size()), 8.0);
        }
    }
}

TEST(Waveform, PeaksFollowTheToneAndCountTheSamples) {
    const Waveform w = extract_waveform(test::tone_1s_wav(), 40);
    EXPECT_NEAR(w.duration_s, 1.0, 0.01);
    // 8000 samples less the 16 the resampler keeps back: (7984 * 40) / 8000 + 1 = 40.
    ASSERT_EQ(w.peaks.size(), 40u);
    for (std::size_t i = 0; i + 1 < w.peaks.size(); ++i)
        EXPECT_NEAR(w.peaks[i], 0.5, 0.03) << i;

    const Waveform silent = extract_waveform(test::silent_clip_2s(), 40);
    EXPECT_EQ(silent.duration_s, 0.0);
    EXPECT_TRUE(silent.peaks.empty());

    for (int bad : {0, 1001})
        EXPECT_THROW(extract_waveform(test::tone_1s_wav(), bad), std::invalid_argument);
    EXPECT_THROW(extract_waveform(vemo::testing::run_folder() / "none.wav", 40), ff::MediaError);
}

TEST(Waveform, LayoutSwitchMidStreamKeepsTheTone) {
    const Waveform w = extract_waveform(test::switch_51_stereo_aac(), 10);
    ASSERT_GE(w.peaks.size(), 19u);
    // The stereo second carries the tone, not silence or noise.
    for (std::size_t i = 12; i < 18; ++i) {
        EXPECT_GT(w.peaks[i], 0.05) << i;
        EXPECT_LT(w.peaks[i], 1.5) << i;
    }
}

TEST(WaveformSlow, SilentFlacOverTwoHoursKeepsItsLength) {
    const fs::path flac =
        ffmpeg_fixture("pv-long.flac", {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t",
                                        "7300", "-c:a", "flac"});
    const Waveform w = extract_waveform(flac, 1);
    EXPECT_NEAR(w.duration_s, 7300.0, 1.0);
    EXPECT_NEAR(static_cast<double>(w.peaks.size()), 7300.0, 2.0);
}

} // namespace
} // namespace vemo::gui
