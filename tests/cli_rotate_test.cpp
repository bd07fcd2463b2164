// The rotate task from the console: a clockwise display turn set on copied streams.
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using testing::ffprobe_value;
using testing::scratch_folder;

// The MD5 of the stream's packets as the ffmpeg tool copies them: equal for copied streams.
std::string stream_md5(const fs::path& file, const std::string& stream) {
    std::string out;
    testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-map",
                          "0:" + stream, "-c", "copy", "-f", "md5", "-"},
                         &out);
    return out;
}

TEST(CliRotate, TurnsTheShownPictureClockwiseOnCopiedStreams) {
    const fs::path input = e2e::tiny_clip("rotate.mp4");
    const fs::path out = scratch_folder("rotate") / "out";
    const e2e::Run run = e2e::run_vemo(
        {"run", "--task", "rotate", "--rotate", "90", input.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path written = out / "e2e_rotate.mp4";
    ASSERT_TRUE(fs::exists(written)) << run.out;
    // FFmpeg counts counter-clockwise: a clockwise quarter turn reads -90, as a phone's portrait.
    EXPECT_EQ(ffprobe_value(written, "stream_side_data=rotation", "v:0"), "-90");
    EXPECT_EQ(stream_md5(written, "v:0"), stream_md5(input, "v:0"));
    EXPECT_EQ(stream_md5(written, "a:0"), stream_md5(input, "a:0"));

    // A codec asked for is honoured: the picture is encoded again and keeps the turn.
    const e2e::Run encoded =
        e2e::run_vemo({"run", "--task", "rotate", "--rotate", "270", "--vcodec", "h264", "--acodec",
                       "aac", "--preset", "0", "--overwrite", input.string(), "-o", out.string()});
    ASSERT_EQ(encoded.status, 0) << encoded.out << encoded.err;
    EXPECT_EQ(ffprobe_value(written, "stream_side_data=rotation", "v:0"), "90");
    EXPECT_NE(stream_md5(written, "v:0"), stream_md5(input, "v:0"));
}

} // namespace
} // namespace vemo
