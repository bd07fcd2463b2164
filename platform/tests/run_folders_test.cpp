/*
 * Checks that sweeping run folders removes what a killed process left behind and spares the rest.
 * Two forked children make a folder each and report its path through a pipe; one is killed, decoys
 * are laid beside its folder, and the sweep's count and the surviving files are compared. The
 * second child is then killed and the sweep repeated. It all happens under a TMPDIR of the test's
 * own, so the counts are not disturbed by other runs.
 */
#include "platform/run_folders.h"

#include "platform/folders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vemo::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "vemo-sweep-";
constexpr uid_t kOtherUser = 65534; // nobody

// A temporary folder of the test's own ($TMPDIR points there while it lives).
class OwnTempFolder {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    OwnTempFolder() : root_(make_private_temp_folder("vemo-sweep-test-")) {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        setenv("TMPDIR", root_.c_str(), 1);
    }
    ~OwnTempFolder() {
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
        // The error code keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
    std::string old_;
};

// A child process that makes a run folder with a file in it, says where, and waits to be killed.
struct RunChild {
    // Stays -1 when the pipe or the fork fails; the test asserts a positive pid before using it.
    pid_t pid = -1;
    fs::path folder;
};

// The child sends its folder's name only after the file in it is written and closed, so once the
// parent has read the line both exist.
RunChild start_run_child() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const fs::path folder = make_run_temp_folder(kPrefix);
        std::ofstream(folder / "title.txt") << "a title";
        const std::string name = folder.string() + "\n";
        // _exit leaves without running the exit handlers and test code inherited from the parent.
        if (::write(pipe_fds[1], name.data(), name.size()) < 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(pipe_fds[1]);
    // The parent has closed its write end, so a child that dies early ends the loop with an empty
    // or partial name instead of blocking it.
    std::string name;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n')
        name += c;
    ::close(pipe_fds[0]);
    return {pid, fs::path(name)};
}

// SIGKILL cannot be caught, so the child gets no chance to tidy up. waitpid then reaps it, and on
// return the process is gone along with any file locks it held. The pid must be positive: kill
// with -1 would signal every process the caller may signal.
void end_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(RunFolders, AKilledRunsFolderGoesAndLiveOrForeignOnesStay) {
    const OwnTempFolder temp;
    const RunChild dead = start_run_child();
    const RunChild live = start_run_child();
    ASSERT_GT(dead.pid, 0);
    ASSERT_GT(live.pid, 0);
    ASSERT_TRUE(fs::is_directory(dead.folder)) << dead.folder;
    ASSERT_TRUE(fs::is_directory(live.folder)) << live.folder;
    // rfind with position 0 is a "starts with" test: for pid 4711 the name must begin with
    // "vemo-sweep-4711-".
    EXPECT_EQ(dead.folder.filename().string().rfind(kPrefix + std::to_string(dead.pid) + "-", 0),
              0u);
    end_child(dead.pid);

    const fs::path mine = make_run_temp_folder(kPrefix);
    const std::string dead_name = kPrefix + std::to_string(dead.pid);
    // A link named like a dead run's folder, leading to a folder that must survive.
    const fs::path target = temp.path() / "kept";
    fs::create_directory(target);
    std::ofstream(target / "precious") << "x";
    fs::create_directory_symlink(target, temp.path() / (dead_name + "-linked"));
    // Carries the dead pid but another prefix, so a sweep that went by pid alone would take it.
    const fs::path other_prefix =
        temp.path() / ("vemo-other-" + std::to_string(dead.pid) + "-abcdef");
    fs::create_directory(other_prefix);
    const fs::path foreign = temp.path() / (dead_name + "-nobody");
    const bool root = ::geteuid() == 0;
    if (root) {
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), kOtherUser, kOtherUser), 0);
    }

    // Exactly one: the dead child's folder. The live child's, this process's own, the link, the
    // other prefix and, as root, the foreign folder all remain.
    EXPECT_EQ(remove_stale_run_folders(kPrefix), 1);
    // symlink_status does not follow links, so even a dangling link left under this name would
    // fail the check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dead.folder)));
    EXPECT_TRUE(fs::exists(live.folder / "title.txt"));
    EXPECT_TRUE(fs::is_directory(mine));
    // Each run also has a "run-<pid>.lock" file here; the dead run's goes with its folder, while
    // those of running processes stay.
    const fs::path locks = user_temp_folder();
    EXPECT_FALSE(fs::exists(locks / ("run-" + std::to_string(dead.pid) + ".lock")));
    EXPECT_TRUE(fs::exists(locks / ("run-" + std::to_string(live.pid) + ".lock")));
    EXPECT_TRUE(fs::exists(locks / ("run-" + std::to_string(::getpid()) + ".lock")));
    EXPECT_TRUE(fs::is_symlink(temp.path() / (dead_name + "-linked")));
    EXPECT_TRUE(fs::exists(target / "precious"));
    EXPECT_TRUE(fs::is_directory(other_prefix));
    if (root) {
        EXPECT_TRUE(fs::is_directory(foreign));
    }

    // Once its owner is gone, the live one's folder goes too, on the next sweep.
    end_child(live.pid);
    EXPECT_EQ(remove_stale_run_folders(kPrefix), 1);
    EXPECT_FALSE(fs::exists(live.folder));
    EXPECT_FALSE(fs::exists(locks / ("run-" + std::to_string(live.pid) + ".lock")));
    EXPECT_TRUE(fs::is_directory(mine));
    // This process is still running, so the sweeps spare its folder and the test removes it
    // itself.
    fs::remove_all(mine);
    // Skipping comes last, so the other checks have already run by then.
    if (!root)
        GTEST_SKIP() << "another user's folder needs root to make; that case was not run";
}

} // namespace
} // namespace vemo::platform
