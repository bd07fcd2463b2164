// Whole-file reads and writes of the montage model's own files (project, recovery, SRT), as raw
// bytes with no newline translation. Plain functions over their arguments; safe from any thread
// as long as no two calls touch the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vemo {

enum class FileFailure {
    none,
    open,      // the file could not be opened (or, when reading, is not a regular file)
    io,        // opened, but reading, writing, syncing or closing failed
    too_large, // reading: the file holds more than the caller's limit
};

// Replaces `bytes` with the file's content. Only regular files (or links to them) are read, so
// a device or pipe named by mistake neither blocks nor streams without end. A file larger than
// `size_limit` bytes is refused before anything is read (and while reading, should it grow).
// `bytes` is unspecified after a failure; `error`, when given, receives the system's error code.
FileFailure read_file_bytes(const std::filesystem::path& path, std::string& bytes,
                            std::error_code* error = nullptr,
                            std::uintmax_t size_limit = std::numeric_limits<std::uintmax_t>::max());

// Creates or truncates the file and writes `bytes`; with `sync` the data reach the disk before
// the call returns, so a rename that follows never exposes a file that a power cut leaves empty.
// The file is left as far as it got on failure; the caller removes it when it must not stay.
FileFailure write_file_bytes(const std::filesystem::path& path, std::string_view bytes, bool sync,
                             std::error_code* error = nullptr);

} // namespace vemo
