// libFuzzer target for the montage project reader: any bytes must load or be refused with a
// message, without crashing, hanging or growing memory beyond the input's size; and what loaded
// must survive the writer. Six decimals can merge values that differed in memory (two keyframes
// 1e-7 s apart become one), so a first save and load may change a project once; after that the
// text must stay the same. VEMO_FUZZ_STRICT=1 asks for the same text from the first save on.
#include "montage/model/project_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string save_and_load(const vemo::MontageProject& project, vemo::MontageProject& reloaded) {
    std::string text;
    std::string error;
    if (!vemo::write_project_text(project, text, error))
        return {}; // a path the file cannot carry: refused, as it must be
    if (!vemo::read_project_text(text, "fuzz.vemo", reloaded, error)) {
        std::fprintf(stderr, "written text does not load: %s\n", error.c_str());
        std::abort();
    }
    return text;
}

void expect_same(const std::string& a, const std::string& b) {
    if (a == b)
        return;
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(a.begin(),
                      a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                      b.begin())
            .first -
        a.begin());
    const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    std::fprintf(stderr, "saving after a load changed the text near:\n%.300s\n---\n%.300s\n",
                 a.c_str() + line, b.c_str() + std::min(line, b.size()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool strict = [] {
        const char* value = std::getenv("VEMO_FUZZ_STRICT");
        return value && std::string_view(value) == "1";
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    vemo::MontageProject project;
    std::string error;
    if (!vemo::read_project_text(input, "fuzz.vemo", project, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    vemo::MontageProject once;
    const std::string first = save_and_load(project, once);
    if (first.empty())
        return 0;
    vemo::MontageProject twice;
    const std::string second = save_and_load(once, twice);
    if (strict) {
        expect_same(first, second);
        return 0;
    }
    vemo::MontageProject thrice;
    expect_same(second, save_and_load(twice, thrice));
    return 0;
}
