// The project round-trip tool loads a project file and saves it again as the editor would.
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vemo {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the tool's exit status; err, when given, receives its error text for the caller to
// check.
int run_tool(const fs::path& in, const fs::path& out, std::string* err = nullptr) {
    return testing::run_program({VEMO_PROJECT_TOOL, in.string(), out.string()}, nullptr, err);
}

TEST(ProjectTool, ASavedProjectComesBackByteForByte) {
    MontageProject project;
    Clip clip;
    // The space, apostrophe and hash sign check that a path survives the file format unchanged.
    clip.source = "/media/holiday clip's #1.mp4";
    clip.in = 1.5;
    clip.out = 0; // to the end of a source whose length is not known here
    project.clips.push_back(clip);
    Title title;
    // The file holds key=value lines, so a line break, an equals sign and a backslash inside a
    // value are the characters most likely to be damaged by a round trip.
    title.text = "Line one\nline two = \\ done";
    title.start = 30;
    title.end = 34;
    project.titles.push_back(title);

    const fs::path folder = testing::scratch_folder("project-tool");
    const fs::path saved = folder / "a.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project, saved, error)) << error;

    const fs::path again = folder / "b.vemo";
    std::string err;
    ASSERT_EQ(run_tool(saved, again, &err), 0) << err;
    EXPECT_EQ(read_bytes(again), read_bytes(saved));
    // The byte comparison alone would pass for any stable format; this also pins the header as the
    // first line.
    EXPECT_EQ(read_bytes(saved).rfind(std::string(kProjectHeader) + "\n", 0), 0u);
}

TEST(ProjectTool, RefusedFilesGiveStatusOneAndWriteNothing) {
    const fs::path folder = testing::scratch_folder("project-tool-bad");
    // One file ends inside an open title block, one has a foreign first line and one has no bytes
    // at all.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.vemo", "VEMO-MONTAGE 1\ntitle.begin\ntext=x"},
        {"other.vemo", "NOT A PROJECT\n"},
        {"empty.vemo", ""},
    };
    for (const auto& c : cases) {
        const fs::path in = folder / c.name;
        std::ofstream(in, std::ios::binary) << c.bytes;
        const fs::path out = folder / (std::string(c.name) + ".out");
        std::string err;
        EXPECT_EQ(run_tool(in, out, &err), 1) << c.name; // not a crash
        // The message must name the refused input file.
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // Missing arguments give status 2, which keeps wrong usage apart from a refused file.
    EXPECT_EQ(testing::run_program({VEMO_PROJECT_TOOL}), 2);
}

// Starts the tool without waiting, so that the caller can kill it midway. The caller owns the
// returned process and must reap it with waitpid; -1 means that it could not be started.
pid_t start_tool(const fs::path& in, const fs::path& out) {
    const std::string tool = VEMO_PROJECT_TOOL, a = in.string(), b = out.string();
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(a.c_str()),
                    const_cast<char*>(b.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

TEST(ProjectTool, SavesKilledAtAnyMomentLeaveTheOldOrTheNewFileAndNothingElse) {
    // Large enough that the write takes a while: a good share of the kills land inside it.
    MontageProject big;
    for (int i = 0; i < 30000; ++i) {
        Title title;
        title.text = "Subtitle line number " + std::to_string(i);
        title.start = i;
        title.end = i + 0.5;
        big.titles.push_back(title);
    }
    const fs::path folder = testing::scratch_folder("project-kill");
    const fs::path in = folder / "big.vemo";
    const fs::path out = folder / "out.vemo";
    std::string error;
    ASSERT_TRUE(save_project(big, in, error)) << error;
    // These two texts are the only contents the output may have after a kill.
    const std::string new_text = read_bytes(in);
    MontageProject small;
    ASSERT_TRUE(save_project(small, out, error)) << error;
    const std::string old_text = read_bytes(out);

    // One whole run tells how long a run takes here; the kills are spread over that time.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_tool(in, out), 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    // Proves that an undisturbed run does replace the old file; otherwise the kill rounds could
    // pass with a tool that writes nothing.
    ASSERT_EQ(read_bytes(out), new_text);

    constexpr int kKills = 24;
    for (int k = 1; k <= kKills; ++k) {
        // Puts the old text back each round, so a finished save from an earlier round cannot pass
        // for this one's result.
        ASSERT_TRUE(save_project(small, out, error)) << error;
        const pid_t pid = start_tool(in, out);
        ASSERT_GT(pid, 0);
        // If a whole run took 240 ms, the kills would come after 10, 20 and so on up to 240 ms.
        std::this_thread::sleep_for(whole * k / kKills);
        ::kill(pid, SIGKILL);
        // The status is not checked, because a late kill may find the tool already finished.
        // Waiting still matters: the process must be gone before the folder is examined.
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before the comparison.
        std::sort(names.begin(), names.end());
        // A temporary file left behind by the killed save would show up as a third name.
        EXPECT_EQ(names, (std::vector<std::string>{"big.vemo", "out.vemo"})) << "kill " << k;
        const std::string now = read_bytes(out);
        // A partly written or mixed file equals neither text and fails here.
        EXPECT_TRUE(now == old_text || now == new_text) << "kill " << k;
    }
}

} // namespace
} // namespace vemo
