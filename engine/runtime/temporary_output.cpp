#include "engine/runtime/temporary_output.h"

namespace vemo {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& path) noexcept {
    std::error_code ignored;
    if (!path.empty())
        fs::remove(path, ignored);
}

} // namespace

fs::path temporary_output_path(const fs::path& output) {
    if (output.empty())
        return {};
    return output.parent_path() /
           (output.stem().string() + ".vemo-tmp" + output.extension().string());
}

TemporaryOutput::TemporaryOutput(fs::path output)
    : output_(std::move(output)), path_(temporary_output_path(output_)) {}

TemporaryOutput::~TemporaryOutput() {
    if (!done_)
        remove_quietly(path_);
}

std::error_code TemporaryOutput::publish() noexcept {
    done_ = true;
    std::error_code error;
    // A rename over a device, pipe or folder would replace that entry itself, not write to it.
    std::error_code status_error;
    const fs::file_status target = fs::status(output_, status_error);
    if (!status_error && fs::exists(target) && !fs::is_regular_file(target)) {
        remove_quietly(path_);
        return std::make_error_code(std::errc::file_exists);
    }
    fs::rename(path_, output_, error);
    if (error)
        remove_quietly(path_);
    return error;
}

} // namespace vemo
