/*
 * Tests the conversion of one picture file into another, from the small mapping functions up to
 * whole files on disk. Most tests make a source with the ffmpeg tool, run it through convert,
 * which calls convert_image, and then read the output back with ffmpeg and ffprobe, so a separate
 * program judges the result. Sources with exactly known pixels check alpha, colour range and
 * lossless copying. Sources with one red corner check turning and mirroring, for single pictures
 * and for extracted frames alike. Failure tests expect a MediaError with a telling message and no
 * output file.
 */
#include "engine/ops/image.h"

#include "engine/ff/compat.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ops/frames.h"
#include "engine/ops/picture_orientation.h"
#include "engine/ops/still_encoder.h"
#include "testing/exif_fixture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/display.h>
}

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;

// A picture decoded by the ffmpeg tool into RGBA bytes.
struct Rgba {
    int width = 0;
    int height = 0;
    std::string bytes;
    // Rows follow each other without padding, four bytes a pixel: in a picture 32 wide, (4, 16)
    // starts at byte (16 * 32 + 4) * 4 = 2064. The casts through unsigned char matter where char
    // is signed, since 0xff would otherwise come out as -1. There is no bounds check, so x and y
    // must lie inside the picture.
    std::array<int, 4> at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        return {static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]),
                static_cast<unsigned char>(bytes[i + 2]), static_cast<unsigned char>(bytes[i + 3])};
    }
};

// The caller gives the program, its input options and the input; the output options are appended
// here, since ffmpeg applies options to the file that follows them. The size has to come from the
// caller because raw video on standard output has no header to tell it.
Rgba run_decoder(std::vector<std::string> command, int width, int height) {
    Rgba picture;
    picture.width = width;
    picture.height = height;
    command.insert(command.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    testing::run_program(command, &picture.bytes);
    // The byte count is the one check that the given size is the decoded one: 160x120 must give
    // 76,800 bytes. A wrong size would shift every row that at() reads.
    EXPECT_EQ(picture.bytes.size(), std::size_t(width) * height * 4) << command.back();
    return picture;
}

Rgba decode_rgba(const fs::path& file) {
    // With -noautorotate the pixels come as they are stored. An output that only carried a
    // rotation tag, without its pixels being turned, would therefore show its red corner in the
    // wrong place.
    return run_decoder({"ffmpeg", "-v", "error", "-noautorotate", "-i", file.string()},
                       std::stoi(ffprobe_value(file, "stream=width", "v:0")),
                       std::stoi(ffprobe_value(file, "stream=height", "v:0")));
}

// The picture as a player shows it: the ffmpeg tool turns it as its display matrix says.
Rgba decode_as_shown(const fs::path& file, int width, int height) {
    // The size passed in is the shown one, with the sides swapped after a quarter turn. The width
    // and height that ffprobe gives for the stream are those of the coded picture and would not
    // fit here.
    return run_decoder({"ffmpeg", "-v", "error", "-i", file.string()}, width, height);
}

// The picture has the size and, of its four corners, only the one at red_x, red_y is red.
void expect_red_corner(const Rgba& picture, int width, int height, int red_x, int red_y) {
    // A failed ASSERT leaves this helper at once, so the corner reads below cannot run past the
    // end of a picture of another size. The calling test goes on with its next picture.
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    const int corners[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    for (const auto& corner : corners) {
        const auto pixel = picture.at(corner[0], corner[1]);
        const bool red = corner[0] == red_x && corner[1] == red_y;
        // The sources are red and blue, so a strong red value with a weak blue one tells them
        // apart. The wide limits leave room for the small colour errors of lossy sources. The
        // other three corners must fail this test, which catches a picture that is red all over.
        EXPECT_EQ(pixel[0] > 150 && pixel[2] < 100, red)
            << "corner " << corner[0] << "," << corner[1];
    }
}

// A picture made from raw bytes, so every pixel value is known exactly.
fs::path raw_picture(const std::string& name, const char* pixel_format, int width, int height,
                     const std::string& bytes) {
    // The raw file is written once for each name in the run folder and then reused. Two pictures
    // with different bytes must therefore have different names, or the second would get the first
    // one's pixels.
    const fs::path raw = testing::run_folder() / (name + ".raw");
    if (!fs::exists(raw))
        std::ofstream(raw, std::ios::binary) << bytes;
    // Raw bytes say nothing about their layout, so pixel format and size stand before -i as input
    // options. The extension in the name decides which picture format ffmpeg writes.
    return ffmpeg_fixture(name, {"-f", "rawvideo", "-pixel_format", pixel_format, "-video_size",
                                 std::to_string(width) + "x" + std::to_string(height), "-i",
                                 raw.string(), "-frames:v", "1"});
}

// 32x32: the left half half-transparent black (alpha 128), the right half fully transparent red.
fs::path alpha_png() {
    // The pixels are built from character lists because a plain string literal would end at its
    // first zero byte. The red under the transparent half is a trap: code that dropped alpha
    // without blending would bring it to light.
    std::string bytes;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            bytes += x < 16 ? std::string{'\0', '\0', '\0', '\x80'}
                            : std::string{'\xff', '\0', '\0', '\0'};
    }
    return raw_picture("img_alpha.png", "rgba", 32, 32, bytes);
}

// 32x32 opaque: the left half black, the right half white.
fs::path black_white_png() {
    std::string bytes;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            bytes += std::string(3, x < 16 ? '\0' : '\xff');
    }
    return raw_picture("img_bw.png", "rgb24", 32, 32, bytes);
}

