/*
 * Runs the vemo program on still pictures, an animated GIF and rotated clips, and checks what it
 * writes. Each test makes or fetches a fixture, copies it into its own scratch folder, runs the
 * program with an output folder and then looks at the exit status, the printed lines, the file
 * names and the decoded pixels. Expected pixels come from fixtures with known colours or from
 * decoding the source itself, with a tolerance for lossy codecs.
 */
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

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

// 48x16 in three 16-pixel columns: black at alpha 128, fully transparent, opaque red.
fs::path transparent_png() {
    // The colour under the transparent column is black, not white, so a converter that merely
    // drops the alpha channel gives black there and is told apart from one that lays the picture
    // over white.
    return testing::ffmpeg_fixture(
        "img_alpha.png", {"-f", "lavfi", "-i",
                          "nullsrc=s=48x16,format=rgba,geq=r='if(lt(X,32),0,255)':g=0:b=0:"
                          "a='if(lt(X,16),128,if(lt(X,32),0,255))'",
                          "-frames:v", "1"});
}

// Three pictures: red first, then green.
fs::path animated_gif() {
    // 0.6 s at 5 frames per second makes the three pictures. Red and green are swapped from N=1
    // on, so one pixel tells whether the first picture or a later one was taken.
    return testing::ffmpeg_fixture(
        "img_animated.gif", {"-f", "lavfi", "-i",
                             "nullsrc=s=32x32:r=5:d=0.6,format=rgb24,geq=r='if(eq(N,0),255,0)':"
                             "g='if(eq(N,0),0,255)':b=0"});
}

// A detailed test pattern stored at high JPEG quality, so that recompressing it has detail to lose
// and cutting its bytes in half removes real picture data.
fs::path photo_jpg() {
    return testing::ffmpeg_fixture("img_photo.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240",
                                                     "-frames:v", "1", "-q:v", "2"});
}

// Returns the output name from the first "[ok]" line, or an empty string if there is none, so a
// failed conversion shows up as a name mismatch. Names are matched as runs without blanks, so it
// does not suit files with spaces in their names.
std::string converted_name(const e2e::Run& run) {
    std::smatch match;
    static const std::regex line(R"(\[ok\]   \S+ -> (\S+)  \()");
    return std::regex_search(run.out, match, line) ? match[1].str() : "";
}

