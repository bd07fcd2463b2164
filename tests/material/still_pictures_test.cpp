// Still pictures on the main track: each kind holds for its clip's length, with its keyframed
// framing and grade, in the export and in the real-time preview.
#include "testing/exif_fixture.h"
#include "tests/material/material_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vemo::material {
namespace {

namespace fs = std::filesystem;

fs::path picture(const std::string& name) {
    return testing::ffmpeg_fixture(
        "still-" + name, {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
}

fs::path short_clip() {
    return testing::ffmpeg_fixture(
        "still-clip.mp4",
        {"-f", "lavfi", "-i", "color=c=blue:size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-shortest"});
}

// The mean of the picture's bytes at `seconds` (0 black, 255 white).
double brightness_at(const fs::path& file, double seconds) {
    std::string out;
    testing::run_program({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i",
                          file.string(), "-frames:v", "1", "-vf", "scale=32:18", "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"},
                         &out);
    if (out.empty())
        return -1;
    double sum = 0;
    for (const char c : out)
        sum += static_cast<unsigned char>(c);
    return sum / static_cast<double>(out.size());
}

TEST(StillPictures, EveryKindHoldsForItsClipInExportAndPreview) {
    const fs::path folder = testing::scratch_folder("stills");
    MontageProject project = project_of({short_clip()});
    const char* kinds[] = {"png", "jpg", "webp", "bmp", "tiff"};
    for (const char* kind : kinds) {
        Clip clip;
        clip.source = picture(std::string("p.") + kind);
        clip.out = 2;
        project.clips.push_back(clip);
    }
    // A keyed zoom and a grade on the PNG, and a length the editor lengthened past 5 s.
    project.clips[1].out = 6;
    project.clips[1].keyframes = {{0, 1}, {6, 3}};
    project.clips[1].grade.brightness = -0.5;
    // A picture whose out point is unset takes the editor's 5 s.
    project.clips[2].out = 0;
    const fs::path file = saved(project, folder / "p.vemo");
    const ToolRun run = run_in(folder, {VEMO_MONTAGE_EXPORT_TOOL, file.string(), "out.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path out = folder / "out.mp4";
    EXPECT_NEAR(probed_seconds(out), 2 + 6 + 5 + 2 + 2 + 2, 0.15);
    // The darkened PNG, then the plain JPEG from 8 s; the WebP at 14 s, still drawn.
    const double graded = brightness_at(out, 3);
    const double plain = brightness_at(out, 9);
    EXPECT_GT(graded, 1);
    EXPECT_LT(graded, plain - 20);
    EXPECT_GT(brightness_at(out, 14), 20);
    EXPECT_GT(brightness_at(out, 18.5), 20);

    // The preview plays from inside the picture to its end.
    const ToolRun preview =
        run_in(folder, {VEMO_MONTAGE_PREVIEW_TOOL, file.string(), "3", "160x90", "10", "-"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(std::count(preview.out.begin(), preview.out.end(), '\n'), 10) << preview.out;
}

// RGB bytes of the picture at `seconds`, as the ffmpeg tool decodes it.
std::string rgb_at(const fs::path& file, double seconds) {
    std::string out;
    testing::run_program({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i",
                          file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"},
                         &out);
    return out;
}

bool red(const std::string& pixels, int width, int x, int y, int bytes_per_pixel) {
    const std::size_t i = (std::size_t(y) * width + x) * bytes_per_pixel;
    if (i + 2 >= pixels.size())
        return false;
    return static_cast<unsigned char>(pixels[i]) > 150 &&
           static_cast<unsigned char>(pixels[i + 2]) < 100;
}

// A photograph from a phone held upright: stored 64x32 with its red block top-left, EXIF
// orientation 6. Shown upright it is 32x64 with the block top-right; fitted into 640x360 it
// covers x 230..410, the block x 365..410, y 0..90.
TEST(StillPictures, ExifOrientationShowsUprightInExportPreviewAndConsole) {
    const fs::path folder = testing::scratch_folder("exif");
    const fs::path photo = folder / "turned photo.jpg";
    fs::copy_file(testing::exif_photo(6), photo);
    MontageProject project = project_of({photo}, 1);
    const fs::path file = saved(project, folder / "p.vemo");
    ASSERT_EQ(run_in(folder, {VEMO_MONTAGE_EXPORT_TOOL, file.string(), "out.mp4"}).status, 0);
    const std::string exported = rgb_at(folder / "out.mp4", 0.5);
    ASSERT_EQ(exported.size(), 640u * 360 * 3);
    EXPECT_TRUE(red(exported, 640, 390, 40, 3));
    EXPECT_FALSE(red(exported, 640, 250, 40, 3));
    EXPECT_FALSE(red(exported, 640, 390, 320, 3));

    const fs::path chunks = folder / "preview";
    fs::create_directory(chunks);
    const ToolRun preview = run_in(
        folder, {VEMO_MONTAGE_PREVIEW_TOOL, file.string(), "0", "640x360", "1", chunks.string()});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::ifstream in(chunks / "frame_0.rgba", std::ios::binary);
    const std::string previewed{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(previewed.size(), 640u * 360 * 4);
    EXPECT_TRUE(red(previewed, 640, 390, 40, 4));
    EXPECT_FALSE(red(previewed, 640, 250, 40, 4));

    // The still-frame source answers the upright size.
    const ToolRun still = run_in(folder, {VEMO_MEDIA_TOOL, "frames", photo.string(), "0x0", "0"});
    EXPECT_NE(still.out.find("\t32x64\t"), std::string::npos) << still.out << still.err;

    // The console: a picture comes out upright, a transcode plays upright.
    const fs::path out = folder / "console";
    ASSERT_EQ(run_in(folder,
                     {VEMO_PROGRAM, "image", photo.string(), "-o", out.string(), "--format", "png"})
                  .status,
              0);
    EXPECT_EQ(testing::ffprobe_value(out / "turned photo.png", "stream=width,height"), "32\n64");
    ASSERT_EQ(run_in(folder, {VEMO_PROGRAM, "transcode", photo.string(), "-o", out.string(),
                              "--preset", "0"})
                  .status,
              0);
    const std::string played = rgb_at(out / "turned photo.mp4", 0);
    ASSERT_EQ(played.size(), 32u * 64 * 3);
    EXPECT_TRUE(red(played, 32, 28, 2, 3));
    EXPECT_FALSE(red(played, 32, 3, 2, 3));
}

} // namespace
} // namespace vemo::material
