// The temporary an output is written under until it is complete, unique to its writer and created
// exclusively beside the output, and a holder that moves it to the final name at the end or
// removes it on every other way out. Plain functions and holders over paths; safe from any thread
// for distinct holders.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vemo {

// The output's stem + ".vemo-tmp" + its extension, in the output's folder
// (clip.mp4 -> clip.vemo-tmp.mp4); empty for an empty output. A named temporary takes this name
// when it is free, else the same with a random word before the extension
// (clip.vemo-tmp.k3v9q2xa.mp4).
std::filesystem::path temporary_output_path(const std::filesystem::path& output);

// Whether a file or folder name is one of these temporaries (it holds ".vemo-tmp" followed by
// a dot or nothing), so that folder scans can leave it alone.
bool is_temporary_name(const std::filesystem::path& name);

// How a TemporaryOutput holds what is written: as a file without a name in the output's folder
// where the system offers one (the kernel drops it when the process dies, even by SIGKILL), or
// as a named file from the start. `named` forces the latter (writers that need the output's
// extension in the name, or derive further names from it).
enum class TemporaryKind { unnamed_where_possible, named };

// Owns the temporary of one output. A named temporary is created with O_EXCL and O_NOFOLLOW under
// a name no other writer holds, so neither another run nor a planted link shares it. Whatever is
// written there is removed when the holder goes, unless publish() or claim() moved it first. An
// existing output stays untouched until then.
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
    // The final name; after claim() the one the file went to.
    const std::filesystem::path& output() const { return output_; }
    bool unnamed() const { return unnamed_fd_ >= 0; }
    // Why no named temporary could be created (a missing or read-only folder); path() then names
    // nothing and writers fail.
    std::error_code error() const { return error_; }

    // Moves the temporary over the output, replacing it in one step; the writer's own handles
    // must be closed by then. On failure the temporary is removed, the old output is kept and the
    // system's error comes back; an output that exists but is no regular file is never replaced
    // (std::errc::file_exists).
    std::error_code publish() noexcept;

    // Moves the temporary to the output's name without replacing anything there: when another
    // writer took that name meanwhile, the first free one of stem_1.ext, stem_2.ext, ... is used,
    // and output() says which. Errors as for publish().
    std::error_code claim() noexcept;

private:
    std::error_code finish(bool replace) noexcept;
    bool still_ours() const noexcept;

    std::filesystem::path output_;
    std::filesystem::path named_; // the named temporary; empty for an unnamed one until it is done
    std::filesystem::path path_;
    int unnamed_fd_ = -1;
    int held_fd_ = -1; // the named temporary, held open to know it by its identity
    bool done_ = false;
    std::error_code error_;
};

// A private folder (mode 0700, unique name "<prefix>.vemo-tmp.XXXXXX") inside `parent` for files
// that are moved out when a job succeeds; removed with whatever is left in it when the holder
// goes. Throws std::system_error when it cannot be created.
class TemporaryFolder {
public:
    TemporaryFolder(const std::filesystem::path& parent, const std::string& prefix);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vemo
