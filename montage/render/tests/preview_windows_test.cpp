// The preview of a long timeline in windows: only the window's sources are open, and playback
// runs on across every cut with the one graph's frames and sound.
#include "engine/runtime/logger.h"
#include "montage/model/vocabulary.h"
#include "montage/render/montage_export.h"
#include "montage/render/preview_session_state.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

constexpr double kFps = 30;

// One second of a flat colour and a tone of its own, so that a frame or sample taken from the
// wrong clip shows.
fs::path coloured_clip(int k) {
    const char* colours[] = {"red", "green", "blue", "yellow"};
    const std::string tone = std::to_string(300 + 150 * k);
    return testing::ffmpeg_fixture(
        "pw_clip_" + std::to_string(k) + ".mp4",
        {"-f", "lavfi", "-i", std::string("color=c=") + colours[k] + ":s=64x36:r=30:d=1", "-f",
         "lavfi", "-i", "sine=f=" + tone + ":r=48000:d=1", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"});
}

// count 1 s clips; every third join is a 0.3 s fade, so cuts fall both at plain joins and inside
// clips next to fades.
MontageProject long_project(int count) {
    MontageProject project;
    project.width = 64;
    project.height = 36;
    project.fps = kFps;
    for (int i = 0; i < count; ++i) {
        Clip clip;
        clip.source = coloured_clip(i % 4);
        clip.in = 0;
        clip.out = 1;
        project.clips.push_back(clip);
    }
    project.transitions.resize(static_cast<std::size_t>(count - 1));
    for (int j = 0; j + 1 < count; j += 3) {
        Transition fade;
        fade.type = TransitionType::fade;
        fade.duration = 0.3;
        project.transitions[static_cast<std::size_t>(j)] = {fade};
    }
    return project;
}

std::unique_ptr<PreviewSession> open_at(const MontageProject& project, double start,
                                        double window_seconds) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    std::unique_ptr<PreviewSession> session;
    std::string error;
    EXPECT_TRUE(open_realtime_preview(session, project, 64, 36, error, start, PreviewPace::flat_out,
                                      window_seconds))
        << error;
    return session;
}

std::size_t count_sources(const std::string& graph) {
    std::size_t count = 0;
    for (std::size_t at = graph.find("movie="); at != std::string::npos;
         at = graph.find("movie=", at + 1))
        ++count;
    return count;
}

struct Played {
    std::vector<double> frame_times;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int16_t> samples;
    double audio_start = -1;
    std::set<double> graph_starts; // start_offset of every graph that delivered
};

Played play_to_the_end(std::unique_ptr<PreviewSession>& session) {
    Played played;
    PreviewChunk chunk;
    std::string error;
    double audio_end = -1;
    int result = 0;
    while ((result = read_preview_frame(session, chunk, error)) == 0) {
        played.graph_starts.insert(session->start_offset);
        if (chunk.has_video) {
            played.frame_times.push_back(chunk.video_time);
            played.frames.push_back(chunk.pixels);
        }
        if (chunk.has_audio) {
            if (audio_end >= 0) {
                EXPECT_NEAR(chunk.audio_time, audio_end, 1.5 / 48000) << "sound gap or overlap";
            } else {
                played.audio_start = chunk.audio_time;
            }
            audio_end = chunk.audio_end();
            played.samples.insert(played.samples.end(), chunk.samples.begin(), chunk.samples.end());
        }
    }
    EXPECT_EQ(result, 1) << error;
    return played;
}

TEST(PreviewWindows, OpeningMidTimelineOpensOnlyTheWindowsSources) {
    const MontageProject project = long_project(40);
    auto whole = open_at(project, 20, 0);
    auto windowed = open_at(project, 20, kPreviewWindowSeconds);
    ASSERT_TRUE(whole && windowed);
    // Picture and sound of every clip from the playhead on, against one window's clips.
    EXPECT_GE(count_sources(whole->graph_text), 2u * 16);
    EXPECT_GE(count_sources(windowed->graph_text), 2u);
    EXPECT_LE(count_sources(windowed->graph_text), 2u * (kPreviewWindowClips + 1));
    EXPECT_NEAR(windowed->start_offset, 20, 1e-9);
    close_preview_session(whole);
    close_preview_session(windowed);
}

// A playhead on the clips' frame grid gives the one graph's very frames; one half a frame off it
// has every clip length rounded to whole frames from another point, so only the grid is held.
class PreviewWindowsPlayback : public ::testing::TestWithParam<double> {};

TEST_P(PreviewWindowsPlayback, RunsOnAcrossCutsWithTheOneGraphsFramesAndSound) {
    const MontageProject project = long_project(10);
    const double start = GetParam();
    const bool on_grid = std::fabs(std::round(start * kFps) - start * kFps) < 1e-9;
    auto whole = open_at(project, start, 0);
    auto windowed = open_at(project, start, 2);
    ASSERT_TRUE(whole && windowed);
    const Played one = play_to_the_end(whole);
    const Played cut = play_to_the_end(windowed);
    EXPECT_GE(cut.graph_starts.size(), 3u) << "the playback never crossed two cuts";
    EXPECT_EQ(one.graph_starts.size(), 1u);

    // Every frame once, on the frame grid from the start: no gap, no repeat at any cut.
    ASSERT_EQ(cut.frame_times.size(), one.frame_times.size());
    for (std::size_t k = 0; k < cut.frame_times.size(); ++k)
        ASSERT_NEAR(cut.frame_times[k], start + static_cast<double>(k) / kFps, 1e-5) << k;
    for (std::size_t k = 0; k < cut.frames.size() && on_grid; ++k) {
        ASSERT_EQ(cut.frames[k].size(), one.frames[k].size());
        int worst = 0;
        for (std::size_t i = 0; i < cut.frames[k].size(); ++i)
            worst = std::max(worst, std::abs(cut.frames[k][i] - one.frames[k][i]));
        EXPECT_LE(worst, 2) << "frame " << k << " at " << cut.frame_times[k];
    }

    EXPECT_NEAR(cut.audio_start, start, 1.0 / 48000);
    // The one graph may end a sample or two short of its frames; the windows end with them.
    EXPECT_EQ(cut.samples.size() / 2, cut.frame_times.size() * 48000 / 30);
    ASSERT_NEAR(static_cast<double>(cut.samples.size()), static_cast<double>(one.samples.size()),
                8);
    // Within a few samples of the one graph's, which drops a sample here and there at its joins:
    // a sample it dropped matches nothing, a gap or a repeat at a cut would leave hundreds.
    constexpr std::ptrdiff_t kSlack = 3;
    constexpr int kNear = 64;
    const auto pairs =
        static_cast<std::ptrdiff_t>(std::min(cut.samples.size(), one.samples.size()) / 2);
    std::vector<double> unmatched;
    for (std::ptrdiff_t i = 0; i < pairs && on_grid; ++i) {
        bool near = false;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - kSlack);
             j <= std::min(pairs - 1, i + kSlack) && !near; ++j)
            near = std::abs(cut.samples[2 * i] - one.samples[2 * j]) <= kNear &&
                   std::abs(cut.samples[2 * i + 1] - one.samples[2 * j + 1]) <= kNear;
        if (!near)
            unmatched.push_back(start + static_cast<double>(i) / 48000);
    }
    EXPECT_LE(unmatched.size(), 8u) << "first at " << unmatched.front() << " s";
    close_preview_session(whole);
    close_preview_session(windowed);
}

INSTANTIATE_TEST_SUITE_P(Playheads, PreviewWindowsPlayback,
                         ::testing::Values(1.5, 1.5 + 0.5 / kFps));

TEST(PreviewWindows, ClosingWhileTheNextWindowIsBuiltWaitsForIt) {
    const MontageProject project = long_project(10);
    auto windowed = open_at(project, 0, 2);
    ASSERT_TRUE(windowed);
    PreviewChunk chunk;
    std::string error;
    // Past the middle of the first window, so that the next one is being built.
    for (int k = 0; k < 45; ++k)
        ASSERT_EQ(read_preview_frame(windowed, chunk, error), 0) << error;
    close_preview_session(windowed);
    EXPECT_FALSE(windowed);
}

} // namespace
} // namespace vemo::montage
