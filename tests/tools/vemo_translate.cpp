// vemo_translate [--catalogue <file>] [--cancel-after-batches <k>] <source> <target> <in.srt>
// <out.srt>: translates the cues of a SubRip file with the models installed in the models folder
// (XDG_DATA_HOME), keeping their times, and reports "progress <p>" on standard error. The
// catalogue is the built-in one unless a tab-separated test catalogue is given. Exit 0 done,
// 1 failed (the sentence on standard error), 2 usage.
#include "captions/translation.h"
#include "montage/model/srt.h"
#include "testing/caption_models.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fputs("usage: vemo_translate [--catalogue <file>] [--cancel-after-batches <k>] <source> "
               "<target> <in.srt> <out.srt>\n",
               stderr);
    return 2;
}

int fail(const std::string& sentence) {
    std::fprintf(stderr, "%s\n", sentence.c_str());
    return 1;
}

vemo::ModelCatalogue to_catalogue(const vemo::testing::TestCatalogue& rows) {
    vemo::ModelCatalogue catalogue;
    for (const auto& r : rows.speech)
        catalogue.add_speech({r.name, r.file, r.size, r.sha256, r.repository});
    for (const auto& r : rows.translation)
        catalogue.add_translation(r.id, r.language,
                                  r.shared ? vemo::TranslationModelKind::shared
                                           : vemo::TranslationModelKind::dedicated,
                                  r.repository, r.compute_type);
    for (const auto& r : rows.files)
        catalogue.add_translation_file(r.id, r.name, r.size, r.sha256);
    return catalogue;
}

} // namespace

int main(int argc, char** argv) {
    std::string catalogue_file;
    long cancel_after = -1;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--catalogue" && i + 1 < argc) {
            catalogue_file = argv[++i];
        } else if (arg == "--cancel-after-batches" && i + 1 < argc) {
            char* end = nullptr;
            cancel_after = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || cancel_after < 0)
                return usage();
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 4)
        return usage();

    vemo::ModelCatalogue loaded;
    if (!catalogue_file.empty()) {
        vemo::testing::TestCatalogue rows;
        std::string error;
        if (!vemo::testing::read_test_catalogue(catalogue_file, rows, error))
            return fail(error);
        loaded = to_catalogue(rows);
    }
    const vemo::ModelCatalogue& catalogue =
        catalogue_file.empty() ? vemo::builtin_model_catalogue() : loaded;

    std::string error;
    std::vector<vemo::Title> titles;
    if (!vemo::import_srt(positional[2], titles, error))
        return fail(error);
    std::vector<vemo::SpeechCue> cues;
    for (const vemo::Title& t : titles)
        cues.push_back({t.start, t.end, t.text, {}});

    vemo::TranslationModels models(catalogue);
    // The cancel is raised once k batches have finished, so exactly those are kept.
    vemo::CancelToken cancel{cancel_after == 0};
    long finished = 0;
    const auto progress = [&](int p) {
        std::fprintf(stderr, "progress %d\n", p);
        if (++finished == cancel_after)
            cancel.cancel();
    };
    const bool done =
        vemo::translate_cues(models, positional[0], positional[1], cues, progress, error, &cancel);
    // What was translated before a failure or cancel is still written out.
    for (std::size_t i = 0; i < titles.size(); ++i)
        titles[i].text = cues[i].text;
    std::string write_error;
    if (!vemo::export_srt(titles, positional[3], write_error))
        return fail(write_error);
    return done ? 0 : fail(error);
}
