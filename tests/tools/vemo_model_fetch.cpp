// vemo_model_fetch --hub <url> [--ca <pem>] --catalogue <file> (speech <name> | translation <id>)
// Downloads one model of a test catalogue from the hub into the models folder ($XDG_DATA_HOME/
// vemo/models), checked by size and SHA-256, as the editor does. Standard error gets
// "progress <done> <total>" lines. Exit 0 done, 1 failed (the sentence on standard error), 2 usage.
#include "captions/model_download.h"
#include "captions/model_store.h"
#include "testing/caption_models.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Resolves a model name against a catalogue file and downloads that model through the editor's
// download functions. main collects the options, reads the test catalogue, converts it with
// to_catalogue and points the settings at the result. The kind word then selects the speech or the
// translation path. Both share one progress callback and one error string, which fail prints when
// the download reports false.
int usage() {
    std::fputs("usage: vemo_model_fetch --hub <url> [--ca <pem>] --catalogue <file> "
               "(speech <name> | translation <id>)\n",
               stderr);
    return 2;
}

int fail(const std::string& sentence) {
    std::fprintf(stderr, "%s\n", sentence.c_str());
    return 1;
}

// Copies the test rows into the catalogue type that the download code takes. Translations are
// added before their files, and each file row names its translation by id.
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
    vemo::ModelDownloadSettings settings;
    std::string catalogue_file;
    std::string kind;
    std::string name;
    bool hub_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--hub" && has_value) {
            settings.hub_url = argv[++i];
            hub_given = true;
        } else if (arg == "--ca" && has_value) {
            settings.ca_file = argv[++i];
        } else if (arg == "--catalogue" && has_value) {
            catalogue_file = argv[++i];
        } else if ((arg == "speech" || arg == "translation") && has_value && kind.empty()) {
            // Only the first kind is accepted; a second "speech" or "translation" falls through to
            // the usage text, so one run fetches one model.
            kind = arg;
            name = argv[++i];
        } else {
            return usage();
        }
    }
    // The hub is tracked by a flag instead of by its text, so leaving the option out differs from
    // passing an empty value.
    if (!hub_given || catalogue_file.empty() || kind.empty())
        return usage();
    while (!settings.hub_url.empty() && settings.hub_url.back() == '/')
        settings.hub_url.pop_back();

    vemo::testing::TestCatalogue rows;
    std::string error;
    if (!vemo::testing::read_test_catalogue(catalogue_file, rows, error))
        return fail(error);
    const vemo::ModelCatalogue catalogue = to_catalogue(rows);
    // The settings hold only a pointer, so the catalogue must stay alive until the download has
    // returned.
    settings.catalogue = &catalogue;

    const auto progress = [](std::uint64_t done, std::uint64_t total) {
        // The casts match %llu on platforms where the 64-bit type is a plain unsigned long.
        std::fprintf(stderr, "progress %llu %llu\n", static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total));
    };
    bool ok = false;
    if (kind == "speech") {
        const vemo::SpeechModelInfo* model = vemo::find_speech_model(name, catalogue);
        if (!model)
            return fail("the speech model is not in the catalogue");
        ok = vemo::download_speech_model(*model, progress, nullptr, error, settings);
    } else {
        const vemo::TranslationModelInfo* model = nullptr;
        // Iterating by reference makes the stored address point into the catalogue itself and not
        // at a loop copy that would be gone afterwards. If ids repeat, the last row wins.
        for (const vemo::TranslationModelInfo& row : catalogue.translation)
            if (name == row.id)
                model = &row;
        ok = vemo::download_translation_model(model, progress, nullptr, error, settings);
    }
    // fail prints the sentence left in error and returns 1.
    return ok ? 0 : fail(error);
}
