/*
 * Sets up output faults and looks at what they leave behind. A small tmpfs makes writes run out of
 * space, and a child program is polled until a caller's condition holds and then killed. The
 * remaining helpers suit such a condition or the checks after it: they find open files without a
 * name through /proc, search a folder by part of a name and read a file back.
 */
#include "testing/output_faults.h"

#include "testing/fixtures.h"
#include "testing/spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vemo::testing {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(std::uint64_t bytes) : folder_(scratch_folder("small-disk")) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        reason_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // A lazy unmount detaches the folder at once, even while a file on it is still open.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

bool kill_program_when(const std::vector<std::string>& argv,
                       const std::function<bool(int pid)>& ready) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = spawn_program(argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    constexpr auto kPoll = std::chrono::milliseconds(5);
    int status = 0;
    for (;;) {
        // Checked before the condition, so a program that has ended is reaped here and not
        // signalled. The loop has no time limit: if the condition never holds, it lasts until the
        // program ends.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        if (ready(pid))
            break;
        std::this_thread::sleep_for(kPoll);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The program can still end by itself between the last poll and the kill; its status then
    // shows a normal exit and the result is false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool kill_program_when(const std::vector<std::string>& argv, const std::function<bool()>& ready) {
    return kill_program_when(argv, [&ready](int) { return ready(); });
}

std::uintmax_t unnamed_file_size(int pid, const fs::path& folder) {
    std::error_code error;
    // Links under /proc show resolved paths, so a folder reached through a symbolic link must be
    // resolved too before the parents are compared.
    const fs::path where = fs::weakly_canonical(folder, error);
    std::uintmax_t largest = 0;
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error)) {
        std::error_code link_error;
        const fs::path target = fs::read_symlink(entry.path(), link_error);
        struct stat held {};
        // stat() follows the descriptor's link to the file itself, named or not.
        if (link_error || target.parent_path() != where || ::stat(entry.path().c_str(), &held) != 0)
            continue;
        // An unlinked file's descriptor link reads like "/folder/name (deleted)", so its parent
        // still matches; the link count of zero tells it from a named file.
        if (S_ISREG(held.st_mode) && held.st_nlink == 0)
            largest = std::max(largest, static_cast<std::uintmax_t>(held.st_size));
    }
    return largest;
}

bool folder_has_entry_with(const fs::path& folder, const std::string& part) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().find(part) != std::string::npos)
            return true;
    return false;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace vemo::testing