// The same test pattern in the format that the extension names. The extension is part of the
// fixture's name too, so the formats do not overwrite each other.
fs::path testsrc(const std::string& extension) {
    return ffmpeg_fixture("img_testsrc." + extension,
                          {"-f", "lavfi", "-i", "testsrc=size=160x120", "-frames:v", "1"});
}

// A coded 64x32 picture, blue with a red 16x16 corner at the top left, in an MP4 with a display
// matrix whose angle (as av_display_rotation_get reads it) is `angle`: a phone's portrait video
// reads -90. av_display_rotation_set counts clockwise, the reading counter-clockwise.
fs::path rotated_clip(int angle) {
    // Clips are kept by angle and built once in a process. The lock is held during the whole
    // build, so a second thread asking for the same angle waits for the finished file instead of
    // writing to it as well.
    static std::mutex mutex;
    static std::map<int, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(angle); it != made.end())
        return it->second;
    // The plain clip is encoded once and only remuxed below for each angle. Colour at full
    // resolution and a low crf keep the edges of the red block sharp enough for the corner checks.
    const fs::path plain = ffmpeg_fixture(
        "img_rot_plain.mp4",
        {"-f", "lavfi", "-i",
         "color=c=blue:size=64x32:rate=25:duration=0.2,drawbox=x=0:y=0:w=16:h=16:color=red:t=fill",
         "-c:v", "libx264", "-crf", "5", "-pix_fmt", "yuv444p"});
    const fs::path target = testing::run_folder() / ("img_rot_" + std::to_string(angle) + ".mp4");

    InputFormatPtr in = open_input(plain.string());
    AVFormatContext* raw = nullptr;
    avformat_alloc_output_context2(&raw, nullptr, nullptr, target.string().c_str());
    OutputFormatPtr out(raw);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_copy(stream->codecpar, in->streams[0]->codecpar);
    // The tag copied from the input belongs to the input's container; zero lets the muxer choose
    // its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->streams[0]->time_base;
    std::int32_t matrix[9];
    // The sign is turned because setting and reading count in opposite directions: for angle -90
    // the matrix is set with 90 and reads back as -90. The remainder in the check below makes 180
    // and -180 count as equal, as they are the same turn.
    av_display_rotation_set(matrix, -angle);
    EXPECT_NEAR(std::remainder(av_display_rotation_get(matrix) - angle, 360.0), 0.0, 1e-6);
    // The matrix must be on the stream before the header is written, because the muxer takes its
    // stream description from there.
    compat::set_display_matrix(stream, matrix);
    open_output_io(out.get(), target.string());
    EXPECT_GE(avformat_write_header(out.get(), nullptr), 0);
    PacketPtr packet = alloc_packet();
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        // The time base set above is only a wish, and writing the header may replace it.
        // Timestamps are therefore converted from the input's base to the one the output stream
        // now has.
        av_packet_rescale_ts(packet.get(), in->streams[0]->time_base, stream->time_base);
        packet->stream_index = 0;
        // This call takes over the packet's data and leaves the packet blank, so the same packet
        // can be filled again by the next read.
        av_interleaved_write_frame(out.get(), packet.get());
    }
    // The MP4 index is written with the trailer; without it the clip could not be opened.
    av_write_trailer(out.get());
    made.emplace(angle, target);
    return target;
}