TEST(CliImage, TransparencyIsLaidOverWhiteForJpegAndKeptInWebp) {
    const fs::path dir = scratch_folder("alpha");
    const fs::path png = place_copy(transparent_png(), dir / "glass.png");
    const e2e::Picture source = decode_picture(png);
    ASSERT_FALSE(source.empty());
    // Later expectations use the alpha really decoded from the fixture, so a rounding step of one
    // while the fixture is made does not count against the program.
    const int alpha = source.channel(8, 8, 3);
    ASSERT_NEAR(alpha, 128, 1) << "the fixture's half-transparent column";

    e2e::Run run = run_vemo({"image", png.string(), "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"glass.jpg"});
    const e2e::Picture jpeg = decode_picture(dir / "out" / "glass.jpg");
    ASSERT_EQ(jpeg.width, 48);
    // 65152 is 255 * 255 + 127: white scaled by 255, plus half a divisor so that the integer
    // division rounds to nearest. Alpha 128 gives (-32640 + 65152) / 255 = 127, alpha 0 gives 255
    // and alpha 255 gives 0.
    const int grey = (alpha * (0 - 255) + 65152) / 255; // black at alpha A over white
    for (int c = 0; c < 3; ++c) {
        // x = 8, 24 and 40 are the middles of the three 16-pixel columns, which keeps the samples
        // away from the edges where JPEG smears colours.
        EXPECT_NEAR(jpeg.channel(8, 8, c), grey, 3) << "half-transparent black, channel " << c;
        EXPECT_NEAR(jpeg.channel(24, 8, c), 255, 3) << "transparent, channel " << c;
        EXPECT_NEAR(jpeg.channel(40, 8, c), c == 0 ? 255 : 0, 3) << "opaque red, channel " << c;
    }

    // The second run writes into the same folder, where glass.jpg still lies, so the result is
    // looked up by name instead of listing the folder.
    run = run_vemo({"image", png.string(), "--format", "webp", "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path webp = dir / "out" / "glass.webp";
    EXPECT_EQ(ffprobe_value(webp, "stream=codec_name"), "webp");
    const e2e::Picture kept = decode_picture(webp);
    ASSERT_EQ(kept.width, 48);
    EXPECT_NEAR(kept.channel(8, 8, 3), alpha, 3);
    EXPECT_NEAR(kept.channel(24, 8, 3), 0, 3);
    EXPECT_NEAR(kept.channel(40, 8, 3), 255, 3);
    EXPECT_NEAR(kept.channel(40, 8, 0), 255, 6);
}

TEST(CliImage, LosslessFormatsConvertBothWays) {
    struct Case {
        const char* input;
        const char* format;
        // The output name keeps the extension as it was asked for, while the codec is the same for
        // both spellings: "tif" gives a.tif and "tiff" gives a.tiff, both holding tiff.
        const char* output;
        const char* codec;
    };
    const fs::path dir = scratch_folder("lossless");
    const fs::path png = testing::image_png();
    const fs::path bmp = testing::ffmpeg_fixture("img_src.bmp", {"-i", png.string()});
    const fs::path tiff = testing::ffmpeg_fixture("img_src.tiff", {"-i", png.string()});
    const Case cases[] = {{"bmp", "tiff", "a.tiff", "tiff"},
                          {"bmp", "tif", "a.tif", "tiff"},
                          {"tiff", "bmp", "a.bmp", "bmp"},
                          {"tiff", "png", "a.png", "png"},
                          {"png", "bmp", "a.bmp", "bmp"}};
    const e2e::Picture source = decode_picture(png);
    for (const Case& c : cases) {
        const fs::path input = place_copy(std::string(c.input) == "bmp"    ? bmp
                                          : std::string(c.input) == "tiff" ? tiff
                                                                           : png,
                                          dir / c.input / (std::string("a.") + c.input));
        // One folder for each pair of formats, because a.bmp is produced from both tiff and png
        // and the listing below must hold exactly one file.
        const fs::path out = dir / "out" / c.input / c.format;
        const e2e::Run run = run_vemo({"run", "--task", "image-convert", "--format", c.format,
                                       input.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << c.input << " -> " << c.format << "\n" << run.out << run.err;
        EXPECT_EQ(names_in(out), std::vector<std::string>{c.output});
        EXPECT_EQ(ffprobe_value(out / c.output, "stream=codec_name"), c.codec);
        EXPECT_LT(mean_difference(decode_picture(out / c.output), source), 0.5)
            << c.input << " -> " << c.format;
    }
}

TEST(CliImage, AnimatedGifGivesItsFirstPicture) {
    const fs::path dir = scratch_folder("gif");
    const fs::path gif = place_copy(animated_gif(), dir / "wave.gif");
    // Counts the frames by decoding them, which proves that the fixture is really animated; with a
    // single picture the test would pass without showing anything.
    ASSERT_EQ(testing::ffprobe(gif, {"-count_frames", "-show_entries", "stream=nb_read_frames",
                                     "-of", "default=nw=1:nk=1"}),
              "3");
    const e2e::Run run = run_vemo({"image", gif.string(), "--format", "png", "-o", dir.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const e2e::Picture first = decode_picture(dir / "wave.png");
    ASSERT_EQ(first.width, 32);
    // The palette of the GIF holds its colours only approximately.
    EXPECT_NEAR(first.channel(16, 16, 0), 255, 8);
    EXPECT_NEAR(first.channel(16, 16, 1), 0, 8);
}

TEST(CliImage, SizeFitsTheDisplayedPictureIntoTheBox) {
    struct Case {
        // A side of 0 sets no limit, and 0x0 keeps the source size. For 50x50 the scales are 50/64
        // = 0.78 and 50/48 = 1.04; the smaller gives 50 by 37.5, cut to 37. For 1x1 the height
        // would be 0.75, which truncates to 0, so a side is held at 1 at least. 128x128 shows that
        // pictures are also enlarged.
        const char* size;
        int width;
        int height;
    };
    // 64x48 source. Both sides given: the smaller scale wins, sides truncated, odd sizes kept.
    const Case cases[] = {{"32x0", 32, 24}, {"0x30", 40, 30},  {"50x50", 50, 37},
                          {"3x1000", 3, 2}, {"1x1", 1, 1},     {"128x128", 128, 96},
                          {"0x0", 64, 48},  {"100x24", 32, 24}};
    const fs::path dir = scratch_folder("size");
    const fs::path png = place_copy(testing::image_png(), dir / "p.png");
    for (const Case& c : cases) {
        const fs::path out = dir / c.size;
        const e2e::Run run = run_vemo({"run", "--task", "image-resize", "--size", c.size,
                                       "--format", "png", png.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << c.size << "\n" << run.out << run.err;
        EXPECT_EQ(ffprobe_value(out / "p.png", "stream=width"), std::to_string(c.width)) << c.size;
        EXPECT_EQ(ffprobe_value(out / "p.png", "stream=height"), std::to_string(c.height))
            << c.size;
    }

    // A clip stored sideways is fitted by its upright size: 240x320 shown.
    const fs::path phone = place_copy(testing::clip_rotated_mp4(-90), dir / "phone.mp4");
    // Half of the shown 240x320 is 120x160. Fitting the stored 320x240 instead would give 120x90,
    // so the height checked below reveals which size was used.
    const e2e::Run run = run_vemo({"run", "--task", "image-resize", "--size", "120x0", "--format",
                                   "png", phone.string(), "-o", (dir / "phone").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ffprobe_value(dir / "phone" / "phone.png", "stream=width"), "120");
    EXPECT_EQ(ffprobe_value(dir / "phone" / "phone.png", "stream=height"), "160");
}

TEST(CliImage, RotatedSourcesComeOutUpright) {
    struct Case {
        double angle; // as ffprobe reports the display matrix
        int width;
        int height;
    };
    // Quarter turns swap the sides, but a half turn leaves them as stored, and both quarter turns
    // give the same size. The sizes alone therefore cannot prove the direction, which is why the
    // pixels are compared too.
    const Case cases[] = {{-90, 240, 320}, {90, 240, 320}, {180, 320, 240}};
    const fs::path dir = scratch_folder("rotated");
    for (const Case& c : cases) {
        // Adding 360 keeps the number positive: -90, 90 and 180 become r270, r450 and r540. The
        // names must differ because the three results share one output folder.
        const std::string name = "r" + std::to_string(static_cast<int>(c.angle + 360));
        const fs::path clip = place_copy(testing::clip_rotated_mp4(c.angle), dir / (name + ".mp4"));
        const e2e::Run run =
            run_vemo({"image", clip.string(), "--format", "png", "-o", (dir / "out").string()});
        ASSERT_EQ(run.status, 0) << c.angle << "\n" << run.out << run.err;
        const e2e::Picture picture = decode_picture(dir / "out" / (name + ".png"));
        EXPECT_EQ(picture.width, c.width) << c.angle;
        EXPECT_EQ(picture.height, c.height) << c.angle;
        // ffmpeg applies the display matrix when it decodes: its picture is the upright one.
        EXPECT_LT(mean_difference(picture, decode_picture(clip)), 3.0) << c.angle;
    }
}

TEST(CliImage, CompressQualityTradesSizeForFidelity) {
    const fs::path dir = scratch_folder("compress");
    const fs::path photo = place_copy(photo_jpg(), dir / "photo.jpg");
    // Index 0 holds the results for quality 10 and index 1 those for quality 95, in both arrays;
    // the comparisons after the loop rely on that order.
    std::uintmax_t sizes[2] = {};
    double differences[2] = {};
    const char* qualities[2] = {"10", "95"};
    for (int i = 0; i < 2; ++i) {
        // Both runs keep the name photo.jpg, so each quality needs its own folder or the second
        // result would meet the first.
        const fs::path out = dir / qualities[i];
        const e2e::Run run = run_vemo({"run", "--task", "image-compress", "--quality", qualities[i],
                                       photo.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(converted_name(run), "photo.jpg");
        EXPECT_EQ(ffprobe_value(out / "photo.jpg", "stream=width"), "320");
        sizes[i] = fs::file_size(out / "photo.jpg");
        differences[i] = mean_difference(decode_picture(out / "photo.jpg"), decode_picture(photo));
    }
    // The low quality must take less than half the bytes of the high one, and the next two checks
    // demand that the high quality is closer to the source and close in absolute terms. Together
    // they fail if the quality setting is ignored or reversed.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
    EXPECT_LT(differences[1], differences[0]);
    EXPECT_LT(differences[1], 3.0);
}

TEST(CliImage, UnsupportedOutputExtensionIsRefused) {
    const fs::path dir = scratch_folder("gifout");
    const fs::path png = place_copy(testing::image_png(), dir / "in" / "picture.png");
    const e2e::Run run =
        run_vemo({"image", png.string(), "--format", "gif", "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    // The refusal is the very first text on standard output, so nothing may be printed there
    // before it.
    EXPECT_TRUE(run.out.starts_with("[fail] picture.png: unsupported image extension '.gif'"))
        << run.out;
    EXPECT_TRUE(names_in(dir / "out").empty());
}

TEST(CliImage, BrokenPicturesFailEachWithItsOwnLine) {
    const fs::path dir = scratch_folder("broken");
    const std::string photo = e2e::file_bytes(photo_jpg());
    // The first half keeps the JPEG header, so the file still looks like a picture at its start
    // and the damage only appears while its data is decoded.
    e2e::put_file(dir / "in" / "cut.jpg", photo.substr(0, photo.size() / 2));
    e2e::put_file(dir / "in" / "empty.png", "");
    e2e::put_file(dir / "in" / "notes.png", "These are my notes, not a picture.\n");
    place_copy(photo_jpg(), dir / "in" / "good.jpg");
    // The folder itself is the input, so one run handles all four files and must go on past the
    // broken ones to reach the good one.
    const e2e::Run run = run_vemo({"image", (dir / "in").string(), "-o", (dir / "out").string()});
    // A single failed file makes the status 1, even though good.jpg is converted. Each failure
    // line is searched for separately below, so their order does not matter.
    EXPECT_EQ(run.status, 1);
    // The half JPEG must not pass as a picture with a grey lower half.
    for (const char* name : {"cut.jpg", "empty.png", "notes.png"})
        EXPECT_TRUE(std::regex_search(
            run.out,
            std::regex(std::string(R"((^|\n)\[fail\] )") + name +
                       R"(: [a-z ]+.*: Invalid data found when processing input \(code -\d+\)\n)")))
            << name << "\n"
            << run.out;
    EXPECT_NE(run.out.find("[ok]   good.jpg -> good.jpg"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n1 succeeded, 3 failed, "), std::string::npos) << run.out;
    // Only the good picture may remain, so a failed input must leave neither a partial output nor,
    // by the next check, a temporary file.
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"good.jpg"});
    EXPECT_TRUE(e2e::no_temporaries(dir));
}

} // namespace
} // namespace vemo
