#include "engine/runtime/temporary_output.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kCreateMode = 0666;

void remove_quietly(const fs::path& path) noexcept {
    std::error_code ignored;
    if (!path.empty())
        fs::remove(path, ignored);
}

// The process's umask without setting it (umask() would change it for every thread a moment);
// false where /proc does not say.
bool read_umask(mode_t& mask) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        try {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

fs::path descriptor_link(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A file without a name in `folder`, writable through descriptor_link(); -1 where the file system
// has no such files, /proc is not there or anything else fails, and the named temporary is used.
int open_unnamed(const fs::path& folder) {
    mode_t mask = 0;
    if (!read_umask(mask))
        return -1;
    // Older kernels leave the umask out for these files; applied here, they get a normal create's
    // mode.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          kCreateMode & ~mask);
    if (fd < 0)
        return -1;
    struct stat held {};
    struct stat linked {};
    if (::fstat(fd, &held) != 0 || ::stat(descriptor_link(fd).c_str(), &linked) != 0 ||
        held.st_dev != linked.st_dev || held.st_ino != linked.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A plain unlink: a folder of that name is no stale temporary and stays.
void unlink_stale(const fs::path& path) noexcept {
    ::unlink(path.c_str());
}

} // namespace

fs::path temporary_output_path(const fs::path& output) {
    if (output.empty())
        return {};
    return output.parent_path() /
           (output.stem().string() + ".vemo-tmp" + output.extension().string());
}

TemporaryOutput::TemporaryOutput(fs::path output, TemporaryKind kind)
    : output_(std::move(output)), named_(temporary_output_path(output_)), path_(named_) {
    if (output_.empty() || kind == TemporaryKind::named)
        return;
    fd_ = open_unnamed(output_.parent_path());
    if (fd_ >= 0)
        path_ = descriptor_link(fd_);
}

TemporaryOutput::~TemporaryOutput() {
    if (fd_ >= 0)
        ::close(fd_);
    else if (!done_)
        remove_quietly(named_);
}

std::error_code TemporaryOutput::publish() noexcept {
    done_ = true;
    // A rename over a device, pipe or folder would replace that entry itself, not write to it.
    std::error_code status_error;
    const fs::file_status target = fs::status(output_, status_error);
    if (!status_error && fs::exists(target) && !fs::is_regular_file(target)) {
        if (fd_ < 0)
            remove_quietly(named_);
        return std::make_error_code(std::errc::file_exists);
    }
    if (fd_ >= 0) {
        // The rename needs a name; one a killed run left behind gives way to this one.
        unlink_stale(named_);
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return {errno, std::generic_category()};
    }
    std::error_code error;
    fs::rename(named_, output_, error);
    if (error)
        remove_quietly(named_);
    return error;
}

} // namespace vemo
