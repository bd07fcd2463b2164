// libFuzzer target for the montage project reader: any bytes must load or be refused with a
// message, without crashing, hanging or growing memory beyond the input's size; and a project
// that loaded must come back the same through the writer: saving what was loaded, loading it
// and saving again gives the same text.
#include "montage/model/project_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    vemo::MontageProject project;
    std::string error;
    if (!vemo::read_project_text(input, "fuzz.vemo", project, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::string first;
    if (!vemo::write_project_text(project, first, error))
        return 0; // a path the file cannot carry: refused, as it must be
    vemo::MontageProject reloaded;
    if (!vemo::read_project_text(first, "fuzz.vemo", reloaded, error)) {
        std::fprintf(stderr, "written text does not load: %s\n", error.c_str());
        std::abort();
    }
    std::string second;
    if (!vemo::write_project_text(reloaded, second, error))
        std::abort();
    if (first != second) {
        std::size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at])
            ++at;
        const std::size_t line_start = first.rfind('\n', at) == std::string::npos
                                           ? 0
                                           : first.rfind('\n', at) + 1;
        std::fprintf(stderr, "save after load differs near:\n%.200s\n---\n%.200s\n",
                     first.c_str() + line_start, second.c_str() + std::min(line_start, second.size()));
        std::abort();
    }
    return 0;
}
