// Helpers of the end-to-end tests: running the built vemo and tiny media fixtures.
#pragma once

#include "testing/fixtures.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo::e2e {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built vemo with the arguments.
inline Run run_vemo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VEMO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    Run run;
    run.status = testing::run_program(argv, &run.out, &run.err);
    return run;
}

// A 1 s 160x120 clip with a tone, in the container of the name's extension.
inline std::filesystem::path tiny_clip(const std::string& name) {
    return testing::ffmpeg_fixture(
        "e2e_" + name,
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// The file names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vemo::e2e