// Runs one conversion. Without a tracker from the caller, a local one gets a fresh entry. A caller
// that passes its own must already have added the entry with id 1, because the helper reports to
// that id and adds nothing.
void convert(const fs::path& in, const fs::path& out, ImageJobSettings settings = {},
             ProgressTracker* progress = nullptr) {
    ProgressTracker own;
    ProgressTracker& tracker = progress ? *progress : own;
    const int entry = progress ? 1 : tracker.add("image", 0);
    convert_image(in, out, settings, &tracker, entry);
}

TEST(ImageQuality, MappingsOfEachEncoder) {
    // Qualities outside 1 to 100 act like the nearest end: 0 gives the values of 1, and 250 those
    // of 100. The middle row fits a straight line between the ends: for JPEG 31 - 49 * 29 / 99 =
    // 16.65, rounded to 17. JPEG and AVIF values fall as quality rises, while the PNG level rises.
    const struct {
        int quality, jpeg_scale, avif, png_level;
    } cases[] = {{100, 2, 0, 9}, {1, 31, 63, 0}, {0, 31, 63, 0}, {50, 17, 32, 4}, {250, 2, 0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        // libavcodec takes global quality in lambda units, so the JPEG scale is multiplied by
        // FF_QP2LAMBDA.
        EXPECT_EQ(jpeg_global_quality(c.quality), c.jpeg_scale * FF_QP2LAMBDA);
        EXPECT_EQ(avif_crf(c.quality), c.avif);
        CodecContextPtr context(avcodec_alloc_context3(nullptr));
        set_png_compression(context.get(), c.quality);
        EXPECT_EQ(context->compression_level, c.png_level);
    }
}

TEST(ImageFormat, ExtensionChoosesTheEncoder) {
    const struct {
        const char* name;
        const char* encoder;
    } cases[] = {{"a.jpg", "mjpeg"},    {"a.JPEG", "mjpeg"},     {"a.png", "png"},
                 {"a.webp", "libwebp"}, {"a.bmp", "bmp"},        {"a.tif", "tiff"},
                 {"a.TIFF", "tiff"},    {"a.avif", "libaom-av1"}};
    for (const auto& c : cases)
        EXPECT_STREQ(resolve_image_format(c.name).encoder, c.encoder) << c.name;
    // AVIF is a container of the MP4 family, which stores the codec configuration in its header
    // and not in the packets.
    EXPECT_TRUE(resolve_image_format("a.avif").global_header);
}

TEST(ImageFormat, UnsupportedExtensionIsRefused) {
    const fs::path out = testing::scratch_folder("image") / "out.gif";
    try {
        convert(testsrc("png"), out);
        FAIL() << "expected a MediaError";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), invalid_argument_code);
        EXPECT_NE(std::string(e.what()).find("unsupported image extension '.gif'"),
                  std::string::npos)
            << e.what();
    }
    // The refusal must come before the output is created, or an empty file would stay behind.
    EXPECT_FALSE(fs::exists(out));
}

