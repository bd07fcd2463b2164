// vemo_update_check <base-url> [--ca <pem>]: asks the server at base-url for its version file the
// way the desktop program's manual check does and prints "status=<0-3>", "version=<v>" and
// "message: <text>" (the English message the user would see). Exit 0 after a check (whatever its
// status), 1 when it cannot run, 2 for a usage error.
#include "app/update_check.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fputs("usage: vemo_update_check <base-url> [--ca <pem>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    vemo::gui::UpdateSource source;
    bool have_base = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ca") {
            if (++i == argc)
                return usage();
            source.ca_file = argv[i];
        } else if (!arg.empty() && arg.front() != '-' && !have_base) {
            source.base_url = std::string(arg);
            have_base = true;
        } else {
            return usage();
        }
    }
    if (!have_base)
        return usage();
    while (!source.base_url.empty() && source.base_url.back() == '/')
        source.base_url.pop_back();
    if (!source.ca_file.empty()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(source.ca_file, error)) {
            std::fprintf(stderr, "vemo_update_check: cannot read %s\n", source.ca_file.c_str());
            return 1;
        }
    }
    try {
        vemo::gui::UpdateResult result =
            vemo::gui::fetch_update_info(vemo::gui::program_version(), source);
        result.manual = true;
        const vemo::gui::UpdateNotice notice = vemo::gui::update_notice(result);
        std::printf("status=%d\nversion=%s\nmessage: %s\n", result.status, result.version.c_str(),
                    notice.text.toUtf8().constData());
        if (result.status == 3)
            std::fprintf(stderr, "vemo_update_check: %s\n", result.failure.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemo_update_check: %s\n", e.what());
        return 1;
    }
    return 0;
}
