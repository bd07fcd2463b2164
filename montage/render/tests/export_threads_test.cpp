// One montage export starts as many threads as the machine's processors can use, whatever the
// size of its project: its peak, counted in /proc/self/task during a real export of windows
// with transitions, sound and titles, stays under a bound taken from the processor count.
#include "engine/runtime/logger.h"
#include "montage/model/vocabulary.h"
#include "montage/render/montage_export.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

std::size_t threads_now() {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// The highest thread count of the process while it runs, counted by a thread of its own (which
// it leaves out).
class ThreadPeak {
public:
    ThreadPeak() : counter_([this] { count(); }) {}
    ~ThreadPeak() { stop(); }

    std::size_t stop() {
        done_ = true;
        if (counter_.joinable())
            counter_.join();
        return peak_ - 1;
    }

private:
    void count() {
        while (!done_) {
            peak_ = std::max(peak_.load(), threads_now());
            std::this_thread::yield();
        }
    }

    std::atomic<bool> done_{false};
    std::atomic<std::size_t> peak_{0};
    std::thread counter_;
};

fs::path moving_clip() {
    return testing::ffmpeg_fixture("threads_clip.mp4",
                                   {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=3", "-f",
                                    "lavfi", "-i", "sine=f=330:r=48000:d=3", "-c:v", "libx264",
                                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-ac", "2", "-shortest"});
}

TEST(ExportThreads, PeakFollowsTheProcessorsNotTheProject) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    MontageProject project;
    project.width = 640;
    project.height = 360;
    project.fps = 25;
    constexpr int kClips = 10;
    for (int i = 0; i < kClips; ++i) {
        Clip clip;
        clip.source = moving_clip();
        clip.in = 0.2 * (i % 3);
        clip.out = 3;
        clip.tilt = i % 2 ? 3 : 0; // a second scaler in every other clip
        project.clips.push_back(clip);
    }
    project.transitions.resize(kClips - 1);
    for (int j = 0; j + 1 < kClips; j += 2) {
        Transition fade;
        fade.type = TransitionType::fade;
        fade.duration = 0.5;
        project.transitions[static_cast<std::size_t>(j)] = {fade};
    }
    for (int t = 0; t < 6; ++t) {
        Title title;
        title.text = "Title " + std::to_string(t);
        title.start = 3.0 * t;
        title.end = 3.0 * t + 2;
        project.titles.push_back(title);
    }
    ExportSettings settings;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    const fs::path output = testing::scratch_folder("threads") / "out.mp4";

    const std::size_t before = threads_now();
    ThreadPeak peak;
    const ExportResult result = run_montage_export(project, output, settings, {}, nullptr, 6);
    const std::size_t highest = peak.stop();
    ASSERT_TRUE(result.ok) << result.message;

    // The encoder's thread a processor and its look-ahead, and for the two windows open at once
    // (a few slice threads for each filter that slices its work, two decoder threads for each
    // source) a share that may not outgrow the processors and the project's windows: before, a
    // pool of one thread a processor per scaler made it several hundred.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t bound = before + 2 * processors + 64;
    EXPECT_LE(highest, bound) << "the export ran " << highest - before << " threads of its own on "
                              << processors << " processors";
}

} // namespace
} // namespace vemo::montage
