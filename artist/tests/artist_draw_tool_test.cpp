// The vemo_artist_draw tool, run from outside as a user would.
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Runs the drawing tool as a separate process and judges it by what a shell user would see: exit
// status, standard output, standard error and the files left behind. Short runs go through
// testing::run_program, which hands back the status and both texts. The signal test has to act
// while the tool is still working, so it spawns the process itself with this environment, polls
// its error file, sends the signal and then reaps the child. Finished videos are probed with
// ffprobe and ffmpeg.
extern char** environ;

namespace vemo::montage {
namespace {

// Comes from the build as a macro. It has to be a path, since posix_spawn, unlike posix_spawnp,
// does not search PATH.
const std::string tool = VEMO_ARTIST_DRAW_TOOL;

std::filesystem::path picture() {
    return testing::ffmpeg_fixture(
        "tool-narrow.png", {"-f", "lavfi", "-i", "testsrc2=size=64x1000", "-frames:v", "1"});
}

// Gives an empty string when the file cannot be opened, so a polling loop can call it at any time.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The rate "nan" is accepted and falls back to 30, so the last argument, one second, gives 30
// frames.
TEST(ArtistDrawTool, DrawsAVideoAndPrintsTheStrokeCount) {
    const auto dir = testing::scratch_folder("tool");
    std::string out, err;
    const int status = testing::run_program({tool, "--size", "320x180", "--fps", "nan", "-v",
                                             picture().string(), (dir / "a.mp4").string(), "1"},
                                            &out, &err);
    ASSERT_EQ(status, 0) << err;
    EXPECT_GT(std::stoull(out), 10u);
    EXPECT_EQ(out.find_first_not_of("0123456789\n"), std::string::npos) << out;
    // -v times the planning steps and the frame loop.
    for (const char* step : {"analysis: ", "construction lines: ", "closing pass: ", "frames: "})
        EXPECT_NE(err.find(step), std::string::npos) << step << " in " << err;
    EXPECT_EQ(testing::ffprobe_value(dir / "a.mp4", "stream=width,height,avg_frame_rate,nb_frames",
                                     "v:0"),
              "320\n180\n30/1\n30");
}

// Gets one checksum per decoded frame, so two videos compare by picture content and not by file
// bytes. It uses EXPECT because the fatal ASSERT macros only compile in functions that return
// void.
std::string framemd5(const std::filesystem::path& video) {
    std::string out;
    EXPECT_EQ(testing::run_program(
                  {"ffmpeg", "-v", "error", "-i", video.string(), "-f", "framemd5", "-"}, &out),
              0);
    return out;
}

TEST(ArtistDrawTool, ColourRunsAreTheSameOnOneAndSixteenWorkers) {
    const auto dir = testing::scratch_folder("tool");
    for (const char* workers : {"1", "16"}) {
        std::string out, err;
        // Rates and durations are read without the locale: "2.5" and "1.2" always.
        ASSERT_EQ(testing::run_program({tool, "--colour", "--no-fade", "--workers", workers,
                                        "--fps", "2.5", "--size", "64x64", picture().string(),
                                        (dir / (std::string(workers) + ".mp4")).string(), "1.2"},
                                       &out, &err),
                  0)
            << err;
    }
    // 1.2 s x 2.5 frames per second = 3 frames.
    EXPECT_EQ(testing::ffprobe_value(dir / "1.mp4", "stream=avg_frame_rate,nb_frames", "v:0"),
              "5/2\n3");
    const std::string one = framemd5(dir / "1.mp4");
    // A line for stream 0 at time 0 must be there; otherwise two empty listings would pass as
    // equal.
    EXPECT_NE(one.find("0,          0,          0,"), std::string::npos) << one;
    EXPECT_EQ(framemd5(dir / "16.mp4"), one);
}

TEST(ArtistDrawTool, FailuresAndUsageErrors) {
    const auto dir = testing::scratch_folder("tool");
    const auto out = dir / "keep.mp4";
    testing::write_file(out, "old");
    testing::write_file(dir / "junk.png", "junk");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error; // a line of standard error
    };
    // Status 1 means the run itself failed, 2 that the command line was refused. "64" lacks a
    // height, "1,5" has a comma for the point, and a fourth plain argument is one too many.
    const Case cases[] = {
        {{(dir / "none.png").string(), out.string()},
         1,
         "vemo_artist_draw: could not open the picture\n"},
        {{(dir / "junk.png").string(), out.string()},
         1,
         "vemo_artist_draw: could not open the picture\n"},
        {{}, 2, "usage: vemo_artist_draw "},
        {{picture().string()}, 2, "usage: "},
        {{"--size", "64", picture().string(), out.string()}, 2, "usage: "},
        {{"--fps", "1,5", picture().string(), out.string()}, 2, "usage: "},
        {{"--workers", "-1", picture().string(), out.string()}, 2, "usage: "},
        {{"--bold", picture().string(), out.string()}, 2, "usage: "},
        {{picture().string(), out.string(), "ten"}, 2, "usage: "},
        {{picture().string(), out.string(), "1", "2"}, 2, "usage: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string stdout_text, err;
        EXPECT_EQ(testing::run_program(argv, &stdout_text, &err), c.status) << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_EQ(stdout_text, "");
        EXPECT_EQ(read_text(out), "old");
    }
}

// Starts the tool on a long drawing, waits until its analysis is done, sends `signal_number`.
TEST(ArtistDrawTool, SignalsCancelTheRunAndLeaveNoFile) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        const auto dir = testing::scratch_folder("tool");
        const auto err_path = dir / "stderr.txt";
        const std::vector<std::string> argv{
            tool, "-v", "--size", "320x180", picture().string(), (dir / "long.mp4").string()};
        // posix_spawn wants a null-terminated array of char*. The pointers lead into the strings
        // of argv, so argv must stay alive and unchanged until the call returns.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Standard error goes to a file because a file can be read while the tool is still
        // running.
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // After 60 seconds the loop gives up and the signal is sent regardless, so a tool that
        // never reports its analysis fails the checks below instead of polling forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (read_text(err_path).find("analysis: ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, signal_number);
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal exit shows that the tool handled the signal itself. Had the signal killed it,
        // there would be no exit status for the next line to read.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal_number;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(read_text(err_path).find("vemo_artist_draw: cancelled\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "long.mp4"));
        EXPECT_FALSE(std::filesystem::exists(dir / "long.vemo-tmp.mp4"));
    }
}

} // namespace
} // namespace vemo::montage
