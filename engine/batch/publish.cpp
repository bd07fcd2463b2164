#include "engine/batch/publish.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/text.h"

#include <system_error>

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

} // namespace vemo
