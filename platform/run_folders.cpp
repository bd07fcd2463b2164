#include "platform/run_folders.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kRandomPartLength = 6; // mkdtemp's "XXXXXX"

fs::path lock_file_of(const fs::path& user_folder, pid_t pid) {
    return user_folder / ("run-" + std::to_string(pid) + ".lock");
}

// The open lock file at `path`, locked; -1 when it is missing or held (or with `wait`, missing).
// A sweep unlinks a lock file it holds, so a lock is good only while the name still leads to the
// very file locked.
int lock_at(const fs::path& path, bool create, bool wait) {
    for (;;) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode) &&
            held.st_uid == ::geteuid())
            return fd;
        ::close(fd);
        if (!create)
            return -1;
    }
}

// The lock this process holds while it lives; a forked child takes its own. Without a usable
// private folder for the lock the run goes on unlocked: a sweep then removes its folders only
// once no process has its id at all.
void hold_life_lock() {
    static std::mutex mutex;
    static pid_t holder = 0;
    const std::lock_guard<std::mutex> guard(mutex);
    if (holder == ::getpid())
        return;
    const fs::path user = user_temp_folder();
    // Deliberately kept open until the process ends: that is what tells a later sweep it lives.
    if (!user.empty() && lock_at(lock_file_of(user, ::getpid()), true, true) >= 0)
        holder = ::getpid();
}

// The owner's process id of a name "<prefix><pid>-XXXXXX", or 0 when the name is not one.
pid_t owner_of(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() + 1 + kRandomPartLength || name.rfind(prefix, 0) != 0)
        return 0;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.size() - kRandomPartLength - 1;
    if (rest[dash] != '-' || dash == 0 || dash > 9)
        return 0;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

// This user's real folders named "<prefix><pid>-XXXXXX" under `temp`, by owner.
std::map<pid_t, std::vector<fs::path>> run_folders_in(const fs::path& temp,
                                                      const std::string& prefix) {
    std::map<pid_t, std::vector<fs::path>> found;
    DIR* dir = ::opendir(temp.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = owner_of(name, prefix);
        struct stat info {};
        if (pid <= 0 || pid == ::getpid() || ::lstat((temp / name).c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        found[pid].push_back(temp / name);
    }
    ::closedir(dir);
    return found;
}

// Unlinks the lock files in `user` whose owner is gone, so ended runs leave none behind for long.
void remove_free_lock_files(const fs::path& user) {
    DIR* dir = ::opendir(user.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with("run-") || !name.ends_with(".lock"))
            continue;
        const fs::path path = user / name;
        const int fd = lock_at(path, false, false);
        if (fd < 0)
            continue;
        ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

fs::path make_run_temp_folder(const char* prefix) {
    const std::string name = prefix ? prefix : "vemo-";
    hold_life_lock();
    return make_private_temp_folder((name + std::to_string(::getpid()) + "-").c_str());
}

int remove_stale_run_folders(const char* prefix) {
    const fs::path temp = temp_folder();
    const fs::path user = user_temp_folder();
    if (temp.empty() || user.empty() || prefix == nullptr || std::strchr(prefix, '/'))
        return 0;
    int removed = 0;
    for (const auto& [pid, folders] : run_folders_in(temp, prefix)) {
        const fs::path lock_file = lock_file_of(user, pid);
        const int fd = lock_at(lock_file, false, false);
        if (fd < 0) {
            // No lock file: only an owner that is plainly gone is judged; a held lock keeps all.
            std::error_code ec;
            if (fs::exists(fs::symlink_status(lock_file, ec)) || ::kill(pid, 0) == 0 ||
                errno != ESRCH)
                continue;
        }
        for (const fs::path& folder : folders) {
            std::error_code ec; // remove_all removes a link itself, never what it leads to
            if (fs::remove_all(folder, ec) > 0 && !ec)
                ++removed;
        }
        if (fd >= 0) {
            ::unlink(lock_file.c_str());
            ::close(fd);
        }
    }
    remove_free_lock_files(user);
    return removed;
}

} // namespace vemo::platform
