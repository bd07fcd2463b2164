#include "engine/runtime/temporary_output.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vemo {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kCreateMode = 0666;
constexpr std::string_view kInfix = ".vemo-tmp";
// Names tried before giving up: the plain temporary name, then random ones. Random words of
// eight letters from 36 make a clash past the first few tries practically impossible.
constexpr int kNameAttempts = 32;
constexpr int kWordLength = 8;
// Numbered final names tried by claim() when the output's own name is taken.
constexpr unsigned long kClaimAttempts = 100000;

std::error_code last_error() {
    return {errno, std::generic_category()};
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
// has no such files, /proc is not there or anything else fails, and a named temporary is used.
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

std::string random_word() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string word;
    for (int i = 0; i < kWordLength; ++i)
        word += letters[pick(source)];
    return word;
}

// Attempt 0 is the plain temporary name, every later one a random name of the same shape.
fs::path temporary_candidate(const fs::path& output, int attempt) {
    if (attempt == 0)
        return temporary_output_path(output);
    return output.parent_path() / (output.stem().string() + std::string(kInfix) + "." +
                                   random_word() + output.extension().string());
}

// The output's own name first, then stem_1.ext, stem_2.ext, ...
fs::path claim_candidate(const fs::path& output, unsigned long attempt) {
    if (attempt == 0)
        return output;
    return output.parent_path() /
           (output.stem().string() + "_" + std::to_string(attempt) + output.extension().string());
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames without replacing: EEXIST when `to` is there. File systems without a no-replace rename
// get a hard link and an unlink; the rare one without hard links a check before the rename.
int move_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP))
        return errno;
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

fs::path temporary_output_path(const fs::path& output) {
    if (output.empty())
        return {};
    return output.parent_path() /
           (output.stem().string() + std::string(kInfix) + output.extension().string());
}

bool is_temporary_name(const fs::path& name) {
    const std::string text = name.filename().string();
    for (std::size_t at = text.find(kInfix); at != std::string::npos;
         at = text.find(kInfix, at + 1)) {
        const std::size_t after = at + kInfix.size();
        if (after == text.size() || text[after] == '.')
            return true;
    }
    return false;
}

TemporaryOutput::TemporaryOutput(fs::path output, TemporaryKind kind) : output_(std::move(output)) {
    if (output_.empty())
        return;
    if (kind == TemporaryKind::unnamed_where_possible) {
        unnamed_fd_ = open_unnamed(output_.parent_path());
        if (unnamed_fd_ >= 0) {
            path_ = descriptor_link(unnamed_fd_);
            return;
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = temporary_candidate(output_, attempt);
        // O_EXCL also refuses a link of that name, dangling or not: nothing is written through it.
        const int fd = ::open(candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCreateMode);
        if (fd >= 0) {
            held_fd_ = fd;
            error_.clear();
            named_ = candidate;
            path_ = candidate;
            return;
        }
        error_ = last_error();
        if (errno != EEXIST)
            break;
    }
    // A name nobody holds, so a writer that tries it anyway fails instead of reaching a stranger's
    // file.
    path_ = temporary_candidate(output_, 1);
}

TemporaryOutput::~TemporaryOutput() {
    if (held_fd_ >= 0) {
        if (!done_ && still_ours())
            ::unlink(named_.c_str());
        ::close(held_fd_);
    }
    if (unnamed_fd_ >= 0)
        ::close(unnamed_fd_);
}

bool TemporaryOutput::still_ours() const noexcept {
    struct stat held {};
    struct stat named {};
    return held_fd_ >= 0 && ::fstat(held_fd_, &held) == 0 && ::lstat(named_.c_str(), &named) == 0 &&
           S_ISREG(named.st_mode) && same_file(held, named);
}

std::error_code TemporaryOutput::publish() noexcept {
    return finish(true);
}

std::error_code TemporaryOutput::claim() noexcept {
    return finish(false);
}

std::error_code TemporaryOutput::finish(bool replace) noexcept {
    if (done_)
        return std::make_error_code(std::errc::invalid_argument);
    done_ = true;
    if (output_.empty())
        return std::make_error_code(std::errc::invalid_argument);
    const bool named = held_fd_ >= 0;
    auto drop = [&] {
        if (named && still_ours())
            ::unlink(named_.c_str());
    };
    if (unnamed_fd_ < 0 && !named)
        return error_ ? error_ : std::make_error_code(std::errc::no_such_file_or_directory);
    // A writer or a stranger put something else under the temporary's name: it is not ours to move.
    if (named && !still_ours())
        return std::make_error_code(std::errc::file_exists);

    if (replace) {
        // A rename over a device, pipe or folder would replace that entry itself, not write to it.
        std::error_code status_error;
        const fs::file_status target = fs::status(output_, status_error);
        if (!status_error && fs::exists(target) && !fs::is_regular_file(target)) {
            drop();
            return std::make_error_code(std::errc::file_exists);
        }
        if (!named) {
            // The rename needs a name of the file's own: linkat never replaces one that is taken.
            const fs::path link_source = descriptor_link(unnamed_fd_);
            int attempt = 0;
            for (; attempt < kNameAttempts; ++attempt) {
                named_ = temporary_candidate(output_, attempt);
                if (::linkat(AT_FDCWD, link_source.c_str(), AT_FDCWD, named_.c_str(),
                             AT_SYMLINK_FOLLOW) == 0)
                    break;
                if (errno != EEXIST)
                    return last_error();
            }
            if (attempt == kNameAttempts)
                return std::make_error_code(std::errc::file_exists);
        }
        if (::rename(named_.c_str(), output_.c_str()) != 0) {
            const std::error_code error = last_error();
            ::unlink(named_.c_str());
            return error;
        }
        return {};
    }

    for (unsigned long attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const fs::path candidate = claim_candidate(output_, attempt);
        int rc = 0;
        if (named)
            rc = move_no_replace(named_, candidate);
        else if (::linkat(AT_FDCWD, descriptor_link(unnamed_fd_).c_str(), AT_FDCWD,
                          candidate.c_str(), AT_SYMLINK_FOLLOW) != 0)
            rc = errno;
        if (rc == 0) {
            output_ = candidate;
            return {};
        }
        if (rc != EEXIST) {
            drop();
            return {rc, std::generic_category()};
        }
    }
    drop();
    return std::make_error_code(std::errc::file_exists);
}

TemporaryFolder::TemporaryFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + std::string(kInfix) + ".XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::system_error(last_error(),
                                "cannot create a temporary folder in '" + parent.string() + "'");
    path_ = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace vemo
