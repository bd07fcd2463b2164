/*
 * Checks the progress text and the display that repeats it against exact strings. The text is
 * tested on hand-made snapshots, the display through temporary files used as its output. Where
 * drawing is expected, the order is start, wait_for_output, stop, read_back: the wait gives the
 * first drawing time to arrive, and reading after the stop keeps writer and reader apart. The
 * constructor's last argument selects plain lines or a redrawn terminal line, since both runs
 * write to the same kind of file.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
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
    // 0.98 * 24 = 23.52 rounds to 24, so the bar is full while the percentage still reads 98.0%.
    EXPECT_EQ(progress_text(snapshot(0.98)),
              "[########################]  98.0%  1/3  failed=1  b.mov");
    EXPECT_EQ(progress_text(snapshot(0.0)),
              "[------------------------]   0.0%  1/3  failed=1  b.mov");
    // 33 characters cover the 26 of the bar with its brackets, one space and the six-wide
    // percentage.
    EXPECT_EQ(progress_text(snapshot(1.0)).substr(0, 33), "[########################] 100.0%");
}

// Waits (up to 5 s) until the display has written something, so a loaded machine cannot make
// the test miss the first redraw.
void wait_for_output(std::FILE* file) {
    for (int i = 0; i < 500; ++i) {
        struct stat st {};
        // fstat sees only bytes that have left the stdio buffer, so the wait ends early only if
        // the display flushes what it draws.
        if (fstat(fileno(file), &st) == 0 && st.st_size > 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
        wait_for_output(plain);
        progress.stop();
    }
    const std::string lines = read_back(plain);
    std::fclose(plain);
    EXPECT_EQ(lines.find('\r'), std::string::npos);
    // rfind from position 0 matches only at the very start, so further lines may follow. 25 of 100
    // fills 0.25 * 24 = 6 steps.
    EXPECT_EQ(lines.rfind("[######------------------]  25.0%  0/1  failed=0  clip.mov\n", 0), 0u)
        << lines;

    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ConsoleProgress progress(tracker, 20, terminal, true);
    progress.start();
    wait_for_output(terminal);
    progress.stop();
    const std::string drawn = read_back(terminal);
    std::fclose(terminal);
    // A terminal line starts with a carriage return and ends in eight spaces, which cover the tail
    // of a longer line drawn before.
    EXPECT_EQ(
        drawn.rfind("\r[######------------------]  25.0%  0/1  failed=0  clip.mov        ", 0), 0u)
        << drawn;
    // Stopping must end the drawn line, or the next output would continue on it.
    EXPECT_EQ(drawn.back(), '\n');
}

TEST(ProgressLine, ResultLinesWipeTheDrawnLineFirst) {
    ProgressTracker tracker;
    // A size of 0 must still draw as 0.0%.
    tracker.add("a.mov", 0);
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    ConsoleProgress progress(tracker, 10, terminal, true);
    progress.start();
    wait_for_output(terminal);
    progress.write_above(terminal, "[ok]   a.mov -> a.mp4  (0.01s)\n");
    progress.stop();
    const std::string drawn = read_back(terminal);
    std::fclose(terminal);
    const std::string line = "[------------------------]   0.0%  0/1  failed=0  a.mov";
    // The wipe has to cover the line and its eight padding spaces: 55 + 8 = 63 blanks between two
    // carriage returns.
    const std::string wipe = "\r" + std::string(line.size() + 8, ' ') + "\r";
    const std::size_t result = drawn.find("[ok]   a.mov");
    ASSERT_NE(result, std::string::npos) << drawn;
    EXPECT_EQ(drawn.substr(result - wipe.size(), wipe.size()), wipe) << drawn;
}

TEST(ProgressLine, NothingIsDrawnWithoutEntries) {
    ProgressTracker tracker;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // There is no stop() here: the scope destroys the display before the file is read and
        // closed.
        ConsoleProgress progress(tracker, 10, file, false);
        progress.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(read_back(file), "");
    std::fclose(file);
}

} // namespace
} // namespace vemo
