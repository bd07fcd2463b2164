// Prints interface texts as the desktop program holds them, for translators and for checks:
//   vemo_ui_text <language 0-9> <id>        one text
//   vemo_ui_text <language 0-9> --effect <i> one montage text
//   vemo_ui_text <language 0-9> --all       every interface text, ids 0 to the last
// Each text is one "id<TAB>text" line with its line breaks written as \n (and \r).
// Exit status: 0 done, 1 an id without a place in the tables, 2 usage.
#include "shell/texts/text_tables.h"
#include "shell/ui_text.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool parse_int(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

void print_line(int id, std::string_view text) {
    std::string line = std::to_string(id) + '\t';
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

int usage() {
    std::fputs("usage: vemo_ui_text <language 0-9> (<id> | --effect <index> | --all)\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vemo::gui;
    int language = 0;
    if (argc < 3 || !parse_int(argv[1], language) || language < 0 || language >= kUiLanguageCount)
        return usage();
    const std::string_view what = argv[2];
    if (what == "--all") {
        if (argc != 3)
            return usage();
        for (int id = 0; id < texts::kUiTextCount; ++id)
            print_line(id, ui_text_utf8_for(language, id));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const bool effect = what == "--effect";
    int index = 0;
    if (argc != (effect ? 4 : 3) || !parse_int(effect ? argv[3] : argv[2], index))
        return usage();
    const int count = effect ? texts::kEffectTextCount : texts::kUiTextCount;
    if (index < 0 || index >= count) {
        std::fprintf(stderr, "error: %s %d does not exist; they run from 0 to %d.\n",
                     effect ? "montage text" : "text", index, count - 1);
        return 1;
    }
    print_line(index,
               effect ? effect_text_utf8_for(language, index) : ui_text_utf8_for(language, index));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
