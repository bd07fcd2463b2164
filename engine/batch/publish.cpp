#include "engine/batch/publish.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/text.h"

#include <system_error>

namespace vemo {

namespace fs = std::filesystem;

fs::path temporary_output_path(const fs::path& output) {
    return output.parent_path() /
           (output.stem().string() + ".vemo-tmp" + output.extension().string());
}

void publish_output(const fs::path& temporary, const fs::path& output) {
    std::error_code ec;
    fs::rename(temporary, output, ec);
    if (!ec)
        return;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw ff::MediaError(ff::io_error_code,
                         "cannot publish '" + display_path(output) + "': " + ec.message());
}

} // namespace vemo
