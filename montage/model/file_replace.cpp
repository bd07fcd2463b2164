#include "montage/model/file_replace.h"

#include "engine/runtime/file_descriptor.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo {

namespace fs = std::filesystem;

namespace {

// Linux gives up on a chain of links after this many, and so do we.
constexpr int kLinkHopLimit = 40;
// Attempts at a free temporary name before the folder counts as unwritable.
constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

ReplaceFailure fail(ReplaceFailure failure, std::error_code* error, int code) {
    if (error)
        *error = std::error_code(code, std::generic_category());
    return failure;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// "<name>.saving-" and six characters no other save of the same file picks at the same moment.
class TemporaryNames {
public:
    explicit TemporaryNames(const fs::path& target) : stem_(target.native() + ".saving-") {}
    fs::path next() {
        static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
        std::string name = stem_;
        for (int i = 0; i < 6; ++i)
            name += kAlphabet[pick(random_)];
        return name;
    }

private:
    std::string stem_;
    std::mt19937_64 random_{std::random_device{}()};
};

std::string descriptor_link(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A file without a name in `folder`; -1 where the file system has none.
int open_unnamed(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return -1;
    // The name is given through /proc later; without /proc the named way is taken.
    struct stat held {};
    struct stat linked {};
    if (::fstat(fd, &held) != 0 || ::stat(descriptor_link(fd).c_str(), &linked) != 0 ||
        held.st_ino != linked.st_ino || held.st_dev != linked.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new file under a free temporary name, never through a link that is there already.
int open_named(TemporaryNames& names, fs::path& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = names.next();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              kNewFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file a free temporary name.
bool link_unnamed(int fd, TemporaryNames& names, fs::path& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = names.next();
        if (::linkat(AT_FDCWD, descriptor_link(fd).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// What a save killed before this way of saving existed left beside the file: removed when it is
// a plain file (a link or folder of that name is nobody's temporary).
void remove_stale_temporary(const fs::path& target) {
    const fs::path stale = target.native() + ".saving";
    struct stat info {};
    if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::unlink(stale.c_str());
}

enum class InPlace { written, not_opened, failed_midway };

// The new content into the file's own inode, for every hard link to show it.
InPlace rewrite_in_place(const fs::path& target, std::string_view bytes) {
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return InPlace::not_opened;
    if (!write_all(fd.get(), bytes) ||
        ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd.get()) != 0 ||
        !fd.close())
        return InPlace::failed_midway;
    return InPlace::written;
}

} // namespace

fs::path resolve_links(const fs::path& path) {
    fs::path current = path;
    for (int hop = 0; hop < kLinkHopLimit; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error)
            return current;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

ReplaceFailure replace_file_bytes(const fs::path& path, std::string_view bytes,
                                  std::error_code* error) {
    const fs::path target = resolve_links(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    remove_stale_temporary(target);

    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    const bool in_place = exists && S_ISREG(old.st_mode) && old.st_nlink > 1;

    TemporaryNames names(target);
    fs::path named;
    FileDescriptor fd(open_unnamed(folder));
    if (!fd.valid()) {
        fd.reset(open_named(names, named));
        if (!fd.valid())
            return fail(ReplaceFailure::open, error, errno);
    }
    const auto drop_named = [&] {
        if (!named.empty())
            ::unlink(named.c_str());
    };
    if (exists && S_ISREG(old.st_mode))
        ::fchmod(fd.get(), old.st_mode & kPermissionBits);
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        const int code = errno;
        drop_named();
        return fail(ReplaceFailure::io, error, code);
    }
    if (named.empty() && !link_unnamed(fd.get(), names, named))
        return fail(ReplaceFailure::place, error, errno);
    if (!fd.close()) {
        const int code = errno;
        drop_named();
        return fail(ReplaceFailure::io, error, code);
    }

    if (in_place) {
        switch (rewrite_in_place(target, bytes)) {
        case InPlace::written:
            drop_named();
            return ReplaceFailure::none;
        case InPlace::not_opened: {
            const int code = errno;
            drop_named();
            return fail(ReplaceFailure::place, error, code);
        }
        case InPlace::failed_midway:
            return fail(ReplaceFailure::io, error, errno); // the complete copy stays
        }
    }
    if (::rename(named.c_str(), target.c_str()) != 0) {
        const int code = errno;
        drop_named();
        return fail(ReplaceFailure::place, error, code);
    }
    return ReplaceFailure::none;
}

} // namespace vemo
