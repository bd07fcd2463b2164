/*
 * Sorts a path by its file status into absent, regular or anything else, and throws
 * std::runtime_error for the kinds the caller does not accept, both entry points sharing one
 * status lookup and one refusal.
 */
#include "montage/render/source_file.h"

#include <stdexcept>
#include <system_error>

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

// Paths are bytes here; messages carry them as they are.
fs::file_status status_of(const fs::path& path) {
    std::error_code error;
    if (path.empty())
        return fs::file_status(fs::file_type::not_found);
    const fs::file_status status = fs::status(path, error);
    // A status that cannot be read becomes not_found, so require_source_file reports it as missing
    // while refuse_unless_regular lets it pass.
    return error ? fs::file_status(fs::file_type::not_found) : status;
}

void refuse_status(const fs::file_status& status, const fs::path& path, const std::string& role) {
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw std::runtime_error(role + " is not a regular file: " + path.native());
}

} // namespace

void require_source_file(const fs::path& path, const std::string& missing_text,
                         const std::string& role) {
    const fs::file_status status = status_of(path);
    if (!fs::exists(status))
        throw std::runtime_error(missing_text + path.native());
    refuse_status(status, path, role);
}

void refuse_unless_regular(const fs::path& path, const std::string& role) {
    refuse_status(status_of(path), path, role);
}

} // namespace vemo::montage
