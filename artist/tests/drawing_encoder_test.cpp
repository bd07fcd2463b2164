// The drawing video writer, checked from outside with ffprobe.
#include "artist/drawing_encoder.h"
#include "engine/ff/media_error.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::montage {
namespace {

// Writes small videos with DrawingEncoder and reads them back with ffprobe, so the checks rest on
// the finished file and, where a setting is not visible there, on the open codec context. The
// encoder is driven in a fixed order: open, one encode_canvas per frame, then finish, and only
// then is the file probed. This helper supplies the frames: a gradient that moves with the frame
// number, so successive frames differ. An EncoderLookup with stub functions imitates a system that
// lacks encoders.
std::vector<uint8_t> test_canvas(int w, int h, int frame) {
    std::vector<uint8_t> canvas(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &canvas[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = uint8_t(x * 3 + frame * 5);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x + y + frame) & 0xFF);
            p[3] = 255;
        }
    return canvas;
}

// The vector from test_canvas is a temporary that lives until the end of the full statement, so
// its pointer is valid for the length of the call and no longer.
void encode(const std::filesystem::path& out, int cw, int ch, int w, int h, double fps, int frames,
            const EncoderLookup& lookup = {}) {
    DrawingEncoder encoder;
    encoder.open(out, cw, ch, w, h, fps, lookup);
    for (int i = 0; i < frames; ++i)
        encoder.encode_canvas(test_canvas(cw, ch, i).data());
    encoder.finish();
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DrawingEncoder, WritesH264WithTheFrameRateGopAndIndexUpFront) {
    const auto dir = testing::scratch_folder("encoder");
    const auto out = dir / "a.mp4";
    {
        // The inner scope destroys the encoder before the file is probed, so nothing still holds
        // it open.
        DrawingEncoder encoder;
        // 29.97 becomes the exact fraction 2997 / 100, the time base is its inverse, and the key
        // frame distance is the rate rounded to 30.
        encoder.open(out, 96, 64, 96, 64, 29.97);
        EXPECT_EQ(encoder.frame_rate().num, 2997);
        EXPECT_EQ(encoder.frame_rate().den, 100);
        EXPECT_EQ(encoder.codec()->time_base.num, 100);
        EXPECT_EQ(encoder.codec()->time_base.den, 2997);
        EXPECT_EQ(encoder.codec()->gop_size, 30);
        EXPECT_EQ(encoder.codec()->max_b_frames, 0);
        for (int i = 0; i < 75; ++i)
            encoder.encode_canvas(test_canvas(96, 64, i).data());
        EXPECT_EQ(encoder.frames_sent(), 75);
        encoder.finish();
    }
    // The expected text follows the field order of ffprobe, not the order of the request: pix_fmt
    // is asked for second but printed last.
    EXPECT_EQ(testing::ffprobe_value(out, "stream=codec_name,pix_fmt,width,height", "v:0"),
              "h264\n96\n64\nyuv420p");
    EXPECT_EQ(testing::ffprobe_value(out, "stream=avg_frame_rate", "v:0"), "2997/100");
    EXPECT_EQ(
        testing::ffprobe(out, {"-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames,has_b_frames", "-of", "default=nw=1:nk=1"}),
        "0\n75");
    const std::string types = testing::ffprobe(
        out, {"-select_streams", "v:0", "-show_entries", "frame=pict_type", "-of", "csv=p=0"});
    EXPECT_EQ(types.find('B'), std::string::npos);
    EXPECT_NE(types.find('P'), std::string::npos);
    std::istringstream packets(testing::ffprobe(
        out, {"-select_streams", "v:0", "-show_entries", "packet=flags", "-of", "csv=p=0"}));
    std::string flags;
    int since_key = 0, longest = 0, count = 0;
    while (std::getline(packets, flags)) {
        ++count;
        // Counts packets since the last key frame; rfind with position 0 tests whether the flags
        // begin with K. With keys at packets 0, 30 and 60 the longest run is 29, just under the
        // limit.
        since_key = flags.rfind('K', 0) == 0 ? 0 : since_key + 1;
        longest = std::max(longest, since_key);
    }
    EXPECT_EQ(count, 75);
    EXPECT_LT(longest, 30); // a key frame at least every lround(29.97) frames
    const std::string bytes = read_all(out);
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    // The index stands before the picture data, so a player can start before it has the whole
    // file.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST(DrawingEncoder, OneFramePerSecondMakesEveryFrameAKeyFrame) {
    const auto out = testing::scratch_folder("encoder") / "one.mp4";
    {
        DrawingEncoder encoder;
        encoder.open(out, 64, 48, 64, 48, 1);
        EXPECT_EQ(encoder.codec()->gop_size, 1);
        for (int i = 0; i < 3; ++i)
            encoder.encode_canvas(test_canvas(64, 48, i).data());
        encoder.finish();
    }
    EXPECT_EQ(testing::ffprobe(out, {"-select_streams", "v:0", "-show_entries", "packet=flags",
                                     "-of", "csv=p=0"}),
              "K_\nK_\nK_");
}

