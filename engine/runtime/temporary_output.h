// The temporary name an output is written under until it is complete, and a holder that renames
// it over the output at the end or removes it on every other way out. Plain functions and a
// holder over paths; safe from any thread for distinct paths.
#pragma once

#include <filesystem>
#include <system_error>

namespace vemo {

// The output's stem + ".vemo-tmp" + its extension, in the output's folder
// (clip.mp4 -> clip.vemo-tmp.mp4); empty for an empty output.
std::filesystem::path temporary_output_path(const std::filesystem::path& output);

// How a TemporaryOutput holds what is written: as a file without a name in the output's folder
// where the system offers one (the kernel drops it when the process dies, even by SIGKILL), or
// under temporary_output_path() from the start. `named` forces the latter.
enum class TemporaryKind { unnamed_where_possible, named };

// Owns the temporary of one output: whatever is written there is removed when the holder goes,
// unless publish() renamed it over the output first. An existing output stays untouched until
// that rename, which replaces it in one step.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::filesystem::path output,
                             TemporaryKind kind = TemporaryKind::unnamed_where_possible);
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput();

    // Where writers open the temporary by name: the unnamed file's "/proc/self/fd/<n>" link
    // (reopening it by this name, for writing or reading back, reaches the same file), or the
    // named temporary.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& output() const { return output_; }
    bool unnamed() const { return fd_ >= 0; }

    // Gives the temporary the name temporary_output_path() and renames it over the output; the
    // writer's own handles must be closed by then. On failure the temporary is removed, the old
    // output is kept and the system's error comes back; an output that exists but is no regular
    // file is never replaced (std::errc::file_exists).
    std::error_code publish() noexcept;

private:
    std::filesystem::path output_;
    std::filesystem::path named_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

} // namespace vemo
