// A second reader of written media besides ffprobe: mediainfo, when it is installed. Test-only;
// safe from any thread.
#pragma once

#include "testing/fixtures.h"

#include <filesystem>
#include <string>

namespace vemo::second_reader {

// True when the mediainfo program runs.
inline bool available() {
    static const bool present = testing::run_program({"mediainfo", "--Version"}) == 0;
    return present;
}

// mediainfo --Inform=<inform> <file>, trailing white space trimmed; empty when it is missing.
// For example value(f, "Video;%Width%x%Height%") or value(f, "General;%Duration%") (ms).
inline std::string value(const std::filesystem::path& file, const std::string& inform) {
    if (!available())
        return {};
    std::string out;
    testing::run_program({"mediainfo", "--Inform=" + inform, file.string()}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace vemo::second_reader
