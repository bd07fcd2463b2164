// SHA-256 (FIPS 180-4) over any number of byte ranges, and the digest of a whole file in one
// pass with a 1 MiB buffer. A Sha256 object belongs to one thread at a time; file_sha256 keeps no
// state and may run on several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vemo {

class Sha256 {
public:
    // The processor's SHA instructions are used where it has them, unless `cpu_extensions` is
    // false (the portable code then runs everywhere; tests check both against each other).
    explicit Sha256(bool cpu_extensions = true);

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since the start (or the last digest) as 64 lowercase
    // hexadecimal characters; the hasher then starts afresh.
    std::string hex_digest();
    void reset();

private:
    std::array<std::uint32_t, 8> state_{};
    std::array<unsigned char, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t total_bytes_ = 0;
    void (*compress_)(std::array<std::uint32_t, 8>&, const unsigned char*, std::size_t);
};

// The lowercase hexadecimal SHA-256 of a file's bytes. Returns false with a sentence in `error`
// ("the file could not be opened for verification" or "... read for verification"); both outputs
// are emptied first.
bool file_sha256(const std::filesystem::path& file, std::string& digest, std::string& error);

} // namespace vemo
