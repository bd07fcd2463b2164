// Known folders of the user: the stand-ins for the local application-data folder and the
// temporary folder, and the private temporary folders that temporary files go into.
// Thread-safe; nothing here caches the environment, so tests may change it between calls.
#pragma once

#include <filesystem>

namespace vemo::platform {

// $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share; an empty path when
// neither is usable.
std::filesystem::path local_app_data_folder();

// $XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config; empty when neither is.
std::filesystem::path config_folder();

// std::filesystem::temp_directory_path(), or an empty path when it is unavailable.
std::filesystem::path temp_folder();

// <temp>/vemo-<uid>: made with mode 0700 when missing, and returned only when it is a real
// folder (not a link) owned by this user with no access for others; otherwise an empty path.
std::filesystem::path user_temp_folder();

// A fresh private folder (mkdtemp, mode 0700) under the temporary folder whose name starts with
// `prefix`; throws std::runtime_error with a sentence when it cannot be made. The caller owns it
// and removes it (see TempFolder).
std::filesystem::path make_private_temp_folder(const char* prefix = "vemo-");

// Owns a private temporary folder and removes it with everything inside when destroyed.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "vemo-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vemo::platform
