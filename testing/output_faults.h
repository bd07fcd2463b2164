// Faults for tests of outputs that must survive them: a small file system that fills up while a
// file is written, and a program killed in the middle of its work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vemo::testing {

// A tmpfs of `bytes` mounted on a fresh scratch folder for the holder's life. Mounting needs the
// right to do so; without it mounted() is false and reason() says why, for GTEST_SKIP.
class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

// Starts the program (no shell, output discarded), polls `ready` (given the program's process id)
// until it holds, then ends the program with SIGKILL. True when the kill came while the program
// ran; false when it ended first or could not start.
bool kill_program_when(const std::vector<std::string>& argv,
                       const std::function<bool(int pid)>& ready);
bool kill_program_when(const std::vector<std::string>& argv, const std::function<bool()>& ready);

// The size of the largest file without a name (open, never linked, or unlinked) that process
// `pid` holds open in `folder`; 0 when it holds none.
std::uintmax_t unnamed_file_size(int pid, const std::filesystem::path& folder);

// Whether the folder holds an entry whose name contains `part` (e.g. ".vemo-tmp").
bool folder_has_entry_with(const std::filesystem::path& folder, const std::string& part);

// The whole file as bytes; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

} // namespace vemo::testing
