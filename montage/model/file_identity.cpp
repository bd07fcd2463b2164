/*
 * Fingerprints a regular file and compares two such fingerprints. Device, inode and modification
 * time come from stat, size and hash from the bytes read after it; the comparison weighs only size
 * and hash, so a changed time or inode alone does not count.
 */
#include "montage/model/file_identity.h"

#include "montage/model/file_bytes.h"

#include <string>
#include <sys/stat.h>

namespace vemo {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// FNV-1a: enough to tell one version of a file from another, which is all it is asked.
std::uint64_t hash_bytes(const std::string& bytes) {
    std::uint64_t hash = kFnvOffset;
    for (const char c : bytes) {
        // Without the cast a byte such as 0xE9 would sign-extend where char is signed and flip the
        // upper 56 bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

} // namespace

FileIdentity read_file_identity(const std::filesystem::path& path) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return identity;
    std::string bytes;
    if (read_file_bytes(path, bytes) != FileFailure::none)
        return identity;
    // Set only after both stat and read succeed, so a failure returns the default identity.
    identity.exists = true;
    identity.device = static_cast<std::uintmax_t>(info.st_dev);
    identity.inode = static_cast<std::uintmax_t>(info.st_ino);
    identity.size = bytes.size();
    identity.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
                           info.st_mtim.tv_nsec;
    identity.content_hash = hash_bytes(bytes);
    return identity;
}

bool changed_since(const FileIdentity& then, const FileIdentity& now) {
    if (!then.exists || !now.exists)
        return false;
    return now.size != then.size || now.content_hash != then.content_hash;
}

} // namespace vemo
