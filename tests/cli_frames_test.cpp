/*
 * Runs the frames task of the console program on small generated clips and checks the pictures it
 * leaves on disk. A fixture clip is copied under a test's own scratch folder, so that the names
 * derived from the input are known in advance, and run_vemo returns the exit status with both
 * output streams. The tests then list the output folder, ask ffprobe for codec and size, or decode
 * a picture and measure its colour difference from a source frame. The last tests turn to failing
 * jobs and compare the folders before and after them.
 */
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::decode_picture;
using e2e::mean_difference;
using e2e::names_in;
using e2e::place_copy;
using e2e::run_vemo;
using testing::ffprobe_value;
using testing::scratch_folder;

// 10 s at 25 fps, 160x120, video only: its last frame lies at 9.96 s.
fs::path ten_second_clip() {
    // The testsrc2 pattern moves, so neighbouring frames differ; the comparison with frames 74 and
    // 76 depends on that. 250 frames are numbered 0 to 249, and 249 / 25 gives 9.96 s.
    return testing::ffmpeg_fixture(
        "frm_ten.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Sound alone, with no video stream, so a frames job on it has to fail.
fs::path tone_only() {
    return testing::ffmpeg_fixture(
        "frm_tone.mp3",
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame"});
}

// Numbers start at 1 and are padded to four digits: numbered("ten", 3, "jpg") gives ten_0001.jpg,
// ten_0002.jpg and ten_0003.jpg. The lists are compared element by element, so this ascending
// order matters as well as the names.
std::vector<std::string> numbered(const std::string& stem, int count, const std::string& ext) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(fmt::format("{}_{:04d}.{}", stem, i, ext));
    return names;
}

TEST(CliFrames, OnePictureAtTheStartAndOnePerIntervalNamedAfterTheInput) {
    const fs::path dir = scratch_folder("frames");
    // The copy's stem decides both the folder, ten_frames, and the picture names, ten_0001.jpg and
    // on.
    const fs::path clip = place_copy(ten_second_clip(), dir / "in" / "ten.mp4");
    const e2e::Run run = run_vemo({"run", "--task", "frames", "--interval", "1", clip.string(),
                                   "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The pattern ends at the opening parenthesis, so the details printed after it may vary.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(^\[ok\]   ten\.mp4 -> ten_frames  \()")))
        << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"ten_frames"});
    // 0 s, 1 s, ... 9 s: the last frame (9.96 s) is before 10 s.
    ASSERT_EQ(names_in(dir / "out" / "ten_frames"), numbered("ten", 10, "jpg"));
    const fs::path fourth = dir / "out" / "ten_frames" / "ten_0004.jpg";
    // ffprobe reports a JPEG picture under the codec name mjpeg.
    EXPECT_EQ(ffprobe_value(fourth, "stream=codec_name"), "mjpeg");
    EXPECT_EQ(ffprobe_value(fourth, "stream=width"), "160");
    EXPECT_EQ(ffprobe_value(fourth, "stream=height"), "120");

    // The fourth picture is the frame at 3.00 s (frame 75), not a neighbour.
    const e2e::Picture picture = decode_picture(fourth);
    // The filter counts frames from 0, so 3 s at 25 fps is n = 75. The comma is escaped because a
    // bare one would end the filter, and the backslash is doubled for the C++ string.
    const double at_75 = mean_difference(picture, decode_picture(clip, "select=eq(n\\,75)"));
    // JPEG loss keeps the difference above zero even for the right frame, so the neighbours serve
    // as the yardstick.
    EXPECT_LT(at_75, mean_difference(picture, decode_picture(clip, "select=eq(n\\,74)")));
    EXPECT_LT(at_75, mean_difference(picture, decode_picture(clip, "select=eq(n\\,76)")));
    // Being nearer than both neighbours is not enough: a badly damaged picture could still pass
    // that, hence a fixed ceiling too.
    EXPECT_LT(at_75, 6.0);

    // The limit cuts the ten pictures to the first three. A separate output folder keeps the
    // earlier ten out of this listing.
    const e2e::Run limited = run_vemo({"run", "--task", "frames", "--interval", "1", "--max-frames",
                                       "3", clip.string(), "-o", (dir / "limited").string()});
    ASSERT_EQ(limited.status, 0) << limited.out << limited.err;
    EXPECT_EQ(names_in(dir / "limited" / "ten_frames"), numbered("ten", 3, "jpg"));
}

