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

// Owns the temporary of one output: whatever is written there is removed when the holder goes,
// unless publish() renamed it over the output first. An existing output stays untouched until
// that rename, which replaces it in one step.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::filesystem::path output);
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput();

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& output() const { return output_; }

    // Renames the temporary over the output; the file must be closed by then. On failure the
    // temporary is removed, the old output is kept and the system's error comes back; an output
    // that exists but is no regular file is never replaced (std::errc::file_exists).
    std::error_code publish() noexcept;

private:
    std::filesystem::path output_;
    std::filesystem::path path_;
    bool done_ = false;
};

} // namespace vemo
