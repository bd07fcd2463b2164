// Files written and read under names that FFmpeg could take for something else: a ":" makes a
// relative name look like a protocol ("a:b.mp4" is protocol "a"), and "=" : ; , ' " \ [ ] % { } #
// mean something in a filter graph's text.
#include "tests/material/material_support.h"

#include "montage/model/vocabulary.h"

#include <fstream>

namespace vemo::material {
namespace {

namespace fs = std::filesystem;

fs::path sound_clip() {
    return testing::ffmpeg_fixture(
        "m-clip.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

fs::path picture() {
    return testing::ffmpeg_fixture(
        "m-picture.png", {"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1"});
}

// Each writer of the program, given a name with ":" relative to its working folder.
TEST(WrittenNames, EveryWriterTakesANameWithAColon) {
    const fs::path folder = testing::scratch_folder("colon");
    fs::copy_file(sound_clip(), folder / "in:put.mov");
    fs::copy_file(picture(), folder / "pic.png");
    const MontageProject project = project_of({folder / "in:put.mov"});
    saved(project, folder / "p.vemo");

    const struct {
        std::vector<std::string> argv;
        const char* written;
        const char* stream; // an ffprobe selector the output must hold
    } cases[] = {
        {{VEMO_PROGRAM, "transcode", "in:put.mov", "-o", "."}, "in:put.mp4", "v:0"},
        {{VEMO_PROGRAM, "audio", "in:put.mov", "--acodec", "mp3", "-o", "."}, "in:put.mp3", "a:0"},
        {{VEMO_ARTIST_DRAW_TOOL, "--size", "160x120", "--fps", "10", "pic.png", "a:rt.mp4", "1"},
         "a:rt.mp4",
         "v:0"},
        {{VEMO_WRITE_SLIDE_TOOL, "0", "320", "240", "25", "1", "s:lide.mp4"}, "s:lide.mp4", "v:0"},
        {{VEMO_MONTAGE_EXPORT_TOOL, "p.vemo", "e:xport.mp4"}, "e:xport.mp4", "a:0"},
        {{VEMO_MONTAGE_MIXDOWN_TOOL, "p.vemo", "m:ix.wav"}, "m:ix.wav", "a:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const ToolRun run = run_in(folder, c.argv);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const fs::path written = folder / c.written;
        ASSERT_TRUE(fs::exists(written));
        EXPECT_FALSE(testing::ffprobe_value(written, "stream=codec_type", c.stream).empty());
    }

    // Frames go into a folder of their own named after the input.
    const ToolRun frames = run_in(folder, {VEMO_PROGRAM, "run", "--task", "frames", "in:put.mov",
                                           "--max-frames", "2", "-o", "."});
    EXPECT_EQ(frames.status, 0) << frames.out << frames.err;
    int pictures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".jpg")
            ++pictures;
    EXPECT_EQ(pictures, 2);
}

// Every kind of source of an export under names that mean something in a graph's text.
TEST(WrittenNames, EverySourceKindExportsUnderAnyName) {
    const fs::path folder = testing::scratch_folder("graph-names");
    const std::string names[] = {"a=b", "c:d;e,f", "g'h\"i", "j\\k[l]", "m%n{o}#p", "q%d=r"};
    MontageProject project = project_of({});
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const fs::path clip = folder / (names[i] + ".mp4");
        fs::copy_file(sound_clip(), clip);
        Clip main;
        main.source = clip;
        main.out = 1;
        project.clips.push_back(main);
    }
    const fs::path sound = folder / "s=o:u,n;d'.mp4";
    fs::copy_file(sound_clip(), sound);
    AudioClip audio;
    audio.source = sound;
    audio.start = 0.5;
    audio.out = 1;
    project.audio_clips.push_back(audio);
    project.audio.music = sound;
    VideoOverlay overlay;
    overlay.source = folder / "c:d;e,f.mp4";
    overlay.start = 1;
    overlay.out = 1;
    project.video_overlays.push_back(overlay);
    Graphic still;
    still.kind = GraphicKind::picture;
    still.image = folder / "p=i:c,t;u're [1] %d.png";
    fs::copy_file(picture(), still.image);
    still.start = 0;
    still.end = 2;
    project.graphics.push_back(still);
    Graphic moving = still; // an entrance animation makes a pre-rendered sequence
    moving.entrance = 1;
    moving.start = 2;
    moving.end = 4;
    project.graphics.push_back(moving);
    saved(project, folder / "p=1.vemo");
    const ToolRun run = run_in(folder, {VEMO_MONTAGE_EXPORT_TOOL, "p=1.vemo", "o=u:t.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(probed_seconds(folder / "o=u:t.mp4"), 6.0, 0.15);
    EXPECT_EQ(run.err.find("not found"), std::string::npos) << run.err;
}

} // namespace
} // namespace vemo::material
