// vemo_fetch <url> <out> [--ca <pem>]: fetches an https address into <out> (written under a
// temporary name and renamed when complete) and prints the HTTP status, or "error: <sentence>".
// Exit status: 0 fetched with a 2xx status, 1 failed (any other status included), 2 usage.
#include "platform/http_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: vemo_fetch <url> <out> [--ca <pem>]\n", stderr);
    return 2;
}

int fail(const std::string& sentence) {
    std::fprintf(stderr, "error: %s\n", sentence.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5)
        return usage();
    vemo::platform::HttpSettings settings;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--ca") != 0)
            return usage();
        settings.ca_file = argv[4];
    }
    const std::filesystem::path out = argv[2];
    std::string temp = out.string() + ".part-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return fail("Could not make a file beside " + out.string() + ": " + std::strerror(errno) +
                    ".");
    std::FILE* file = fdopen(fd, "wb");
    bool write_failed = false;
    vemo::platform::HttpRequestOptions options;
    options.on_body = [&](std::string_view chunk) {
        write_failed = std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size();
        return !write_failed;
    };
    const auto response = vemo::platform::HttpClient(settings).get(argv[1], options);
    const bool closed = std::fclose(file) == 0;
    const bool fetched = response.ok() && response.status >= 200 && response.status < 300;
    if (fetched && closed && !write_failed && std::rename(temp.c_str(), out.c_str()) == 0) {
        std::printf("%ld\n", response.status);
        return 0;
    }
    std::remove(temp.c_str());
    if (write_failed || (fetched && !closed))
        return fail("Could not write " + out.string() + ".");
    if (fetched)
        return fail("Could not put the file in place as " + out.string() + ".");
    if (!response.ok())
        return fail(response.message);
    std::printf("%ld\n", response.status);
    return 1;
}