// Each channel becomes (c * a + 255 * (255 - a)) / 255 and alpha becomes 255. The last pixel, 200
// at alpha 64, gives (12800 + 48705) / 255 = 241.2, stored as 241. Alpha 0 gives pure white
// whatever colour lay beneath, and alpha 255 leaves the colour alone.
TEST(ImageAlpha, FlatteningFollowsTheRoundedOverFormula) {
    FramePtr frame = alloc_frame();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = 4;
    // With a single row the 16 bytes lie together. A taller frame could have padding at the end of
    // each row, and the flat copy and comparison below would no longer fit.
    frame->height = 1;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const std::uint8_t in[16] = {0, 0, 0, 128, 9, 9, 9, 0, 200, 100, 10, 255, 200, 200, 200, 64};
    std::copy(std::begin(in), std::end(in), frame->data[0]);
    flatten_on_white(frame.get());
    const std::uint8_t want[16] = {127, 127, 127, 255, 255, 255, 255, 255,
                                   200, 100, 10,  255, 241, 241, 241, 255};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), frame->data[0]));
}

TEST(ImageAlpha, TransparentPngToJpegIsMattedOnWhite) {
    const fs::path out = testing::scratch_folder("image") / "matte.jpg";
    ProgressTracker tracker;
    const int entry = tracker.add("image", 0);
    ImageJobSettings settings;
    settings.quality = 100;
    convert(alpha_png(), out, settings, &tracker);

    const Rgba picture = decode_rgba(out);
    // Black at alpha 128 over white gives 127, and the fully transparent red must turn white. The
    // points x = 4 and x = 27 lie well away from the edge at 16, where JPEG loss is greatest.
    for (const int channel : {0, 1, 2}) {
        EXPECT_NEAR(picture.at(4, 16)[channel], 127, 3);
        EXPECT_GE(picture.at(27, 16)[channel], 250);
    }
    // A single picture counts as one unit of work, so both total and done end at 1.
    const auto status = tracker.entry_status(entry);
    EXPECT_EQ(status.total, 1);
    EXPECT_EQ(status.done, 1);
}

TEST(ImageAlpha, WebpKeepsTransparency) {
    const fs::path out = testing::scratch_folder("image") / "alpha.webp";
    convert(alpha_png(), out);
    EXPECT_EQ(ffprobe_value(out, "stream=pix_fmt"), "yuva420p");
    const Rgba picture = decode_rgba(out);
    // Alpha must survive nearly unchanged. The colour under the fully transparent half is not
    // checked, since it cannot be seen and the WebP encoder may change it.
    EXPECT_NEAR(picture.at(4, 16)[3], 128, 3);
    EXPECT_LE(picture.at(4, 16)[0], 8);
    EXPECT_LE(picture.at(27, 16)[3], 3);
}

TEST(ImageColour, JpegHoldsFullRangeValues) {
    const fs::path out = testing::scratch_folder("image") / "bw.jpg";
    ImageJobSettings settings;
    settings.quality = 100;
    convert(black_white_png(), out, settings);
    const Rgba picture = decode_rgba(out);
    // JPEG readers expect values from 0 to 255. If limited-range values were stored instead, black
    // would come back near 16 and white near 235, both outside these limits.
    for (const int channel : {0, 1, 2}) {
        EXPECT_LE(picture.at(4, 16)[channel], 3);
        EXPECT_GE(picture.at(27, 16)[channel], 252);
    }
}

