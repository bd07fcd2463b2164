// Still pictures on the main track: each kind holds for its clip's length, with its keyframed
// framing and grade, in the export and in the real-time preview.
#include "tests/material/material_support.h"

#include <algorithm>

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

} // namespace
} // namespace vemo::material
