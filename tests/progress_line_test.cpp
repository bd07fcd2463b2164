#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vemo {
namespace {

ProgressTracker::Snapshot snapshot(double fraction) {
    ProgressTracker::Snapshot s;
    s.fraction = fraction;
    s.entries = 3;
    s.finished = 1;
    s.failed = 1;
    s.current = "b.mov";
    return s;
}

TEST(ProgressLine, BarRoundsToTheNearestOfTwentyFourSteps) {
    EXPECT_EQ(progress_text(snapshot(0.5)),
              "[############------------]  50.0%  1/3  failed=1  b.mov");
    EXPECT_EQ(progress_text(snapshot(0.98)),
              "[########################]  98.0%  1/3  failed=1  b.mov");
    EXPECT_EQ(progress_text(snapshot(0.0)),
              "[------------------------]   0.0%  1/3  failed=1  b.mov");
    EXPECT_EQ(progress_text(snapshot(1.0)).substr(0, 34), "[########################] 100.0%");
}

std::string read_back(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

TEST(ProgressLine, PlainLinesOffATerminalRedrawnLineOnOne) {
    ProgressTracker tracker;
    tracker.add("clip.mov", 100);
    tracker.set_done(1, 25);

    std::FILE* plain = std::tmpfile();
    ASSERT_NE(plain, nullptr);
    {
        ConsoleProgress progress(tracker, 20, plain, false);
        progress.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        progress.stop();
    }
    const std::string lines = read_back(plain);
    std::fclose(plain);
    EXPECT_EQ(lines.find('\r'), std::string::npos);
    EXPECT_EQ(lines.rfind("[######------------------]  25.0%  0/1  failed=0  clip.mov\n", 0), 0u)
        << lines;

    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ConsoleProgress progress(tracker, 20, terminal, true);
    progress.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    progress.stop();
    const std::string drawn = read_back(terminal);
    std::fclose(terminal);
    EXPECT_EQ(drawn.rfind("\r[######------------------]  25.0%  0/1  failed=0  clip.mov        ", 0),
              0u)
        << drawn;
    EXPECT_EQ(drawn.back(), '\n');
}

TEST(ProgressLine, NothingIsDrawnWithoutEntries) {
    ProgressTracker tracker;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ConsoleProgress progress(tracker, 10, file, false);
        progress.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(read_back(file), "");
    std::fclose(file);
}

} // namespace
} // namespace vemo