TEST(ImageFormats, LosslessFormatsRoundTripExactly) {
    const struct {
        const char* source;
        const char* output;
        const char* codec;
    } cases[] = {{"png", "a.bmp", "bmp"}, {"png", "a.tif", "tiff"}, {"png", "a.tiff", "tiff"},
                 {"bmp", "a.png", "png"}, {"tiff", "a.png", "png"}, {"bmp", "a.tiff", "tiff"},
                 {"tiff", "a.bmp", "bmp"}};
    // Every source holds the same test picture without loss, so the pixels of the PNG serve as the
    // reference for all pairs.
    const Rgba reference = decode_rgba(testsrc("png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.output);
        const fs::path out = testing::scratch_folder("image") / c.output;
        convert(testsrc(c.source), out);
        EXPECT_EQ(ffprobe_value(out, "stream=codec_name"), c.codec);
        const Rgba picture = decode_rgba(out);
        EXPECT_EQ(picture.width, 160);
        EXPECT_EQ(picture.height, 120);
        // Comparing to a bool keeps 76,800 raw bytes out of the failure message.
        EXPECT_TRUE(picture.bytes == reference.bytes);
    }
}

TEST(ImageFormats, QualityChangesTheLossyOutputs) {
    const struct {
        const char* name;
        const char* codec;
        int small_quality, large_quality;
    } cases[] = {{"q.jpg", "mjpeg", 10, 95},
                 {"q.webp", "webp", 10, 95},
                 {"q.avif", "av1", 1, 100},
                 // The PNG quality is a compression level: level 0 stores pixels as they are.
                 {"q.png", "png", 100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Converts the same source at one quality, confirms that codec and size are right, and
        // returns the file size. The size check matters because a picture scaled down by mistake
        // would also give a smaller file.
        auto size_at = [&](int quality) {
            const fs::path out = testing::scratch_folder("image") / c.name;
            ImageJobSettings settings;
            settings.quality = quality;
            convert(testsrc("png"), out, settings);
            EXPECT_EQ(ffprobe_value(out, "stream=codec_name,width,height"),
                      std::string(c.codec) + "\n160\n120");
            return fs::file_size(out);
        };
        EXPECT_LT(size_at(c.small_quality), size_at(c.large_quality));
    }
}

TEST(ImageFormats, AvifIsAStillPictureContainer) {
    const fs::path out = testing::scratch_folder("image") / "still.avif";
    convert(testsrc("png"), out);
    // ffprobe names the whole family of MP4-like formats for such a file, so the test looks for
    // one name within the list.
    EXPECT_NE(ffprobe_value(out, "format=format_name").find("mp4"), std::string::npos);
    const Rgba picture = decode_rgba(out);
    EXPECT_EQ(picture.width, 160);
}

TEST(ImageInput, AnimatedGifGivesItsFirstPicture) {
    // Three red pictures are followed by three blue ones. A blue pixel in the output would mean
    // that a later picture was taken.
    const fs::path gif = ffmpeg_fixture(
        "img_anim.gif", {"-f", "lavfi", "-i", "color=c=red:size=32x32:rate=10:duration=0.3", "-f",
                         "lavfi", "-i", "color=c=blue:size=32x32:rate=10:duration=0.3",
                         "-filter_complex", "[0][1]concat=n=2:v=1"});
    const fs::path out = testing::scratch_folder("image") / "first.png";
    convert(gif, out);
    const auto pixel = decode_rgba(out).at(16, 16);
    EXPECT_GT(pixel[0], 200);
    EXPECT_LT(pixel[2], 50);
}

TEST(ImageSize, FitsTheGivenSides) {
    // A zero side follows from the other by the aspect ratio: width 80 gives 80 * 120 / 160 = 60.
    // Two given sides are taken as they are, even if that distorts the picture. A negative side
    // stands for the source's own, so 80 and -1 give 80x120. Width 1 would give a height of 0.75,
    // which must become 1 and not 0.
    const struct {
        int width, height;
        const char* size;
    } cases[] = {{80, 0, "80\n60"},   {0, 30, "40\n30"},   {50, 50, "50\n50"}, {0, 0, "160\n120"},
                 {-4, 0, "160\n120"}, {80, -1, "80\n120"}, {1, 0, "1\n1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path out = testing::scratch_folder("image") / "sized.png";
        ImageJobSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        convert(testsrc("png"), out, settings);
        EXPECT_EQ(ffprobe_value(out, "stream=width,height"), c.size);
    }
}

TEST(ImageOrientation, MatrixAngleTurnsTheOtherWay) {
    // The result is the negated angle taken to the nearest quarter turn, within 0 to 270. So -46
    // becomes 46 and then 90, while 44 stays at 0. An angle of 450 is one full circle and 90,
    // hence 270. NAN, which is what FFmpeg reads from an unusable matrix, means no turn.
    const struct {
        double angle;
        int turn;
    } cases[] = {{-90, 90}, {90, 270}, {180, 180}, {-180, 180}, {44, 0},
                 {-46, 90}, {0, 0},    {NAN, 0},   {450, 270}};
    for (const auto& c : cases)
        EXPECT_EQ(clockwise_turn_for(c.angle), c.turn) << c.angle;
}

// Where the red top-left corner of the coded picture must be seen: x, y of the shown picture.
TEST(ImageOrientation, RotatedSourcesComeOutAsAPlayerShowsThem) {
    // For -90 the picture turns a quarter clockwise: 64x32 becomes 32x64 and the top-left corner
    // moves to the top right, at 31, 0. For 90 it goes the other way, to the bottom left at 0, 63.
    const struct {
        int angle;
        int width, height;
        int red_x, red_y;
    } cases[] = {
        {-90, 32, 64, 31, 0}, {90, 32, 64, 0, 63}, {180, 64, 32, 63, 31}, {0, 64, 32, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const fs::path clip = rotated_clip(c.angle);
        const fs::path folder = testing::scratch_folder("image");

        convert(clip, folder / "upright.png");
        FrameJobSettings frame_settings;
        frame_settings.format = "png";
        frame_settings.max_frames = 1;
        ProgressTracker tracker;
        extract_frames(clip, folder / "frames", frame_settings, &tracker, tracker.add("f", 0),
                       nullptr);
        const fs::path frame = folder / "frames" / (clip.stem().string() + "_0001.png");

        // The ffmpeg tool's own turning of the source is the player's view.
        const Rgba pictures[] = {decode_rgba(folder / "upright.png"), decode_rgba(frame),
                                 decode_as_shown(clip, c.width, c.height)};
        for (const Rgba& picture : pictures) {
            // The trace number tells which picture failed: 0 is the converted picture, 1 the
            // extracted frame, 2 the ffmpeg tool's view.
            SCOPED_TRACE(&picture - pictures);
            expect_red_corner(picture, c.width, c.height, c.red_x, c.red_y);
        }
    }
}

TEST(ImageOrientation, EachExifOrientationHasItsOwnMatrixAndBack) {
    std::vector<Orientation> seen;
    // The round trip through the matrix must return the same orientation, and the count of earlier
    // equals must be zero, so that no two of the eight EXIF values fall together.
    for (int value = 1; value <= 8; ++value) {
        const Orientation o = exif_orientation(value);
        const DisplayMatrix matrix = display_matrix_for(o);
        EXPECT_EQ(orientation_of(matrix.data()), o) << value;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), o), 0) << value;
        seen.push_back(o);
    }
    // A phone's portrait video, as FFmpeg writes its matrix (ffprobe says -90).
    std::int32_t phone[9];
    av_display_rotation_set(phone, 90);
    EXPECT_EQ(orientation_of(phone), (Orientation{90, false}));
    // The matrix must agree number for number with FFmpeg's own, not just describe the same turn.
    // The copy into a std::array is needed because plain arrays do not compare by content.
    EXPECT_EQ(display_matrix_for({90, false}), std::to_array(phone));
}

// A 64x32 photograph whose red block is stored at the top-left, as EXIF says it is shown:
// where that block appears (a corner x, y of the shown picture).
TEST(ImageOrientation, PhotographsComeOutAsTheirExifOrientationSays) {
    // Values 1 to 4 keep the sides, while 5 to 8 swap them. The even-odd pairs differ by a
    // mirroring: 6 is a clockwise quarter turn and puts the block at the top right, 7 is mirrored
    // as well and puts it at the bottom right.
    const struct {
        int orientation;
        const char* kind;
        int width, height;
        int red_x, red_y;
    } cases[] = {{1, "jpg", 64, 32, 0, 0},   {2, "jpg", 64, 32, 63, 0}, {3, "jpg", 64, 32, 63, 31},
                 {4, "jpg", 64, 32, 0, 31},  {5, "jpg", 32, 64, 0, 0},  {6, "jpg", 32, 64, 31, 0},
                 {7, "jpg", 32, 64, 31, 63}, {8, "jpg", 32, 64, 0, 63}, {6, "webp", 32, 64, 31, 0},
                 {7, "webp", 32, 64, 31, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " " + c.kind);
        const fs::path photo = testing::exif_photo(c.orientation, c.kind);
        ASSERT_FALSE(photo.empty());
        const fs::path folder = testing::scratch_folder("exif");
        convert(photo, folder / "upright.png");
        FrameJobSettings frame_settings;
        frame_settings.format = "png";
        ProgressTracker tracker;
        extract_frames(photo, folder / "frames", frame_settings, &tracker, tracker.add("f", 0),
                       nullptr);
        std::vector<Rgba> pictures = {
            decode_rgba(folder / "upright.png"),
            decode_rgba(folder / "frames" / (photo.stem().string() + "_0001.png"))};
        // The ffmpeg tool turns a JPEG by its EXIF orientation too: an independent reading.
        if (std::string(c.kind) == "jpg")
            pictures.push_back(decode_as_shown(photo, c.width, c.height));
        for (const Rgba& picture : pictures) {
            SCOPED_TRACE(&picture - pictures.data());
            expect_red_corner(picture, c.width, c.height, c.red_x, c.red_y);
        }
    }
    // The probe reads the photograph's orientation like a phone video's.
    const MediaInfo turned = probe_media(testing::exif_photo(6));
    // Both values describe one quarter turn: rotation counts it counter-clockwise as 270, upright
    // clockwise as 90.
    EXPECT_EQ(turned.rotation, 270);
    EXPECT_EQ(turned.upright, (Orientation{90, false}));
    EXPECT_TRUE(probe_media(testing::exif_photo(1)).upright.upright());
    EXPECT_TRUE(probe_media(testing::exif_photo(0)).upright.upright());
}

TEST(ImageOrientation, SizeIsFittedToTheUprightPicture) {
    const fs::path out = testing::scratch_folder("image") / "fit.png";
    ImageJobSettings settings;
    settings.width = 16;
    // The coded picture is 64x32 but is shown as 32x64, so width 16 must give height 32. Fitting
    // before the turn would use the coded sides and give a height of 8.
    convert(rotated_clip(-90), out, settings);
    EXPECT_EQ(ffprobe_value(out, "stream=width,height"), "16\n32");
    convert(testing::exif_photo(8), out, settings);
    EXPECT_EQ(ffprobe_value(out, "stream=width,height"), "16\n32");
}

TEST(ImageInput, BrokenInputsFailClearly) {
    const fs::path folder = testing::scratch_folder("image");
    const fs::path jpeg = testsrc("jpg");
    std::string bytes;
    {
        std::ifstream file(jpeg, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    // A third of the file keeps the JPEG header, so the input still opens and the failure comes
    // later, in the decoder. The text file also gets as far as the decoder, while the empty file
    // already fails to open.
    std::ofstream(folder / "truncated.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    std::ofstream(folder / "empty.png", std::ios::binary);
    std::ofstream(folder / "text.png") << "this is not a picture\n";

    const struct {
        fs::path input;
        const char* expected;
    } cases[] = {{folder / "truncated.jpg", "send image packet: Invalid data"},
                 {folder / "empty.png", "open input"},
                 {folder / "text.png", "send image packet: Invalid data"},
                 {testing::audio_mp3(), "no image stream in '"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.filename().string());
        const fs::path out = folder / "out.png";
        try {
            convert(c.input, out);
            ADD_FAILURE() << "expected a MediaError";
        } catch (const MediaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // All cases share this output path, so a file left by one would make the later ones fail
        // too.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(ImageOutput, PercentInTheNameIsNoPattern) {
    // FFmpeg's picture muxer can read a percent sign as a place for the picture number, which
    // would turn 50%d.jpg into a name such as 501.jpg. The name must be used as it stands.
    for (const char* name : {"50%d.jpg", "x%03d%%.png", "100%.webp", "%s.avif"}) {
        SCOPED_TRACE(name);
        const fs::path folder = testing::scratch_folder("image");
        convert(testsrc("png"), folder / name);
        ASSERT_TRUE(fs::exists(folder / name));
        // Exactly one entry shows that no second file was written under an expanded or temporary
        // name.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

} // namespace
} // namespace vemo::ff
