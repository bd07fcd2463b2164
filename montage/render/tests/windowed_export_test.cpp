// The export in windows against the export as one graph: the same pictures and sound go to the
// encoders, and the windows are cut where the planner promises.
#include "montage/model/vocabulary.h"
#include "montage/render/clip_sound_windows.h"
#include "montage/render/montage_export.h"

#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// A moving picture with a tone, so that a frame or a sample out of place shows.
fs::path moving_clip(int n) {
    const std::string name = "wx_clip" + std::to_string(n) + ".mp4";
    return testing::ffmpeg_fixture(
        name, {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=2.4", "-f", "lavfi", "-i",
               "sine=f=" + std::to_string(300 + 110 * n) + ":r=48000:d=2.4", "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

fs::path music_file() {
    return testing::ffmpeg_fixture("wx_music.wav",
                                   {"-f", "lavfi", "-i", "sine=f=660:r=48000:d=14", "-ac", "2"});
}

Transition fade(double seconds) {
    Transition t;
    t.type = TransitionType::fade;
    t.duration = seconds;
    return t;
}

// Transitions both at plain joins and at joins a window must not cut, a title and a graphic over
// several windows, an overlay across a cut, music with fades and ducking, a keyframed project
// grade and a keyframed zoom.
MontageProject layered_project() {
    MontageProject project;
    project.width = 320;
    project.height = 180;
    project.fps = 25;
    for (int n = 0; n < 5; ++n) {
        Clip clip;
        clip.source = moving_clip(n);
        project.clips.push_back(clip);
    }
    project.clips[1].keyframes = {ClipKeyframe{0, 1.0}, ClipKeyframe{2.0, 1.6}};
    project.clips[0].effects.ids = {1};
    project.transitions.resize(4);
    project.transitions[0] = {fade(0.6)};
    project.transitions[2] = {fade(0.4)};
    project.transitions[3] = {fade(0.8)};

    Title title;
    title.text = "Across the cuts";
    title.size = 24;
    title.start = 0.7;
    title.end = 7.9;
    title.entrance = 1;
    title.ease = 2;
    project.titles.push_back(title);
    Graphic graphic;
    graphic.start = 1.3;
    graphic.end = 8.6;
    graphic.entrance = 1;
    graphic.entrance_duration = 1.5;
    graphic.keyframes = {GraphicKeyframe{}, GraphicKeyframe{}};
    graphic.keyframes[0].time = 0;
    graphic.keyframes[1].time = 6;
    graphic.keyframes[1].x = 0.6;
    project.graphics.push_back(graphic);
    VideoOverlay overlay;
    overlay.source = moving_clip(7);
    overlay.start = 3.1;
    overlay.width = 0.3;
    overlay.volume = 0;
    project.video_overlays.push_back(overlay);

    project.audio.music = music_file();
    project.audio.music_volume = 0.6;
    project.audio.duck = true;
    project.audio.duck_ratio = 6;
    project.audio.fade_in = 0.7;
    project.audio.fade_out = 1.1;
    Grade warm;
    warm.brightness = 0.15;
    warm.saturation = 1.6;
    project.grade_keyframes = {GradeKeyframe{0.5, Grade{}}, GradeKeyframe{8.0, warm}};
    return project;
}

struct Capture {
    std::vector<std::vector<std::uint8_t>> pictures; // the planes of each frame, rows packed
    // Each channel's samples end to end: how the sink cuts them into frames is its own affair.
    std::vector<std::vector<float>> channels;
    std::size_t sample_frames = 0;
};

void take_picture(Capture& capture, const AVFrame& frame) {
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    ASSERT_TRUE(format);
    std::vector<std::uint8_t> bytes;
    for (int plane = 0; plane < 3 && frame.data[plane]; ++plane) {
        const int shift_w = plane ? format->log2_chroma_w : 0;
        const int shift_h = plane ? format->log2_chroma_h : 0;
        const int w = AV_CEIL_RSHIFT(frame.width, shift_w);
        const int h = AV_CEIL_RSHIFT(frame.height, shift_h);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = frame.data[plane] + std::ptrdiff_t(y) * frame.linesize[plane];
            bytes.insert(bytes.end(), row, row + w);
        }
    }
    capture.pictures.push_back(std::move(bytes));
}

void take_samples(Capture& capture, const AVFrame& frame) {
    ASSERT_EQ(frame.format, AV_SAMPLE_FMT_FLTP);
    const auto count = static_cast<std::size_t>(frame.ch_layout.nb_channels);
    if (capture.channels.size() < count)
        capture.channels.resize(count);
    for (std::size_t c = 0; c < count; ++c) {
        const auto* data = reinterpret_cast<const float*>(frame.extended_data[c]);
        capture.channels[c].insert(capture.channels[c].end(), data, data + frame.nb_samples);
    }
    capture.sample_frames += static_cast<std::size_t>(frame.nb_samples);
}

Capture export_captured(const MontageProject& project, const fs::path& output,
                        double window_seconds, std::vector<std::string>* log = nullptr) {
    Capture capture;
    ExportCallbacks callbacks;
    callbacks.video_frame = [&](const AVFrame& frame) { take_picture(capture, frame); };
    callbacks.audio_samples = [&](const AVFrame& frame) { take_samples(capture, frame); };
    if (log)
        callbacks.log_line = [log](const std::string& line) { log->push_back(line); };
    ExportSettings settings;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    const ExportResult result =
        run_montage_export(project, output, settings, callbacks, nullptr, window_seconds);
    EXPECT_TRUE(result.ok) << result.message;
    return capture;
}

// An entry of one stream as ffprobe reads it; a stream it cannot read fails the test rather
// than reading as 0 on both sides of a comparison.
double probed(const fs::path& file, const char* entry, const char* stream) {
    const std::string text = testing::ffprobe_value(file, entry, stream);
    EXPECT_FALSE(text.empty() || text == "N/A") << entry << " of " << stream;
    return std::atof(text.c_str());
}

double stream_start(const fs::path& file, const char* stream) {
    return probed(file, "stream=start_time", stream);
}

double stream_length(const fs::path& file, const char* stream) {
    return probed(file, "stream=duration", stream);
}

void expect_same_sound(const Capture& whole, const Capture& windows) {
    ASSERT_EQ(whole.sample_frames, windows.sample_frames);
    ASSERT_EQ(whole.channels.size(), windows.channels.size());
    for (std::size_t c = 0; c < whole.channels.size(); ++c) {
        ASSERT_EQ(whole.channels[c].size(), windows.channels[c].size());
        float worst = 0;
        for (std::size_t i = 0; i < whole.channels[c].size(); ++i)
            worst = std::max(worst, std::fabs(whole.channels[c][i] - windows.channels[c][i]));
        EXPECT_LE(worst, 1.0f / 32768) << "the sound of channel " << c << " differs";
    }
}

bool logged(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(WindowedExport, WindowsHandTheEncodersWhatOneGraphDoes) {
    const MontageProject project = layered_project();
    const fs::path folder = testing::scratch_folder("wx");
    std::vector<std::string> log;
    const Capture whole = export_captured(project, folder / "whole.mp4", 0);
    const Capture windows = export_captured(project, folder / "windows.mp4", 1.5, &log);
    EXPECT_TRUE(logged(log, "windows")) << "the seam did not cut the timeline into windows";
    EXPECT_TRUE(logged(log, "Clip sound in ")) << "the clip sound was not taken in windows";
    // Every later window was built while the one before it ran, and took over at its frame.
    EXPECT_TRUE(logged(log, "Windows built ahead: 3 of 3 ")) << "a window was built late";

    // Five clips of 60 frames less the three fades (15, 10 and 20 frames): the keyed zoom's
    // last frame does not push the clips after it a frame late.
    ASSERT_EQ(whole.pictures.size(), 255u);
    ASSERT_EQ(whole.pictures.size(), windows.pictures.size());
    for (std::size_t n = 0; n < whole.pictures.size(); ++n) {
        const auto& a = whole.pictures[n];
        const auto& b = windows.pictures[n];
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        ASSERT_LE(worst, 1) << "frame " << n;
    }

    ASSERT_EQ(whole.sample_frames, 48000u * 255 / 25);
    expect_same_sound(whole, windows);

    const fs::path file = folder / "windows.mp4";
    EXPECT_NEAR(stream_start(file, "v:0"), stream_start(file, "a:0"), 0.001);
    EXPECT_NEAR(stream_length(file, "v:0"), stream_length(folder / "whole.mp4", "v:0"), 0.001);
    EXPECT_NEAR(stream_length(file, "a:0"), stream_length(folder / "whole.mp4", "a:0"), 0.001);
}

std::size_t running_threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The thread count once it is down to `bound`, or after a long wait: a joined thread can stay
// listed for a moment while the kernel finishes it (a loaded machine shows it), a thread that
// outlived its run stays.
std::size_t threads_once_down_to(std::size_t bound) {
    constexpr auto kPatience = std::chrono::seconds(30);
    constexpr auto kPoll = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::size_t count = running_threads();
    while (count > bound && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
        count = running_threads();
    }
    return count;
}

// The names of the process's threads, for a failure message.
std::string thread_names() {
    std::string names;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// A run that ends early, while the window after the current one is being built on a worker:
// the worker is waited for and nothing it made stays behind, whether the user cancelled, the
// run failed or the disk filled up.
TEST(WindowedExport, AnEndWhileTheNextWindowIsBuiltLeavesNothing) {
    struct Case {
        const char* label;
        std::size_t at_frame; // the frame whose hand-over ends the run
        bool cancel;          // else the hand-over fails
    };
    static constexpr Case kCases[] = {
        {"cancel in the first window", 0, true},
        {"cancel in a later window", 100, true},
        {"failure in the first window", 0, false},
        {"failure in a later window", 140, false},
    };
    const fs::path temp = testing::scratch_folder("wx-tmp");
    setenv("TMPDIR", temp.c_str(), 1);
    const fs::path folder = testing::scratch_folder("wx-end");
    const MontageProject project = layered_project();
    ExportSettings settings;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    std::size_t settled = 0;
    for (const Case& c : kCases) {
        const fs::path output = folder / "out.mp4";
        CancelToken cancel;
        std::size_t frames = 0;
        std::vector<std::string> log;
        ExportCallbacks callbacks;
        callbacks.log_line = [&log](const std::string& line) { log.push_back(line); };
        callbacks.video_frame = [&](const AVFrame&) {
            if (frames++ != c.at_frame)
                return;
            if (!c.cancel)
                throw std::runtime_error("the frame could not be taken");
            cancel.cancel();
        };
        const ExportResult result =
            run_montage_export(project, output, settings, callbacks, &cancel, 1.5);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_EQ(result.cancelled, c.cancel) << c.label << ": " << result.message;
        EXPECT_TRUE(logged(log, "windows")) << c.label << ": the timeline was not windowed";
        EXPECT_FALSE(fs::exists(output)) << c.label;
        EXPECT_EQ(testing::temp_leftovers(temp), "") << c.label;
        // The first run starts the process's lasting threads; no run adds to them.
        if (settled == 0)
            settled = running_threads();
        EXPECT_LE(threads_once_down_to(settled), settled)
            << c.label << ": a thread outlived the run: " << thread_names();
    }

    // The disk fills halfway through: the failure comes from the thread that writes the file,
    // while the graphs run ahead of it and the next window is being built.
    const ExportResult whole = run_montage_export(project, folder / "whole.mp4", settings, {},
                                                  nullptr, 1.5);
    ASSERT_TRUE(whole.ok) << whole.message;
    const testing::SmallDisk disk(fs::file_size(folder / "whole.mp4") / 2);
    if (disk.mounted()) {
        const fs::path output = disk.folder() / "out.mp4";
        std::vector<std::string> log;
        ExportCallbacks callbacks;
        callbacks.log_line = [&log](const std::string& line) { log.push_back(line); };
        const ExportResult full =
            run_montage_export(project, output, settings, callbacks, nullptr, 1.5);
        EXPECT_FALSE(full.ok);
        EXPECT_FALSE(full.cancelled) << full.message;
        EXPECT_NE(full.message.find("write"), std::string::npos) << full.message;
        EXPECT_TRUE(logged(log, "windows")) << "the timeline was not windowed";
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(testing::folder_has_entry_with(disk.folder(), ".vemo-tmp"));
        EXPECT_EQ(testing::temp_leftovers(temp), "");
        EXPECT_LE(threads_once_down_to(settled), settled)
            << "a thread outlived the full disk: " << thread_names();
    }
    unsetenv("TMPDIR");
    if (!disk.mounted())
        GTEST_SKIP() << "the full-disk case was not run: " << disk.reason();
}

std::vector<TimelineClipSource> sources_of(const std::vector<std::int64_t>& frames) {
    std::vector<TimelineClipSource> sources;
    for (const std::int64_t count : frames) {
        TimelineClipSource s;
        s.frame_count = count;
        s.duration = static_cast<double>(count) / 25;
        sources.push_back(s);
    }
    return sources;
}

// Where the planner cuts: at a plain join once a window is long enough, inside a clip away from
// both its transitions when the joins have transitions, never twice in one clip, and not at all
// for a short timeline or a seam of 0.
TEST(WindowedExport, PlannerCutsAwayFromTransitions) {
    MontageProject project;
    project.fps = 25;
    project.clips.resize(4);
    project.transitions.resize(3);
    project.transitions[1] = {fade(0.5)};
    project.transitions[2] = {fade(0.5)};
    const std::vector<TimelineClipSource> sources = sources_of({50, 50, 50, 250});
    const std::vector<double> overlaps{0, 0.5, 0.5};

    EXPECT_EQ(plan_export_windows(project, sources, overlaps, 0, 6).size(), 1u);
    EXPECT_EQ(plan_export_windows(project, sources, overlaps, 60, 6).size(), 1u);

    const std::vector<MontageWindow> windows =
        plan_export_windows(project, sources, overlaps, 1, 6);
    // Clip 0 up to the plain join; then a cut inside clip 2 (clip 1 alone is not long enough),
    // clear of both fades around it (13 frames each, 2 more of margin); then one inside the
    // long last clip, clear of the fade into it.
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0].end_clip, 1u);
    EXPECT_EQ(windows[0].last_to_frame, 0);
    EXPECT_EQ(windows[1].first_clip, 1u);
    EXPECT_EQ(windows[1].first_from_frame, 0);
    EXPECT_NEAR(windows[1].length_carry, 2.0, 1e-9);
    EXPECT_EQ(windows[1].end_clip, 3u);
    const std::int64_t in_clip2 = windows[1].last_to_frame;
    EXPECT_GE(in_clip2, 15);
    EXPECT_LE(in_clip2, 35);
    EXPECT_EQ(windows[2].first_clip, 2u);
    EXPECT_EQ(windows[2].first_from_frame, in_clip2);
    // Clip 2 starts at 3.5 s in the builder's lengths: 2 + 2 - 0.5.
    EXPECT_NEAR(windows[2].length_carry, 3.5 + in_clip2 / 25.0, 1e-9);
    EXPECT_EQ(windows[2].end_clip, 4u);
    EXPECT_GE(windows[2].last_to_frame, 15);
    EXPECT_EQ(windows[3].first_clip, 3u);
    EXPECT_EQ(windows[3].first_from_frame, windows[2].last_to_frame);
    EXPECT_EQ(windows[3].end_clip, 4u);
    EXPECT_EQ(windows[3].last_to_frame, 0);

    // The clip limit cuts a timeline of short plain clips.
    MontageProject plain;
    plain.fps = 25;
    plain.clips.resize(7);
    const std::vector<MontageWindow> counted =
        plan_export_windows(plain, sources_of({10, 10, 10, 10, 10, 10, 10}), {}, 100, 3);
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0].end_clip, 3u);
    EXPECT_EQ(counted[1].end_clip, 6u);
}

