/*
 * Holds the recovery folder's lock through one descriptor: fd_ is set only after flock succeeds,
 * so it doubles as the held flag until release.
 */
#include "montage/ui/window/autosave_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

namespace vemo::gui {

RecoveryLock::~RecoveryLock() {
    release();
}

bool RecoveryLock::claim(const std::filesystem::path& folder) {
    if (fd_ >= 0)
        return true;
    std::error_code ec;
    // The error is not examined here, because a missing folder makes the open below fail.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / "lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void RecoveryLock::release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

} // namespace vemo::gui
