// What a file was when the editor last read or wrote it (its place, size, change time and a hash
// of its content), so that a later save can tell whether someone else has changed it since.
// Plain functions over the file system; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vemo {

struct FileIdentity {
    bool exists = false;
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0; // the file's change time, in nanoseconds since 1970
    std::uint64_t content_hash = 0;
};

// The identity of the file the path names (through links); `exists` false when it cannot be
// read. Reads the whole file for the hash.
FileIdentity read_file_identity(const std::filesystem::path& path);

// Whether the file at `now` holds something other than what `then` saw. A file gone, or replaced
// by the same bytes, counts as unchanged (saving over it loses nothing), and so does any file
// when `then` saw none (nothing is known to compare with).
bool changed_since(const FileIdentity& then, const FileIdentity& now);

} // namespace vemo