// Canvas and video sizes are independent: the frames are drawn at 1920 x 1080 and doubled on each
// side when encoded.
TEST(DrawingEncoder, AFullHdCanvasIsScaledIntoA4kVideo) {
    const auto out = testing::scratch_folder("encoder") / "uhd.mp4";
    encode(out, 1920, 1080, 3840, 2160, 30, 2);
    EXPECT_EQ(testing::ffprobe_value(out, "stream=width,height", "v:0"), "3840\n2160");
}

// Stands in for the lookup by name; null is how FFmpeg reports that an encoder does not exist.
const AVCodec* no_encoder_by_name(const char*) {
    return nullptr;
}
const AVCodec* no_encoder_by_id(AVCodecID) {
    return nullptr;
}

TEST(DrawingEncoder, WithoutLibx264ItFallsBackToMpeg4PartTwo) {
    const auto out = testing::scratch_folder("encoder") / "mpeg4.mp4";
    // Only the lookup by name fails. The lookup by id is the real one, so the fallback finds a
    // working encoder.
    const EncoderLookup lookup{no_encoder_by_name, avcodec_find_encoder};
    {
        DrawingEncoder encoder;
        encoder.open(out, 64, 48, 64, 48, 25, lookup);
        EXPECT_EQ(encoder.codec()->bit_rate, 8000000);
        EXPECT_EQ(encoder.codec()->qmax, 4);
        for (int i = 0; i < 5; ++i)
            encoder.encode_canvas(test_canvas(64, 48, i).data());
        encoder.finish();
    }
    EXPECT_EQ(testing::ffprobe_value(out, "stream=codec_name", "v:0"), "mpeg4");
}

TEST(DrawingEncoder, FailuresThrowAndLeaveNothingOpen) {
    const auto dir = testing::scratch_folder("encoder");
    DrawingEncoder encoder;
    try {
        encoder.open(dir / "none.mp4", 64, 48, 64, 48, 25,
                     EncoderLookup{no_encoder_by_name, no_encoder_by_id});
        // FAIL records the failure and returns from the test without throwing by default, so the
        // handler below does not swallow it.
        FAIL() << "no encoder was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no video encoder is available");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none.mp4"));
    // A failed open must leave no codec context behind, or the next open on the same object would
    // start from a half-built state.
    EXPECT_EQ(encoder.codec(), nullptr);
    // Here an encoder is available but the folder is not, so the failure comes from a later step
    // and has a different exception type.
    EXPECT_THROW(encoder.open(dir / "missing" / "x.mp4", 64, 48, 64, 48, 25), ff::MediaError);
    EXPECT_EQ(encoder.codec(), nullptr);
    // The encoder is reusable after a failure.
    encoder.open(dir / "ok.mp4", 64, 48, 64, 48, 25);
    encoder.encode_canvas(test_canvas(64, 48, 0).data());
    encoder.finish();
    EXPECT_EQ(testing::ffprobe_value(dir / "ok.mp4", "stream=nb_frames", "v:0"), "1");
}

} // namespace
} // namespace vemo::montage
