/*
 * Finds the user's data, configuration and temporary folders and makes private temporary ones. The
 * lookups read the environment on each call and answer with an empty path on failure, while making
 * a fresh private folder throws. TempFolder ties such a folder to the life of an object.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemo::platform {
namespace {

// The variable's value when it names an absolute path; empty otherwise.
std::filesystem::path absolute_from_env(const char* name) {
    // A relative value counts as unset, so "data" leads to the fallback under HOME.
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return std::filesystem::path(value);
}

std::filesystem::path xdg_folder(const char* variable, const char* home_relative) {
    std::filesystem::path folder = absolute_from_env(variable);
    if (!folder.empty())
        return folder;
    std::filesystem::path home = absolute_from_env("HOME");
    if (home.empty())
        return {};
    return home / home_relative;
}

} // namespace

std::filesystem::path local_app_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path config_folder() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path temp_folder() {
    std::error_code error;
    // The error_code form reports a missing folder without throwing.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    return folder;
}

std::filesystem::path user_temp_folder() {
    const std::filesystem::path temp = temp_folder();
    if (temp.empty())
        return {};
    const std::filesystem::path folder = temp / ("vemo-" + std::to_string(geteuid()));
    // EEXIST is expected from the second call on; what stands there is checked below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Checked through a descriptor opened without following links, so the answer is about the
    // folder itself and not about whatever a name another user planted points to.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused.
    const bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                    (info.st_mode & 077) == 0;
    close(fd);
    return ok ? folder : std::filesystem::path();
}

std::filesystem::path make_private_temp_folder(const char* prefix) {
    const std::string name = prefix ? prefix : "vemo-";
    // A slash would place the folder below some other folder than the temporary one.
    if (name.find('/') != std::string::npos)
        throw std::runtime_error("A temporary folder name may not contain a slash: \"" + name +
                                 "\".");
    const std::filesystem::path temp = temp_folder();
    if (temp.empty())
        throw std::runtime_error("The temporary folder could not be found.");
    // mkdtemp replaces the six X's in place, so afterwards this string holds the real name.
    std::string pattern = (temp / (name + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw std::runtime_error("A private temporary folder could not be made in " +
                                 temp.string() + ": " + std::strerror(error) + ".");
    }
    return std::filesystem::path(pattern);
}

TempFolder::TempFolder(const char* prefix) : path_(make_private_temp_folder(prefix)) {}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A failed removal goes into the ignored code, since a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace vemo::platform