// The clip sound taken a few clips at a time meets at every kind of join the whole track has:
// crossfades, plain joins, a gap before a crossfade, the leading gap; across the cuts run clip
// fades, a faster clip, a denoised clip, a silent one and an audio clip with its own fades.
TEST(WindowedExport, ClipSoundInWindowsIsTheWholeTracksSound) {
    MontageProject project;
    project.width = 160;
    project.height = 90;
    project.fps = 25;
    project.timeline_leading_gap = 0.3;
    for (int n = 0; n < 6; ++n) {
        Clip clip;
        clip.source = moving_clip(n);
        clip.audio_fade_in = 0.3;
        clip.audio_fade_out = 0.5;
        project.clips.push_back(clip);
    }
    project.clips[1].speed = 1.5;
    project.clips[2].in = 0.4;
    project.clips[2].audio_noise_reduction = true;
    project.clips[3].mute = true;
    project.clips[4].audio_volume = 1.7;
    project.transitions.resize(5);
    project.transitions[0] = {fade(0.6)};
    project.transitions[2] = {fade(0.5)};
    project.transitions[3] = {fade(0.8)};
    project.transitions[4] = {fade(0.4)};
    project.timeline_gap = {0, 0.35, 0.25, 0, 0};
    AudioClip voice;
    voice.source = music_file();
    voice.start = 1.2;
    voice.in = 2;
    voice.out = 9;
    voice.volume = 0.4;
    voice.fade_in = 1;
    voice.fade_out = 1.5;
    project.audio_clips.push_back(voice);

    const fs::path folder = testing::scratch_folder("wx_sound");
    std::vector<std::string> log;
    const Capture whole = export_captured(project, folder / "whole.mp4", 0);
    const Capture windows = export_captured(project, folder / "windows.mp4", 1.0, &log);
    EXPECT_TRUE(logged(log, "Clip sound in ")) << "the clip sound was not taken in windows";
    ASSERT_GT(whole.sample_frames, 48000u * 8);
    expect_same_sound(whole, windows);
}

