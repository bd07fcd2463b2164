// vemo_make_caption_models <dir>: writes the random-weight speech model of the tests as a model
// hub on disk (<dir>/hub/test/whisper.cpp/resolve/main/ggml-tiny.bin) and its catalogue
// (<dir>/catalogue.tsv), then the random translation models (test/m2m100, test/opus-en-de)
// beside it. Exit 0 done, 1 failed (a sentence on standard error), 2 usage.
#include "captions/model_store.h"
#include "testing/caption_models.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: vemo_make_caption_models <dir>\n", stderr);
        return 2;
    }
    std::string error;
    std::vector<std::string> codes;
    const auto [languages, count] = vemo::translation_languages();
    for (std::size_t i = 0; i < count; ++i)
        codes.emplace_back(languages[i].code);
    if (!vemo::testing::make_caption_models(argv[1], error) ||
        !vemo::testing::make_translation_models(argv[1], codes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
