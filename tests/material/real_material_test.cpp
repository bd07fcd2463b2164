// Files like those people bring, each through the console conversion, the preview's stills and
// waveform, and a montage export. Each either works (ffprobe checks the output's streams and
// length) or fails with the one sentence the README lists as a limit.
#include "tests/material/material_support.h"

#include <sstream>

namespace vemo::material {
namespace {

namespace fs = std::filesystem;

// One row drives every step of the test below. A length of 0 also marks the row as a picture, so
// no moving or sounding material may use 0, and whether it counts as video is read from the name,
// not from a field.
struct Material {
    const char* name;              // the file's name: spaces, quotes, ":" and "=" included
    std::vector<std::string> make; // ffmpeg arguments before the output
    double seconds;                // its length; 0 for a still picture
    // Turns on the waveform check and the check for an audio stream in the export.
    bool sound;
};

// Builds the input half of an ffmpeg command: the first source becomes input 0 and the optional
// second becomes input 1. A sound-only material passes its tone as the first argument, as the 8
// kHz call does.
std::vector<std::string> lavfi(const std::string& video, const std::string& audio = {}) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", video};
    if (!audio.empty())
        for (const std::string& a :
             {std::string("-f"), std::string("lavfi"), std::string("-i"), audio})
            args.push_back(a);
    return args;
}

// Puts b behind a. ffmpeg applies options to the file that follows them, so output options must
// come after the last input and before the output name that made() adds.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr double kStill = 4; // a picture clip's length
const std::string kTone = "sine=frequency=440:sample_rate=48000:duration=3";

// The seconds of a row must agree with the durations in its arguments, because outputs are
// measured against them. Pictures name no duration, which leaves testsrc2 endless, so "-frames:v
// 1" is what stops them.
std::vector<Material> materials() {
    // The phone clip shifts each frame by at most 10 ms, less than the 33 ms between frames at 30
    // fps, so times are uneven but stay in order. The .ts starts at 10 s yet still counts as 3 s
    // long. The 721x403 clip uses yuv444p because 4:2:0 H.264 needs even sizes.
    return {
        {"phone clip.mp4",
         with(lavfi("testsrc2=size=640x360:rate=30:duration=3", kTone),
              {"-vf", "setpts='PTS+0.01*sin(N)/TB'", "-fps_mode", "vfr", "-c:v", "libx265",
               "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1",
               "-c:a", "aac", "-metadata:s:v", "rotate=90", "-shortest"}),
         3, true},
        {"broadcast 'news'.mpg",
         with(lavfi("testsrc2=size=720x576:rate=25:duration=3", kTone),
              {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob", "-shortest"}),
         3, true},
        {"camera:b-frames.ts",
         with(lavfi("testsrc2=size=640x360:rate=25:duration=3", kTone),
              {"-c:v", "libx264", "-c:a", "mp2", "-output_ts_offset", "10", "-shortest"}),
         3, true},
        {"old=camera.avi",
         with(lavfi("testsrc2=size=320x240:rate=25:duration=3", kTone),
              {"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-shortest"}),
         3, true},
        {"web \"clip\".webm",
         with(lavfi("testsrc2=size=320x240:rate=25:duration=3", kTone),
              {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus", "-shortest"}),
         3, true},
        {"animated.gif", with(lavfi("testsrc2=size=160x120:rate=10:duration=3"), {}), 3, false},
        {"surround 5.1.m4a",
         with(lavfi("testsrc2=size=320x240:rate=25:duration=3",
                    "sine=frequency=440:sample_rate=48000:duration=3"),
              {"-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:v", "libx264", "-c:a",
               "aac", "-shortest", "-f", "mp4"}),
         3, true},
        {"phone call 8k.wav",
         with(lavfi("sine=frequency=440:sample_rate=8000:duration=3"), {"-ac", "1"}), 3, true},
        {"4k 60.mp4",
         with(lavfi("testsrc2=size=3840x2160:rate=60:duration=0.5"),
              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
         0.5, false},
        {"odd 721x403.mkv",
         with(lavfi("testsrc2=size=721x403:rate=25:duration=3", kTone),
              {"-c:v", "libx264", "-pix_fmt", "yuv444p", "-c:a", "aac", "-shortest"}),
         3, true},
        {"interlaced.mpg",
         with(lavfi("testsrc2=size=720x576:rate=25:duration=3", kTone),
              {"-vf", "tinterlace=interleave_top", "-flags", "+ilme+ildct", "-c:v", "mpeg2video",
               "-c:a", "mp2", "-f", "vob", "-shortest"}),
         3, true},
        {"photo = 1.png", with(lavfi("testsrc2=size=640x480"), {"-frames:v", "1"}), 0, false},
        {"photo:2.jpg", with(lavfi("testsrc2=size=640x480"), {"-frames:v", "1"}), 0, false},
        {"photo 3.webp", with(lavfi("testsrc2=size=640x480"), {"-frames:v", "1"}), 0, false},
    };
}

// Reports a failed ffmpeg with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller stops if the file is absent.
fs::path made(const fs::path& folder, const Material& m) {
    const fs::path file = folder / m.name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), m.make.begin(), m.make.end());
    argv.push_back(file.string());
    std::string err;
    EXPECT_EQ(testing::run_program(argv, nullptr, &err), 0) << m.name << ": " << err;
    return file;
}

// "frames" answers one line per time: T<TAB>time<TAB>WxH..., or T<TAB>error<TAB>reason.
std::vector<std::string> still_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline drops the line ends, so a final newline adds no empty entry and the count equals the
    // number of answers.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A failed EXPECT lets the remaining steps and materials run, while a failed ASSERT ends the whole
// loop, leaving later materials untried.
TEST(RealMaterialSlow, EachFileConvertsPreviewsAndExports) {
    const fs::path folder = testing::scratch_folder("material");
    for (const Material& m : materials()) {
        SCOPED_TRACE(m.name);
        const fs::path file = made(folder, m);
        ASSERT_TRUE(fs::exists(file));
        const bool picture = m.seconds == 0;
        // Pictures count as video here. The .m4a does not, although its arguments give it a
        // picture stream, so it takes the sound-only path throughout.
        const bool video = std::string(m.name).find(".wav") == std::string::npos &&
                           std::string(m.name).find(".m4a") == std::string::npos;

        // The console: pictures through the image task, the rest through transcode or audio.
        const fs::path out = testing::scratch_folder("out");
        // The picture case must be asked first, because video is true for pictures too.
        const std::vector<std::string> console =
            picture
                ? std::vector<std::string>{VEMO_PROGRAM, "image", file.string(), "-o", out.string()}
            : video ? std::vector<std::string>{VEMO_PROGRAM, "transcode",  file.string(),
                                               "-o",         out.string(), "--preset",
                                               "0"}
                    : std::vector<std::string>{VEMO_PROGRAM, "audio", file.string(), "-o",
                                               out.string()};
        const ToolRun converted = run_in(folder, console);
        EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
        // Every entry is measured against this material, so the folder must not hold another one's
        // output.
        for (const auto& entry : fs::directory_iterator(out)) {
            if (!picture)
                EXPECT_NEAR(probed_seconds(entry.path()), m.seconds, 0.2);
            if (video)
                EXPECT_FALSE(testing::ffprobe_value(entry.path(), "stream=width", "v:0").empty());
        }

        // The preview: stills at the start, the middle and the end; the waveform.
        if (video) {
            // Stays 0.1 s before the end, where a frame still exists: a 3 s file is asked at 0,
            // 1.45 and 2.9, the last being the final frame of the 10 fps GIF. A picture is asked
            // at 0 three times and still owes three lines.
            const double end = picture ? 0 : m.seconds - 0.1;
            const ToolRun stills =
                run_in(folder, {VEMO_MEDIA_TOOL, "frames", file.string(), "160x90", "0",
                                std::to_string(end / 2), std::to_string(end)});
            EXPECT_EQ(stills.status, 0) << stills.err;
            const std::vector<std::string> lines = still_lines(stills.out);
            EXPECT_EQ(lines.size(), 3u) << stills.out;
            // A time that fails is reported inside its own line, so the lines are searched as well
            // as the status.
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("error"), std::string::npos) << line;
        }
        if (m.sound) {
            const ToolRun wave = run_in(folder, {VEMO_MEDIA_TOOL, "waveform", file.string(), "10"});
            EXPECT_EQ(wave.status, 0) << wave.err;
            EXPECT_NE(wave.out.find("peaks="), std::string::npos) << wave.out;
        }

        // The montage: imported as a clip (a picture for the editor's 5 s), or as the music of a
        // clip for sound-only files, and exported.
        MontageProject project;
        if (video) {
            project = project_of({file});
            if (picture)
                project.clips[0].out = kStill;
        } else {
            // Sound alone gives no main track, so a stock clip carries it and sets the export's
            // length.
            project = project_of({testing::clip_mp4()});
            project.audio.music = file;
        }
        const fs::path vemo_file = saved(project, folder / "p.vemo");
        const fs::path exported = folder / "export.mp4";
        const ToolRun run =
            run_in(folder, {VEMO_MONTAGE_EXPORT_TOOL, vemo_file.string(), exported.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // Sound-only files expect the stock clip's 2 s, even though the music lasts 3 s.
        const double expected = !video ? 2 : picture ? kStill : m.seconds;
        EXPECT_NEAR(probed_seconds(exported), expected, 0.2);
        // The width is the one project_of sets, whether the source is 160 or 3840 wide.
        EXPECT_EQ(testing::ffprobe_value(exported, "stream=width", "v:0"), "640");
        if (m.sound)
            EXPECT_EQ(testing::ffprobe_value(exported, "stream=codec_name", "a:0"), "aac");
        // The next material exports to the same name, so removing the file keeps its checks from
        // reading this one.
        fs::remove(exported);
    }
}

} // namespace
} // namespace vemo::material
