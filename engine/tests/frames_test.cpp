/*
 * Runs real frame extraction on small generated clips and inspects the pictures that land on disk.
 * Most tests go through the extract helper, which supplies a progress tracker when the caller has
 * none, and then compare the returned count, the file names in the folder or what ffprobe reports.
 * Together they fix the timing of pictures, the naming scheme, the choice of format and size, and
 * the errors for unusable or cancelled jobs.
 */
#include "engine/ops/frames.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "testing/fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;

// The stem of the fixture name comes back in the output names, as in frm_clip10_0001.jpg, so
// renaming it breaks the expectations below.
fs::path ten_second_clip() {
    return ffmpeg_fixture("frm_clip10.mp4",
                          {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p"});
}

fs::path one_second_clip() {
    return ffmpeg_fixture("frm_clip1.mp4",
                          {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p"});
}

std::set<std::string> names_in(const fs::path& folder) {
    // Directory iteration has no defined order; the set sorts the names so that they can be
    // compared as a whole.
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

int extract(const fs::path& input, const fs::path& folder, const FrameJobSettings& settings,
            ProgressTracker* progress = nullptr, const CancelToken* cancel = nullptr) {
    ProgressTracker own;
    ProgressTracker& tracker = progress ? *progress : own;
    // A caller that passes its own tracker must already have added its entry, because entry 1 is
    // assumed here rather than handed in. That fits a tracker with a single entry whose id is 1.
    const int entry = progress ? 1 : tracker.add("frames", 0);
    return extract_frames(input, folder, settings, &tracker, entry, cancel);
}

TEST(Frames, OnePicturePerIntervalNamedAfterTheInput) {
    // The test does not create these nested folders itself, so extraction has to make them before
    // it writes.
    const fs::path folder = testing::scratch_folder("frames") / "out" / "nested";
    ProgressTracker tracker;
    const int entry = tracker.add("frames", 0);
    // With default settings the 10 s clip gives 10 pictures, one for each second, numbered from 1
    // with four digits.
    EXPECT_EQ(extract(ten_second_clip(), folder, FrameJobSettings{}, &tracker), 10);

    std::set<std::string> expected;
    for (int i = 1; i <= 10; ++i)
        expected.insert(fmt::format("frm_clip10_{:04d}.jpg", i));
    EXPECT_EQ(names_in(folder), expected);
    const fs::path first = folder / "frm_clip10_0001.jpg";
    EXPECT_EQ(ffprobe_value(first, "stream=codec_name,width,height"), "mjpeg\n160\n120");

    const auto status = tracker.entry_status(entry);
    // Progress is counted in microseconds of input: 10 s is 10000000. The total was added as 0, so
    // the extraction has to fill it in, and it must end with done equal to total.
    EXPECT_EQ(status.total, 10000000);
    EXPECT_EQ(status.done, status.total);
}

TEST(Frames, MaxFramesStopsEarly) {
    const fs::path folder = testing::scratch_folder("frames");
    FrameJobSettings settings;
    settings.max_frames = 3;
    EXPECT_EQ(extract(ten_second_clip(), folder, settings), 3);
    EXPECT_EQ(names_in(folder).size(), 3u);
}

TEST(Frames, ShortIntervalsCountAsFiftyMilliseconds) {
    // 25 fps: pictures at 0, 80, 160, ... 960 ms.
    FrameJobSettings settings;
    // Frames are 40 ms apart and the interval is raised to 50 ms. After the picture at 0 the next
    // is due at 50 and taken at 80, then due at 130 and taken at 160. That makes 960 / 80 + 1 = 13
    // pictures. A fixed 50 ms grid would also take the frame at 120, and an interval of 0 used as
    // it is would take all 25.
    settings.interval_s = 0;
    EXPECT_EQ(extract(one_second_clip(), testing::scratch_folder("frames"), settings), 13);
}

TEST(Frames, FormatWordChoosesEncoderAndExtension) {
    const struct {
        const char* word;
        const char* extension;
        const char* codec;
    } cases[] = {
        {"png", "png", "png"},  {"webp", "webp", "webp"}, {"bmp", "bmp", "bmp"},
        {".PNG", "png", "png"}, {"tiff", "jpg", "mjpeg"}, {"", "jpg", "mjpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const fs::path folder = testing::scratch_folder("frames");
        FrameJobSettings settings;
        settings.format = c.word;
        settings.max_frames = 1;
        ASSERT_EQ(extract(one_second_clip(), folder, settings), 1);
        const fs::path file = folder / (std::string("frm_clip1_0001.") + c.extension);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(ffprobe_value(file, "stream=codec_name,width,height"),
                  std::string(c.codec) + "\n160\n120");
    }
}

TEST(Frames, SizeFollowsTheGivenSides) {
    const struct {
        int width, height;
        // A side of zero or less counts as not given and follows from the other: width 80 gives
        // 120 * 80 / 160 = 60. With both sides given the picture is stretched to them, so 50x50
        // does not keep the 4:3 shape.
        const char* size;
    } cases[] = {{80, 0, "80\n60"}, {0, 30, "40\n30"}, {50, 50, "50\n50"}, {-3, 0, "160\n120"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path folder = testing::scratch_folder("frames");
        FrameJobSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.max_frames = 1;
        extract(one_second_clip(), folder, settings);
        EXPECT_EQ(ffprobe_value(folder / "frm_clip1_0001.jpg", "stream=width,height"), c.size);
    }
}

// A PAL capture stores 720x576 with 16:15 pixels: its pictures are the 4:3 it shows, at their
// own size or fitted to a given width.
TEST(Frames, NonSquarePixelsComeOutAtTheShownShape) {
    const fs::path pal = ffmpeg_fixture(
        "frm_pal.mpg", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=1", "-vf",
                        "setsar=16/15", "-c:v", "mpeg2video", "-aspect", "4:3"});
    const struct {
        int width;
        // The shown width is 720 * 16 / 15 = 768. A width of 320 then gives 320 * 576 / 768 = 240;
        // working from the stored 720 would give 256.
        const char* size;
    } cases[] = {{0, "768\n576"}, {320, "320\n240"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path folder = testing::scratch_folder("frames");
        FrameJobSettings settings;
        settings.width = c.width;
        settings.max_frames = 1;
        extract(pal, folder, settings);
        EXPECT_EQ(ffprobe_value(folder / "frm_pal_0001.jpg", "stream=width,height"), c.size);
    }
}

// PNG is lossless, so quality changes only the file size, and in the opposite direction to JPEG:
// quality 1 must give a file more than one and a half times as large as quality 100.
TEST(Frames, PngQualitySetsTheCompressionLevel) {
    auto png_size = [](int quality) {
        const fs::path folder = testing::scratch_folder("frames");
        FrameJobSettings settings;
        settings.format = "png";
        settings.quality = quality;
        settings.max_frames = 1;
        extract(one_second_clip(), folder, settings);
        return fs::file_size(folder / "frm_clip1_0001.png");
    };
    // Level 0 stores the pixels uncompressed.
    EXPECT_GT(png_size(1), png_size(100) * 3 / 2);
}

TEST(Frames, PercentInTheNameIsNoPattern) {
    const fs::path folder = testing::scratch_folder("frames");
    // Image sequence writers treat %d in a file name as the picture number, so a stem pasted into
    // such a pattern would come out changed.
    const fs::path input = folder / "odd%d 50%.mp4";
    fs::copy_file(one_second_clip(), input);
    FrameJobSettings settings;
    // Pictures are taken at 0 and at 520 ms, the first frame at or after 500. The next would be
    // due past the last frame at 960 ms, which leaves two. They go to a subfolder so that the
    // copied input is not listed with them.
    settings.interval_s = 0.5;
    extract(input, folder / "out", settings);
    EXPECT_EQ(names_in(folder / "out"),
              (std::set<std::string>{"odd%d 50%_0001.jpg", "odd%d 50%_0002.jpg"}));
}

TEST(Frames, AudioOnlyInputHasNoVideoStream) {
    const fs::path input = testing::audio_mp3();
    try {
        extract(input, testing::scratch_folder("frames"), FrameJobSettings{});
        FAIL() << "expected a MediaError";
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("no video stream in '" + input.string() + "'"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Frames, CancelledBeforeTheFirstPacket) {
    CancelToken token;
    // The token is cancelled before the call, so the job has to notice it without having finished
    // any work, and report it as CancelledError rather than as a media failure.
    token.cancel();
    EXPECT_THROW(extract(one_second_clip(), testing::scratch_folder("frames"), FrameJobSettings{},
                         nullptr, &token),
                 CancelledError);
}

} // namespace
} // namespace vemo::ff
