/*
 * Reads a whole regular file into a string and writes bytes to a file through POSIX calls.
 * Failures come back as a coarse FileFailure, with the errno value in the optional error code.
 * Calls interrupted by a signal are repeated. Writing truncates the target in place, so a failure
 * can leave it partly written.
 */
#include "montage/model/file_bytes.h"

#include "engine/runtime/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo {

namespace {

// Leaves `error` alone on success, as only failures pass through here.
FileFailure fail(FileFailure failure, std::error_code* error, int code) {
    if (error)
        *error = std::error_code(code, std::generic_category());
    return failure;
}

} // namespace

FileFailure read_file_bytes(const std::filesystem::path& path, std::string& bytes,
                            std::error_code* error, std::uintmax_t size_limit) {
    bytes.clear();
    // Non-blocking only for the open itself, so a FIFO does not wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return fail(FileFailure::open, error, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(FileFailure::open, error, errno);
    // A directory can be opened for reading, so the type has to be checked separately.
    if (!S_ISREG(info.st_mode))
        return fail(FileFailure::open, error, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > size_limit)
        return fail(FileFailure::too_large, error, EFBIG);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    // The size is a hint only: the file may grow or shrink while it is read.
    constexpr off_t kLargestReserve = off_t{64} << 20;
    // Reserves at most 64 MiB up front; append grows the string beyond that.
    if (info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(std::min(info.st_size, kLargestReserve)));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileFailure::io, error, errno);
        }
        // Checked again because the file may have grown since fstat. Subtracting cannot wrap, as
        // bytes never exceeds the limit: with limit 100 and 90 held, reading 20 fails since 20 >
        // 10.
        if (static_cast<std::uintmax_t>(n) > size_limit - bytes.size())
            return fail(FileFailure::too_large, error, EFBIG);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return FileFailure::none;
}

FileFailure write_file_bytes(const std::filesystem::path& path, std::string_view bytes, bool sync,
                             std::error_code* error) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid())
        return fail(FileFailure::open, error, errno);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileFailure::io, error, errno);
        }
        // write may accept only part of the data, so the loop continues with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (sync && ::fsync(fd.get()) != 0)
        return fail(FileFailure::io, error, errno);
    // Closed explicitly because some file systems report a write error only then.
    if (!fd.close())
        return fail(FileFailure::io, error, errno);
    return FileFailure::none;
}

} // namespace vemo
