// vemo_fonts [--match <family>]: lists every installed font face as "family<TAB>style<TAB>path",
// or with --match the faces of the installed family that stands for <family>.
// Exit status: 0 listed, 1 nothing installed or no match, 2 usage.
#include "platform/fonts.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fputs("usage: vemo_fonts [--match <family>]\n", stderr);
    return 2;
}

void print(const vemo::platform::FontFace& face) {
    std::printf("%s\t%s\t%s\n", face.family.c_str(), face.style.c_str(), face.file.c_str());
}

} // namespace

int main(int argc, char** argv) {
    using namespace vemo::platform;
    if (argc == 1) {
        const auto& fonts = installed_fonts();
        for (const FontFace& face : fonts)
            print(face);
        return fonts.empty() ? 1 : 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--match") != 0)
        return usage();
    const std::string family = resolve_font_family(argv[2]);
    if (family.empty()) {
        std::fprintf(stderr, "error: No installed family stands for \"%s\".\n", argv[2]);
        return 1;
    }
    const auto faces = faces_of_family(family);
    for (const FontFace& face : faces)
        print(face);
    return faces.empty() ? 1 : 0;
}