TEST(CliFrames, FrameFormatChoosesTheEncoderAndExtension) {
    struct Case {
        const char* word;
        const char* extension;
        const char* codec;
        double tolerance; // mean colour difference to the source frame
    };
    // PNG and BMP keep the pixels they are given, so their bound is tight, while JPEG and WebP get
    // more room. ".PNG" shows that a leading dot and capitals are accepted, and "tiff" that an
    // unsupported word falls back to JPEG instead of failing the run.
    const Case cases[] = {{"png", "png", "png", 2.0},
                          {"webp", "webp", "webp", 8.0},
                          {"bmp", "bmp", "bmp", 2.0},
                          {".PNG", "png", "png", 2.0},
                          {"tiff", "jpg", "mjpeg", 8.0}};
    const fs::path dir = scratch_folder("formats");
    const fs::path clip = place_copy(ten_second_clip(), dir / "clip.mp4");
    const e2e::Picture source = decode_picture(clip);
    for (const Case& c : cases) {
        // Both parts are needed to tell the cases apart: "png" and ".PNG" share an extension but
        // write to out-png-png and out-png-.PNG.
        const fs::path out = dir / (std::string("out-") + c.extension + "-" + c.word);
        const e2e::Run run = run_vemo({"run", "--task", "frames", "--frame-format", c.word,
                                       "--max-frames", "2", clip.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << c.word << "\n" << run.out << run.err;
        // Stops the test here if the names are wrong, since the checks below open clip_0001 by its
        // expected extension.
        ASSERT_EQ(names_in(out / "clip_frames"), numbered("clip", 2, c.extension)) << c.word;
        const fs::path first = out / "clip_frames" / (std::string("clip_0001.") + c.extension);
        EXPECT_EQ(ffprobe_value(first, "stream=codec_name"), c.codec) << c.word;
        EXPECT_LT(mean_difference(decode_picture(first), source), c.tolerance) << c.word;
    }
}

TEST(CliFrames, PicturesOfARotatedClipAreUpright) {
    const fs::path dir = scratch_folder("upright");
    // A quarter turn swaps the sides, so the upright picture is 240 wide and 320 high. If the
    // rotation were ignored, the two sizes below would be the other way round.
    const fs::path clip = place_copy(testing::clip_rotated_mp4(-90), dir / "phone.mp4");
    const e2e::Run run = run_vemo({"run", "--task", "frames", "--frame-format", "png",
                                   "--max-frames", "1", clip.string(), "-o", dir.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path first = dir / "phone_frames" / "phone_0001.png";
    EXPECT_EQ(ffprobe_value(first, "stream=width"), "240");
    EXPECT_EQ(ffprobe_value(first, "stream=height"), "320");
    // ffmpeg applies the display matrix when it decodes, so its picture is the upright one.
    EXPECT_LT(mean_difference(decode_picture(first), decode_picture(clip)), 3.0);
}

TEST(CliFrames, SizeFitsThePicturesToTheBox) {
    const fs::path dir = scratch_folder("frame-size");
    const fs::path clip = place_copy(ten_second_clip(), dir / "ten.mp4");
    struct Case {
        const char* size;
        // The sizes are text because ffprobe_value is compared as text.
        const char* width;
        const char* height;
    };
    // The 160x120 source keeps its 4:3 shape; a zero side follows the other.
    const Case cases[] = {{"320x0", "320", "240"}, {"0x60", "80", "60"}, {"100x100", "100", "75"}};
    for (const Case& c : cases) {
        const fs::path out = dir / c.size;
        const e2e::Run run = run_vemo({"run", "--task", "frames", "--max-frames", "1", "--size",
                                       c.size, clip.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const fs::path first = out / "ten_frames" / "ten_0001.jpg";
        EXPECT_EQ(ffprobe_value(first, "stream=width"), c.width) << c.size;
        EXPECT_EQ(ffprobe_value(first, "stream=height"), c.height) << c.size;
    }
}

TEST(CliFrames, InputWithoutVideoFailsAndLeavesNoFolder) {
    const fs::path dir = scratch_folder("novideo");
    const fs::path tone = place_copy(tone_only(), dir / "in" / "tone.mp3");
    const e2e::Run run =
        run_vemo({"run", "--task", "frames", tone.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    // A failed job is reported on standard output, and its line comes first there.
    EXPECT_TRUE(run.out.starts_with("[fail] tone.mp3: no video stream in '" + tone.string() + "'"))
        << run.out;
    // The leading line break ties the count to the start of a line, so "10 succeeded" could not
    // match.
    EXPECT_NE(run.out.find("\n0 succeeded, 1 failed, "), std::string::npos) << run.out;
    EXPECT_TRUE(names_in(dir / "out").empty()) << "the folder this batch made is removed";
}

// A failed job takes back what it added and nothing else: a folder the user already had stays
// with the user's files in it.
TEST(CliFrames, FailedJobRemovesOnlyWhatThisBatchMade) {
    const fs::path dir = scratch_folder("cleanup");
    const fs::path clip = place_copy(ten_second_clip(), dir / "in" / "ten.mp4");
    const fs::path tone = place_copy(tone_only(), dir / "in" / "tone.mp3");
    const fs::path out = dir / "out";

    // Reusing an existing folder (--overwrite): the second picture cannot take its place because
    // a folder has its name, so the job fails without moving any picture in.
    const fs::path frames = out / "ten_frames";
    e2e::put_file(frames / "notes.txt", "the user's own file");
    // A file cannot be renamed over a folder, which makes publishing the second picture fail
    // whatever the user's rights are.
    fs::create_directories(frames / "ten_0002.jpg");
    e2e::Run run =
        run_vemo({"run", "--task", "frames", "--overwrite", clip.string(), "-o", out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.out.find("[fail] ten.mp4: cannot publish '" + (frames / "ten_0002.jpg").string() + "'"),
        std::string::npos)
        << run.out;
    // Nothing blocked the name ten_0001.jpg, so its absence shows that the failure left no part of
    // the set behind.
    EXPECT_EQ(names_in(frames), (std::vector<std::string>{"notes.txt", "ten_0002.jpg"}));

    // --overwrite with no such folder yet: the batch made it, so it goes.
    run = run_vemo({"run", "--task", "frames", "--overwrite", tone.string(), "-o", out.string()});
    EXPECT_EQ(run.status, 1) << run.out;
    // This has to be checked before the next step, which creates the same folder for the user's
    // file.
    EXPECT_FALSE(fs::exists(out / "tone_frames"));

    // Without --overwrite an existing folder gets a numbered sibling, which alone goes away.
    e2e::put_file(out / "tone_frames" / "notes.txt", "kept");
    run = run_vemo({"run", "--task", "frames", tone.string(), "-o", out.string()});
    EXPECT_EQ(run.status, 1) << run.out;
    // A numbered sibling left behind would show up here as a third name.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"ten_frames", "tone_frames"}));
    EXPECT_EQ(names_in(out / "tone_frames"), std::vector<std::string>{"notes.txt"});
}

} // namespace
} // namespace vemo
