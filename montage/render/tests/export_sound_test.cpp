// The export's sound on real material, checked from outside by ffprobe and by decoding: every
// container takes the sound, a clip whose sound stopped before its in point is silent, and the
// sound ends with the picture.
#include "engine/runtime/logger.h"
#include "montage/model/vocabulary.h"
#include "montage/render/montage_export.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

fs::path photo() {
    return testing::ffmpeg_fixture(
        "es_photo.jpg", {"-f", "lavfi", "-i", "testsrc2=s=320x180:d=1", "-frames:v", "1"});
}

// A tone of `sound` seconds under `picture` seconds of moving picture.
fs::path camera_clip(double picture, double sound) {
    const std::string name =
        "es_cam_" + std::to_string(picture) + "_" + std::to_string(sound) + ".mp4";
    return testing::ffmpeg_fixture(
        name, {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=" + std::to_string(picture), "-f",
               "lavfi", "-i", "sine=f=440:r=48000:d=" + std::to_string(sound), "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
}

Clip clip_of(const fs::path& source, double in, double out) {
    Clip clip;
    clip.source = source;
    clip.in = in;
    clip.out = out;
    return clip;
}

Transition fade(double seconds) {
    Transition t;
    t.type = TransitionType::fade;
    t.duration = seconds;
    return t;
}

MontageProject small_project() {
    MontageProject project;
    project.width = 320;
    project.height = 180;
    project.fps = 30;
    return project;
}

ExportSettings settings_for(int container) {
    ExportSettings settings;
    settings.container = container;
    settings.codec = container == ExportContainer::webm ? ExportCodec::av1 : ExportCodec::h264;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    return settings;
}

ExportResult export_to(const MontageProject& project, const fs::path& output,
                       const ExportSettings& settings, double window_seconds) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    return run_montage_export(project, output, settings, ExportCallbacks{}, nullptr,
                              window_seconds);
}

// The decoded sound, mono at 48 kHz, from the file's own start.
std::vector<float> decoded_sound(const fs::path& file) {
    std::string raw;
    testing::run_program({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-ac", "1",
                          "-ar", std::to_string(kRate), "-f", "f32le", "-"},
                         &raw);
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

double rms(const std::vector<float>& samples, double from, double to) {
    const auto a = static_cast<std::size_t>(from * kRate);
    const auto b = std::min(samples.size(), static_cast<std::size_t>(to * kRate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += samples[i] * samples[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

// Where a stream's packets end: the latest packet time plus its duration (a packet without one
// lasts as long as the gap before it).
double stream_end(const fs::path& file, const char* selector) {
    const std::string out =
        testing::ffprobe(file, {"-select_streams", selector, "-show_entries",
                                "packet=pts_time,duration_time", "-of", "csv=p=0"});
    double end = 0;
    double last = 0;
    double gap = 0;
    const char* at = out.c_str();
    while (*at) {
        char* rest = nullptr;
        const double pts = std::strtod(at, &rest);
        if (rest != at) {
            gap = pts - last;
            last = pts;
            double duration = gap;
            if (*rest == ',') {
                char* after = nullptr;
                const double d = std::strtod(rest + 1, &after);
                if (after != rest + 1)
                    duration = d;
            }
            end = std::max(end, pts + duration);
        }
        at = std::strchr(at, '\n');
        if (!at)
            break;
        ++at;
    }
    return end;
}

double stream_start(const fs::path& file, const char* selector) {
    return std::stod(testing::ffprobe_value(file, "stream=start_time", selector));
}

struct SoundCase {
    const char* name;
    int container;
    const char* extension;
    double window_seconds; // 0: one graph for the whole timeline
    double fps = 30;
    double fade = 0.5; // off the frame grid, the timeline's length is too
};

class ExportSound : public ::testing::TestWithParam<SoundCase> {};

// Two photos, then a clip whose sound runs from its in point to its out point, faded at both
// joins: the sound reaches every container in the encoder's own sample format, also when the
// clip sound is taken in windows and meets at a crossfade.
TEST_P(ExportSound, PhotosThenAClipWithSoundAndFades) {
    const SoundCase& c = GetParam();
    MontageProject project = small_project();
    project.fps = c.fps;
    project.clips = {clip_of(photo(), 0, 2), clip_of(photo(), 0, 2),
                     clip_of(camera_clip(3, 3), 0.5, 2.5)};
    project.transitions = {{fade(c.fade)}, {fade(c.fade)}};
    const fs::path output = testing::scratch_folder("es_mix") / (std::string("out.") + c.extension);
    const ExportResult result =
        export_to(project, output, settings_for(c.container), c.window_seconds);
    ASSERT_TRUE(result.ok) << result.message;
    const double frame = 1.0 / project.fps;
    const double video_end = stream_end(output, "v:0");
    // The picture starts at once (Opus's pre-skip may shift a WebM by a few milliseconds);
    // the sound's priming, where it has one, lies before it.
    EXPECT_NEAR(stream_start(output, "v:0"), 0.0, 0.01);
    EXPECT_NEAR(video_end, 6.0 - 2 * c.fade, frame);
    EXPECT_NEAR(stream_end(output, "a:0"), video_end, frame) << "the sound ends with the picture";
    EXPECT_LT(stream_start(output, "a:0"), frame);
    const std::vector<float> sound = decoded_sound(output);
    EXPECT_LT(rms(sound, 0.2, 3.2), 0.01) << "the photos are silent";
    EXPECT_GT(rms(sound, 3.8, 4.8), 0.03) << "the clip's tone";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ExportSound,
    ::testing::Values(SoundCase{"mp4", ExportContainer::mp4, "mp4", 0},
                      SoundCase{"mkv", ExportContainer::mkv, "mkv", 0},
                      SoundCase{"webm", ExportContainer::webm, "webm", 0},
                      SoundCase{"webm_windows", ExportContainer::webm, "webm", 1.5},
                      SoundCase{"mkv_windows", ExportContainer::mkv, "mkv", 1.5},
                      SoundCase{"mkv_60fps_off_grid", ExportContainer::mkv, "mkv", 0, 60, 0.507},
                      SoundCase{"mp4_60fps_off_grid", ExportContainer::mp4, "mp4", 0, 60, 0.507}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// A camera file whose sound stops after 1 s, used from 2 s to 4 s: its sound is silence, as a
// first clip and after another, in one graph and in windows.
TEST(ExportSoundEdges, AnInPointPastTheClipsOwnSoundIsSilence) {
    const fs::path early_stop = camera_clip(6, 1);
    struct Case {
        bool first;
        double window_seconds;
    };
    for (const Case c : {Case{true, 0}, Case{false, 0}, Case{true, 1.5}, Case{false, 1.5}}) {
        SCOPED_TRACE(::testing::Message()
                     << "first " << c.first << " windows " << c.window_seconds);
        MontageProject project = small_project();
        const Clip silent = clip_of(early_stop, 2, 4);
        const Clip heard = clip_of(camera_clip(3, 3), 0, 2);
        project.clips = c.first ? std::vector<Clip>{silent, clip_of(photo(), 0, 2), heard}
                                : std::vector<Clip>{heard, silent, clip_of(photo(), 0, 2)};
        const fs::path output = testing::scratch_folder("es_short") / "out.mp4";
        const ExportResult result =
            export_to(project, output, settings_for(ExportContainer::mp4), c.window_seconds);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_NEAR(stream_end(output, "a:0"), 6.0, 1.0 / project.fps);
        const std::vector<float> sound = decoded_sound(output);
        const double silent_at = c.first ? 0.0 : 2.0;
        const double heard_at = c.first ? 4.0 : 0.0;
        EXPECT_LT(rms(sound, silent_at + 0.1, silent_at + 1.9), 0.01);
        EXPECT_GT(rms(sound, heard_at + 0.2, heard_at + 1.8), 0.03);
    }
}

} // namespace
} // namespace vemo::montage
