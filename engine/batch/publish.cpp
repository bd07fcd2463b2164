#include "engine/batch/publish.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/text.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vemo {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_publish_error(const fs::path& output, const std::error_code& error) {
    throw ff::MediaError(ff::io_error_code,
                         "cannot publish '" + display_path(output) + "': " + error.message());
}

} // namespace

void publish_output(const fs::path& temporary, const fs::path& output) {
    std::error_code ec;
    fs::rename(temporary, output, ec);
    if (!ec)
        return;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw_publish_error(output, ec);
}

void publish_output(TemporaryOutput& temporary) {
    if (const std::error_code error = temporary.publish())
        throw_publish_error(temporary.output(), error);
}

void claim_output(TemporaryOutput& temporary) {
    if (const std::error_code error = temporary.claim())
        throw_publish_error(temporary.output(), error);
}

void publish_folder_files(const fs::path& staging, const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(staging))
        files.push_back(entry.path().filename());
    // In name order, so that a failure part-way leaves the first pictures, not a random few.
    std::sort(files.begin(), files.end());
    // A folder under a file's name would stop the moves part-way, with old files already
    // replaced: it is found before the first move.
    for (const fs::path& name : files) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(folder / name, error)))
            throw_publish_error(folder / name, std::make_error_code(std::errc::is_a_directory));
    }
    for (const fs::path& name : files) {
        std::error_code error;
        fs::rename(staging / name, folder / name, error);
        if (error)
            throw_publish_error(folder / name, error);
    }
}

} // namespace vemo