// A window of clip sound starts only at a clip whose sound passes clear of both its crossfades,
// once the window before is long enough or full.
TEST(WindowedExport, ClipSoundWindowsStartClearOfCrossfades) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> frames;
        std::vector<double> overlaps;
        double seconds;
        std::size_t clips;
        std::vector<std::size_t> firsts;
    };
    const Case cases[] = {
        {"one window without a length", {50, 50, 50}, {0.5, 0.5}, 0, 6, {0}},
        {"every clip once long enough", {50, 50, 50}, {0.5, 0.5}, 1, 6, {0, 1, 2}},
        // Clip 1 is all crossfade (1 s against 0.5 s on each side): the cut waits for clip 2.
        {"not inside two meeting fades", {50, 25, 50, 50}, {0.5, 0.5, 0.5}, 1, 6, {0, 2, 3}},
        {"the clip limit", {10, 10, 10, 10, 10}, {0, 0, 0, 0}, 100, 2, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        const std::vector<SoundWindow> windows =
            plan_clip_sound_windows(sources_of(c.frames), c.overlaps, c.seconds, c.clips);
        std::vector<std::size_t> firsts;
        for (std::size_t k = 0; k < windows.size(); ++k) {
            firsts.push_back(windows[k].first_clip);
            EXPECT_EQ(windows[k].end_clip,
                      k + 1 < windows.size() ? windows[k + 1].first_clip : c.frames.size())
                << c.name;
        }
        EXPECT_EQ(firsts, c.firsts) << c.name;
    }
}

} // namespace
} // namespace vemo::montage
